#include "tools/config-server/Cli.h"

#include "tools/config-server/Database.h"
#include "tools/config-server/Server.h"

#include <csignal>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace configserver {

namespace {

constexpr const char* kDefaultDb = "config-server.sqlite3";
constexpr const char* kDefaultHost = "127.0.0.1";
constexpr int kDefaultPort = 8080;

struct Options {
    std::vector<std::string> words; // the command and its positional arguments
    std::string db = kDefaultDb;
    std::string host = kDefaultHost;
    int port = kDefaultPort;
    bool listenGiven = false;
};

// Splits HOST:PORT (HOST may be [v6-address]); the port is 0..65535.
bool ParseListen(const std::string& text, std::string& host, int& port) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return false;
    std::string digits = text.substr(colon + 1);
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::stoi(digits);
    return port <= 65535;
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--db" || a == "--listen") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return std::nullopt;
            const std::string& value = args[++i];
            if (a == "--db") {
                o.db = value;
            } else {
                if (o.listenGiven || !ParseListen(value, o.host, o.port)) return std::nullopt;
                o.listenGiven = true;
            }
        } else if (a.rfind("--", 0) == 0) {
            return std::nullopt;
        } else {
            o.words.push_back(a);
        }
    }
    return o;
}

int Usage(std::ostream& err) {
    err << UsageText();
    return 2;
}

std::unique_ptr<Database> OpenDb(const Options& o, std::ostream& err) {
    std::string why;
    auto db = Database::Open(o.db, &why);
    if (!db) err << "longshot-config-server: " << why << "\n";
    return db;
}

int Serve(const Options& o, std::ostream& out, std::ostream& err) {
    auto db = OpenDb(o, err);
    if (!db) return 1;
    ConfigServer server(*db);
    int port = server.Bind(o.host, o.port);
    if (port < 0) {
        err << "longshot-config-server: cannot listen on " << o.host << ":" << o.port << "\n";
        return 1;
    }
    // The signals are taken by this thread only: the server's threads, started below, inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);

    std::atomic<bool> finished{false};
    bool served = true;
    std::thread serving([&] {
        served = server.Serve();
        finished = true;
    });
    const bool v6 = o.host.find(':') != std::string::npos;
    out << "listening on http://" << (v6 ? "[" + o.host + "]" : o.host) << ":" << port << "/game" << std::endl;

    bool signalled = false;
    while (!finished) {
        timespec wait{0, 200 * 1000 * 1000};
        if (sigtimedwait(&stopSignals, nullptr, &wait) > 0) {
            signalled = true;
            break;
        }
    }
    server.Stop();
    serving.join();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!signalled && !served) {
        err << "longshot-config-server: the server stopped unexpectedly\n";
        return 1;
    }
    return 0;
}

int AddRecords(const Options& o, std::ostream& out, std::ostream& err) {
    const std::string& file = o.words[2];
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        err << "longshot-config-server: cannot read " << file << "\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    auto records = ParseRecords(text.str(), &why);
    if (!records) {
        err << "longshot-config-server: " << file << ": " << why << " (nothing stored)\n";
        return 1;
    }
    auto db = OpenDb(o, err);
    if (!db) return 1;
    if (!db->AddRecords(*records, &why)) {
        err << "longshot-config-server: cannot store the records: " << why << "\n";
        return 1;
    }
    out << "added " << records->size() << (records->size() == 1 ? " record" : " records") << "\n";
    return 0;
}

} // namespace

std::string UsageText() {
    return "usage:\n"
           "  longshot-config-server serve [--listen HOST:PORT] [--db PATH]\n"
           "      serve the game's configuration (default 127.0.0.1:8080) until SIGINT or SIGTERM\n"
           "  longshot-config-server records add FILE.json [--db PATH]\n"
           "      store the record object, or the array of records, held in FILE.json\n"
           "  longshot-config-server records list [--db PATH]\n"
           "      print the records as GET /game/gamedetailsdata answers them\n"
           "  longshot-config-server records remove TOKEN [--db PATH]\n"
           "      remove the records whose token_no is TOKEN\n"
           "  longshot-config-server installs list [--db PATH]\n"
           "      print the installation reports received\n"
           "The database is config-server.sqlite3 in the working folder unless --db is given.\n";
}

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    auto parsed = ParseOptions(args);
    if (!parsed || parsed->words.empty()) return Usage(err);
    const Options& o = *parsed;
    const auto& w = o.words;
    if (o.listenGiven && w[0] != "serve") return Usage(err);

    if (w[0] == "serve" && w.size() == 1) return Serve(o, out, err);
    if (w[0] == "records" && w.size() == 3 && w[1] == "add") return AddRecords(o, out, err);
    if (w[0] == "records" && w.size() == 2 && w[1] == "list") {
        auto db = OpenDb(o, err);
        if (!db) return 1;
        out << RecordsAnswer(db->Records()) << "\n";
        return 0;
    }
    if (w[0] == "records" && w.size() == 3 && w[1] == "remove") {
        auto db = OpenDb(o, err);
        if (!db) return 1;
        int removed = db->RemoveRecords(w[2]);
        if (removed == 0) {
            err << "longshot-config-server: no record has token_no \"" << w[2] << "\"\n";
            return 1;
        }
        out << "removed " << removed << (removed == 1 ? " record" : " records") << "\n";
        return 0;
    }
    if (w[0] == "installs" && w.size() == 2 && w[1] == "list") {
        auto db = OpenDb(o, err);
        if (!db) return 1;
        out << InstallsJson(db->Installs()) << "\n";
        return 0;
    }
    return Usage(err);
}

} // namespace configserver
