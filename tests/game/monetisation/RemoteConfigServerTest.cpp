// The game against a real configuration server started on a free port: it fetches and applies its record
// and reports its installation once, never again at a later start, even after a first report that failed;
// and against sockets that never answer or answer without end, the frames keep their pace and the fetch
// ends as a failure within the client's limits.
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/MemoryKeyValueStore.h"
#include "engine/net/HttpClient.h"
#include "game/monetisation/APIManager.h"
#include "game/monetisation/Datamanager.h"
#include "game/monetisation/ServerDataManager.h"
#include "tests/engine/prefs/PrefsTestSupport.h"
#include "tools/config-server/Database.h"
#include "tools/config-server/Server.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace game {
namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

constexpr const char* Record = R"({"token_no": "tok-1", "name": "Longshot Live", "admob_init": "int-live",
    "admob_rewarded": "vid-live", "web_url": "https://live.example", "start_ad": true, "admob_ads": true,
    "ironsourceads": false, "unity_ads": true, "applovin_ads": false, "web_link": false})";

// The configuration server on 127.0.0.1 and a free port, in a thread of its own.
class RunningServer {
public:
    explicit RunningServer(const std::filesystem::path& db) {
        std::string error;
        database_ = configserver::Database::Open(db, &error);
        EXPECT_NE(database_, nullptr) << error;
        server_ = std::make_unique<configserver::ConfigServer>(*database_);
        port_ = server_->Bind("127.0.0.1", 0);
        EXPECT_GT(port_, 0);
        thread_ = std::thread([this] { server_->Serve(); });
    }
    ~RunningServer() {
        server_->Stop();
        thread_.join();
    }
    configserver::Database& Db() { return *database_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/game"; }

private:
    std::unique_ptr<configserver::Database> database_;
    std::unique_ptr<configserver::ConfigServer> server_;
    int port_ = -1;
    std::thread thread_;
};

// A listening socket that reads each request and then either holds the connection without a word or
// answers with headers and a body that never ends.
class BadServer {
public:
    enum class Kind { Silent, Endless };
    explicit BadServer(Kind kind) : kind_(kind) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(fd_, 4), 0);
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~BadServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/game"; }

private:
    void Run() {
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        char buffer[4096];
        (void)!read(c, buffer, sizeof buffer);
        if (kind_ == Kind::Endless) {
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"status\":200,\"data\":[";
            (void)!write(c, head.data(), head.size());
            const std::string chunk(16384, ' ');
            while (!stop_ && write(c, chunk.data(), chunk.size()) > 0) {
            }
        } else {
            while (!stop_)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        close(c);
    }
    Kind kind_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The game's part of it: the configuration record, the switches, the server's client, an HTTP client.
struct Game {
    Engine E;
    ServerDataManager* Record = nullptr;
    Datamanager* Switches = nullptr;

    Game(std::shared_ptr<KeyValueStore> prefs, net::HttpLimits limits = {}) {
        E.SetPrefs(std::move(prefs));
        E.AddSystem<net::HttpClient>(limits);
        E.Build([&] {
            GameObject* services = E.CreateObject("MainScripts");
            Record = services->AddComponent<ServerDataManager>();
            Record->TokenNum = "tok-1";
            Record->GameName = "Longshot";
            Record->PkgName = "com.longshot.sniper";
            Record->AdmobIntId1 = "int-default";
            Switches = services->AddComponent<Datamanager>();
            E.CreateObject("APIManager")->AddComponent<APIManager>();
        });
    }
    // Steps frames (a little real time between them, for the transfers) until `done` or the time is up;
    // returns the longest step.
    template <class F>
    std::chrono::milliseconds StepUntil(F done, std::chrono::milliseconds limit) {
        std::chrono::milliseconds longest{0};
        const auto start = Clock::now();
        while (!done() && Clock::now() - start < limit) {
            const auto t = Clock::now();
            E.Step(1.0 / 60.0);
            longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return longest;
    }
};

class RemoteConfigServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::Reset();
        Application::SetNetworkOverride(true);
    }
    void TearDown() override {
        APIManager::endPointUrl = APIManager::DefaultEndPoint;
        Application::Reset();
    }
    testing_prefs::TempFolder folder_;
    std::shared_ptr<MemoryKeyValueStore> prefs_ = std::make_shared<MemoryKeyValueStore>();
};

TEST_F(RemoteConfigServerTest, TheGameFetchesAndAppliesItsRecordAndReportsItsInstallationOnce) {
    RunningServer server(folder_.Path() / "server.sqlite3");
    std::string error;
    auto records = configserver::ParseRecords(
        std::string("[{\"token_no\": \"other\", \"start_ad\": false},") + Record + "]", &error);
    ASSERT_TRUE(records) << error;
    ASSERT_TRUE(server.Db().AddRecords(*records, &error)) << error;
    APIManager::endPointUrl = server.Url();
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        Game game(prefs_);
        EXPECT_EQ(game.Switches->isads(), 0) << "off until the answer";
        // The answer comes two seconds of game time after the connection is seen.
        game.StepUntil([&] { return game.Switches->isads() == 1; }, std::chrono::seconds(5));
        EXPECT_EQ(game.Switches->isads(), 1);
        EXPECT_EQ(game.Switches->admobads(), 1);
        EXPECT_EQ(game.Switches->ironsourceads(), 0);
        EXPECT_EQ(game.Switches->engineads(), 1);
        EXPECT_EQ(game.Record->GameName, "Longshot Live");
        EXPECT_EQ(game.Record->AdmobIntId1, "int-live");
        EXPECT_EQ(game.Record->AdmobVideoId1, "vid-live");
        EXPECT_EQ(game.Record->WebURL, "https://live.example");
        game.StepUntil([&] { return false; }, std::chrono::milliseconds(200)); // the report's answer
        const auto installs = server.Db().Installs();
        ASSERT_EQ(installs.size(), 1u) << "reported once, at the installation's first start";
        EXPECT_EQ(installs[0].name, "Longshot");
        EXPECT_EQ(installs[0].packageName, "com.longshot.sniper");
        EXPECT_EQ(installs[0].tokenNo, "tok-1");
    }
}

TEST_F(RemoteConfigServerTest, AFirstReportThatFailedIsNotSentAgainAtTheNextStart) {
    {
        APIManager::endPointUrl = "http://127.0.0.1:9/game"; // nobody listens there
        LogCapture log;
        Game game(prefs_);
        game.StepUntil([&] { return false; }, std::chrono::milliseconds(300));
        EXPECT_EQ(prefs_->GetInt(ServerDataManager::FirstTimeKey), 1);
    }
    RunningServer server(folder_.Path() / "server.sqlite3");
    APIManager::endPointUrl = server.Url();
    Game game(prefs_);
    game.StepUntil([&] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(server.Db().Installs().empty());
}

// Short limits in the test; the game's own are 10 s to connect, 30 s in all and 1 MiB of body.
TEST_F(RemoteConfigServerTest, ASocketThatNeverAnswersOrNeverEndsHoldsNoFrameAndTheFetchFails) {
    prefs_->SetInt(ServerDataManager::FirstTimeKey, 1); // no report: only the fetch
    for (BadServer::Kind kind : {BadServer::Kind::Silent, BadServer::Kind::Endless}) {
        SCOPED_TRACE(kind == BadServer::Kind::Silent ? "silent" : "endless");
        BadServer bad(kind);
        APIManager::endPointUrl = bad.Url();
        LogCapture log;
        Game game(prefs_, {std::chrono::milliseconds(300), std::chrono::milliseconds(600), 64 * 1024});
        auto* http = game.E.GetSystem<net::HttpClient>();
        bool asked = false;
        const auto longest = game.StepUntil(
            [&] {
                asked = asked || http->InFlight() > 0;
                return asked && http->InFlight() == 0;
            },
            std::chrono::seconds(5));
        EXPECT_TRUE(asked) << "the fetch was made";
        EXPECT_EQ(http->InFlight(), 0u) << "and ended";
        EXPECT_LT(longest.count(), 50) << "a frame waited on the network";
        EXPECT_EQ(game.Switches->isads(), 0) << "ads stay off";
        EXPECT_GT(log.Count(LogLevel::Warning), 0u) << "the failure is logged";
    }
}

} // namespace
} // namespace game
