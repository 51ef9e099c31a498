/*
 * Checks the config server at three levels: its functions called directly, its HTTP answers over a
 * real socket, and the built executable run as a separate process. ConfigServerHttp opens a
 * database in a fresh folder, serves it from a thread and gives the test a client, so a test can
 * write through the database and read over HTTP, or the reverse. The parameterised fixtures derive
 * from it and run each bad input against its own server and database. The command-line and
 * executable tests meet the code that checks them in the database file and in the output text.
 */
#include "tools/config-server/Cli.h"
#include "tools/config-server/Database.h"
#include "tools/config-server/Records.h"
#include "tools/config-server/Server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using configserver::ConfigServer;
using configserver::Database;
using configserver::InstallReport;
using configserver::Json;

// The process id keeps test runs going on at the same time out of each other's folders. Anything
// left under the same name is deleted first, so a test starts from nothing. The caller removes the
// folder when done.
std::filesystem::path FreshDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("longshot-config-server-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Must be called while a test is running, since there is no current test info outside one. Names
// of parameterised tests contain '/', which would turn the folder name into nested folders, so it
// is replaced.
std::string TestName() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every field a record may carry, with distinct values.
Json FullRecord(const std::string& token) {
    Json r = Json::object();
    // token_no is exactly the token, so a record can be looked up or removed by it. Any other
    // string field x gets "x-t1" for token t1, so two fields swapped in storage would show.
    for (const auto& f : configserver::RecordStringFields()) r[f] = f == "token_no" ? token : f + "-" + token;
    // The switches alternate, starting with true, so both values are stored and a mix-up of
    // neighbours is noticed.
    bool on = true;
    for (const auto& f : configserver::RecordSwitchFields()) {
        r[f] = on;
        on = !on;
    }
    return r;
}

// The clock handed to the test server stands still at this moment. The text below is the same
// moment, so stored times can be compared exactly.
const auto kReportTime = std::chrono::system_clock::time_point(std::chrono::seconds(1772366405));
constexpr const char* kReportTimeText = "2026-03-01T12:00:05Z";

// A server on a free port of 127.0.0.1, serving from a thread, over a database in a fresh folder.
class ConfigServerHttp : public testing::Test {
protected:
    // The order matters: the server is built on the open database, and the port is bound before
    // the thread starts so that the client knows where to connect. A failed ASSERT leaves the
    // later members unset, which TearDown has to allow for.
    void SetUp() override {
        dir_ = FreshDir(TestName());
        std::string why;
        db_ = Database::Open(dir_ / "db.sqlite3", &why);
        ASSERT_TRUE(db_) << why;
        server_ = std::make_unique<ConfigServer>(*db_, [] { return kReportTime; });
        // Port 0 asks the system for a free port, and Bind returns the one it got.
        port_ = server_->Bind("127.0.0.1", 0);
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { served_ = server_->Serve(); });
        // Serving before the test goes on, so that a stop in TearDown stops a running server (a stop
        // that comes first makes Serve() refuse to start, which is another case).
        const auto start = std::chrono::steady_clock::now();
        // The wait is bounded, so a server that does not start fails the ASSERT below and does not
        // hang the run.
        while (!server_->Running() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(server_->Running());
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        client_->set_connection_timeout(5);
        client_->set_read_timeout(5);
    }
    // Runs even when SetUp gave up halfway, hence the tests for null and for a joinable thread.
    // Stop has to come before join, which would otherwise wait for a Serve() that goes on. The
    // server is destroyed before the database it refers to, and the folder goes last.
    void TearDown() override {
        if (server_) server_->Stop();
        if (thread_.joinable()) thread_.join();
        EXPECT_TRUE(served_) << "Serve() should end cleanly when stopped";
        client_.reset();
        server_.reset();
        db_.reset();
        std::filesystem::remove_all(dir_);
    }

    // Fetches the records over HTTP and checks the status and type on the way. ASSERT macros need
    // a function returning void, so a lost connection is recorded with ADD_FAILURE and a null
    // value is returned.
    Json GetRecords() {
        auto res = client_->Get("/game/gamedetailsdata");
        if (!res) {
            ADD_FAILURE() << "no answer: " << httplib::to_string(res.error());
            return Json();
        }
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
        return Json::parse(res->body);
    }

    std::filesystem::path dir_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<ConfigServer> server_;
    std::thread thread_;
    // What Serve() returned. The server thread writes it and TearDown reads it after the join, so
    // it needs no lock.
    bool served_ = false;
    int port_ = 0;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(ConfigServerHttp, AnswersNoRecordsAsAnEmptyList) {
    auto res = client_->Get("/game/gamedetailsdata");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // Compared as text, so the key order and the empty list, as opposed to null, are fixed too.
    EXPECT_EQ(res->body, R"({"status":200,"data":[]})");
}

TEST_F(ConfigServerHttp, AnswersTheRecordsInTheOrderTheyWereAddedWithTheKeysTheyWereGiven) {
    // The tokens are added in the order b, a, c, so an answer sorted by token would not match.
    Json full = FullRecord("b-first");
    // web_link stands before token_no here, so an answer that put the keys into a fixed order
    // would fail.
    Json partial = Json::parse(R"({"web_link":true,"token_no":"a-second","web_url":"https://example.org/x?a=1"})");
    Json third = Json::parse(R"({"token_no":"c-third","name":"Ünïcode ✓","start_ad":false})");
    std::string why;
    ASSERT_TRUE(db_->AddRecords({full, partial}, &why)) << why;
    // A second call, to check that the order also holds from one call to the next.
    ASSERT_TRUE(db_->AddRecords({third}, &why)) << why;

    Json answer = GetRecords();
    ASSERT_TRUE(answer.is_object());
    EXPECT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer["status"], 200);
    ASSERT_TRUE(answer["data"].is_array());
    ASSERT_EQ(answer["data"].size(), 3u);
    // ordered_json compares keys in order too: each record comes back exactly as given.
    EXPECT_EQ(answer["data"][0], full);
    EXPECT_EQ(answer["data"][1], partial);
    EXPECT_EQ(answer["data"][2], third);
    EXPECT_FALSE(answer["data"][1].contains("name")) << "a field left out stays out";
    EXPECT_TRUE(answer["data"][0]["start_ad"].is_boolean());
    EXPECT_TRUE(answer["data"][0]["admob_rewarded4"].is_string());
    // Equal counts mean that no field was dropped and none added.
    EXPECT_EQ(answer["data"][0].size(), configserver::RecordStringFields().size() +
                                            configserver::RecordSwitchFields().size());
}

TEST_F(ConfigServerHttp, TheRecordsSurviveReopeningTheFile) {
    std::string why;
    ASSERT_TRUE(db_->AddRecords({FullRecord("one"), FullRecord("two")}, &why)) << why;
    // A second handle on the same file, opened while the first is still open. The records it
    // returns come from the file, not from the memory of db_.
    auto again = Database::Open(dir_ / "db.sqlite3", &why);
    ASSERT_TRUE(again) << why;
    auto records = again->Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], FullRecord("one"));
    EXPECT_EQ(records[1], FullRecord("two"));
}

// One refused input. The reason has to appear in the message of the parser, of the database where
// it is asked, and of the command line, so all three must describe the problem in the same words.
struct BadRecords {
    const char* label;
    const char* json;
    const char* reason; // part of the message
};
void PrintTo(const BadRecords& c, std::ostream* os) { *os << c.label; }

// WithParamInterface adds GetParam() to the HTTP fixture, so each bad input gets its own running
// server and database.
class ConfigServerBadRecords : public ConfigServerHttp, public testing::WithParamInterface<BadRecords> {};

TEST_P(ConfigServerBadRecords, AreRefusedWithTheirReasonAndNothingIsStored) {
    const BadRecords& c = GetParam();
    std::string why;
    // A record stored beforehand makes the comparison at the end stricter: it notices a lost
    // record as well as an added one.
    ASSERT_TRUE(db_->AddRecords({Json::parse(R"({"token_no":"kept"})")}, &why)) << why;
    const Json before = GetRecords();

    auto parsed = configserver::ParseRecords(c.json, &why);
    EXPECT_FALSE(parsed) << c.label;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.label << ": " << why;

    // The database checks again what it is handed, all or nothing.
    Json direct = Json::parse(c.json, nullptr, false);
    if (!direct.is_discarded()) {
        // A lone value is wrapped as a list of one, while an array is passed element by element,
        // so "record 2" means the same element to the database as to the parser.
        std::vector<Json> records = direct.is_array() ? std::vector<Json>(direct.begin(), direct.end())
                                                      : std::vector<Json>{direct};
        // The empty array is left to the parser and the command line, which must answer "no
        // record".
        if (!records.empty()) {
            std::string dbWhy;
            EXPECT_FALSE(db_->AddRecords(records, &dbWhy)) << c.label;
            EXPECT_NE(dbWhy.find(c.reason), std::string::npos) << c.label << ": " << dbWhy;
        }
    }

    // And the command line says why, exits 1 and stores nothing.
    std::ofstream(dir_ / "in.json") << c.json;
    std::ostringstream out, err;
    // The command opens the database file by its path while the fixture still has it open. Exit
    // code 1 means refused input; wrong usage gives 2.
    int rc = configserver::RunCommand(
        {"records", "add", (dir_ / "in.json").string(), "--db", (dir_ / "db.sqlite3").string()}, out, err);
    EXPECT_EQ(rc, 1) << c.label;
    EXPECT_NE(err.str().find(c.reason), std::string::npos) << c.label << ": " << err.str();

    EXPECT_EQ(GetRecords(), before) << c.label;
}

// The array cases put a good record before the bad one, so storing the records up to the first
// error would change the answer and fail the test. Records are counted from 1 in messages: the
// second element is "record 2".
INSTANTIATE_TEST_SUITE_P(
    ConfigServer, ConfigServerBadRecords,
    testing::Values(
        BadRecords{"not an object", R"("token_no")", "must be a JSON object"},
        BadRecords{"a number", "42", "must be a JSON object"},
        BadRecords{"missing token", R"({"name":"x","start_ad":true})", "no \"token_no\""},
        BadRecords{"empty token", R"({"token_no":""})", "must not be empty"},
        BadRecords{"token not a string", R"({"token_no":7})", "\"token_no\" must be a string"},
        BadRecords{"switch as the string false", R"({"token_no":"t","start_ad":"false"})",
                   "\"start_ad\" must be true or false"},
        BadRecords{"switch as a number", R"({"token_no":"t","web_link":0})", "\"web_link\" must be true or false"},
        BadRecords{"string field as a number", R"({"token_no":"t","unity_appid":12})",
                   "\"unity_appid\" must be a string"},
        BadRecords{"string field null", R"({"token_no":"t","ironsource_reward3":null})",
                   "\"ironsource_reward3\" must be a string"},
        BadRecords{"unknown key", R"({"token_no":"t","admob_init5":"x"})", "unknown key \"admob_init5\""},
        BadRecords{"array with one bad record", R"([{"token_no":"a"},{"token_no":"b","bogus":1},{"token_no":"c"}])",
                   "record 2: unknown key \"bogus\""},
        BadRecords{"array holding a non-object", R"([{"token_no":"a"},[]])", "record 2: a record must be a JSON object"},
        BadRecords{"empty array", "[]", "no record"},
        BadRecords{"not JSON", R"({"token_no":"t",)", "not valid JSON"}),
    [](const testing::TestParamInfo<BadRecords>& info) {
        // GoogleTest allows letters, digits and underscores in these names, so "not an object"
        // becomes "not_an_object". Labels must still differ after that. The cast is needed because
        // isalnum is undefined for a negative char.
        std::string name;
        for (const char* p = info.param.label; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST_F(ConfigServerHttp, AValidArrayFileIsStoredWholeThroughTheCommandLine) {
    // The temporary stream is destroyed at the end of the statement, which writes out and closes
    // the file before the command reads it.
    std::ofstream(dir_ / "in.json") << R"([{"token_no":"a","admob_ads":true},{"token_no":"b","name":"B"}])";
    std::ostringstream out, err;
    ASSERT_EQ(configserver::RunCommand(
                  {"records", "add", (dir_ / "in.json").string(), "--db", (dir_ / "db.sqlite3").string()}, out, err),
              0)
        << err.str();
    EXPECT_EQ(out.str(), "added 2 records\n");
    EXPECT_EQ(GetRecords(),
              Json::parse(R"({"status":200,"data":[{"token_no":"a","admob_ads":true},{"token_no":"b","name":"B"}]})"));
}

// The two t1 records are kept apart by t2, so the removal has to find them all and leave the order
// of the rest alone.
TEST_F(ConfigServerHttp, RemovesEveryRecordOfAToken) {
    std::string why;
    ASSERT_TRUE(db_->AddRecords({FullRecord("t1"), FullRecord("t2"), FullRecord("t1"), FullRecord("t3")}, &why));
    EXPECT_EQ(db_->RemoveRecords("t1"), 2);
    Json data = GetRecords()["data"];
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0], FullRecord("t2"));
    EXPECT_EQ(data[1], FullRecord("t3"));
    // Removing a token that has no record is no error here: the count is 0. The command line turns
    // that into exit code 1.
    EXPECT_EQ(db_->RemoveRecords("t1"), 0);
    // Pasted into the statement, this text would make the condition true for every row, and the
    // two records left would go as well.
    EXPECT_EQ(db_->RemoveRecords("t' OR '1'='1"), 0) << "the token is a value, not SQL";
    EXPECT_EQ(GetRecords()["data"].size(), 2u);
}

// Sends each awkward value through the form encoding, the server and the database and expects it
// back unchanged. The values cover SQL quoting, the characters that have a meaning in a form body,
// the longest length allowed and characters outside ASCII.
TEST_F(ConfigServerHttp, StoresAReportWithItsValuesExactlyAndTheServersTime) {
    const std::string sql = "x'); DROP TABLE installs; --";
    const std::string longest(configserver::kMaxReportFieldBytes, 'n');
    std::string twoByteLongest;
    // The limit counts bytes, not characters. "é" takes two bytes in UTF-8, so half the limit in
    // characters fills it exactly: 100 of them for 200 bytes.
    for (std::size_t i = 0; i < configserver::kMaxReportFieldBytes / 2; ++i) twoByteLongest += "é";
    struct Case {
        std::string name, package, token;
    };
    const std::vector<Case> cases = {
        {"Longshot", "com.example.longshot", sql},
        {sql, "a&b=c+d%e f", "tok\"en\\"},
        {longest, twoByteLongest, "😀 ✓ 日本"},
    };
    for (const auto& c : cases) {
        // Params are encoded by the client, so '&', '=', '+' and '%' inside a value must come back
        // as data and not as form syntax.
        httplib::Params form{{"name", c.name}, {"package_name", c.package}, {"token_no", c.token}};
        auto res = client_->Post("/game/adddetails", form);
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200) << res->body;
        EXPECT_EQ(res->body, R"({"status":200})");
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    }
    auto installs = db_->Installs();
    // Stops here on a wrong count, as the loop below indexes both lists.
    ASSERT_EQ(installs.size(), cases.size()) << "the installs table is still there and holds every report";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(installs[i].name, cases[i].name);
        EXPECT_EQ(installs[i].packageName, cases[i].package);
        EXPECT_EQ(installs[i].tokenNo, cases[i].token);
        // The time is the server's own clock, fixed by the fixture; the form sends none.
        EXPECT_EQ(installs[i].receivedAt, kReportTimeText);
    }

    // A body written by hand, '+' meaning a space and %XX a byte, extra fields ignored.
    auto res = client_->Post("/game/adddetails", "name=My+Game%21&package_name=p%2Bq&token_no=%E2%9C%93&extra=1",
                             "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    installs = db_->Installs();
    ASSERT_EQ(installs.size(), cases.size() + 1);
    EXPECT_EQ(installs.back().name, "My Game!");
    // "p%2Bq" must give "p+q". If escapes were decoded before '+' was turned into a space, it
    // would come out as "p q".
    EXPECT_EQ(installs.back().packageName, "p+q");
    EXPECT_EQ(installs.back().tokenNo, "✓");

    // Both sides are parsed before they are compared, so the spacing of the listing is free.
    Json listed = Json::parse(configserver::InstallsJson(installs));
    EXPECT_EQ(listed[0], Json::parse(R"({"name":"Longshot","package_name":"com.example.longshot",
        "token_no":"x'); DROP TABLE installs; --","received_at":"2026-03-01T12:00:05Z"})"));
}

// One refused form. The body is a std::string because some cases build theirs, and the type
// defaults to the form type so that just the case about the content type has to name one.
struct BadReport {
    const char* label;
    std::string body;
    const char* reason;
    std::string type = "application/x-www-form-urlencoded";
};
void PrintTo(const BadReport& c, std::ostream* os) { *os << c.label; }

class ConfigServerBadReports : public ConfigServerHttp, public testing::WithParamInterface<BadReport> {};

TEST_P(ConfigServerBadReports, AreAnswered400AndStoreNothing) {
    const BadReport& c = GetParam();
    // The body is sent as written. Params would encode it again, and the malformed escapes would
    // not reach the server.
    auto res = client_->Post("/game/adddetails", c.body, c.type.c_str());
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 400) << c.label;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    // Parsing without exceptions lets a body that is not JSON fail the ASSERT below, which prints
    // it.
    Json answer = Json::parse(res->body, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << res->body;
    EXPECT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer["status"], 400);
    ASSERT_TRUE(answer["error"].is_string());
    EXPECT_NE(answer["error"].get<std::string>().find(c.reason), std::string::npos) << c.label << ": " << res->body;
    // This case has a database of its own, so any install found here would come from the refused
    // request.
    EXPECT_TRUE(db_->Installs().empty()) << c.label;
}

// A complete, valid report. Where it is sent and refused, the body's fields are not the reason,
// unless the case adds to them.
const std::string kOk = "name=n&package_name=p&token_no=t";

// An absent field and an empty one get different messages: "name=n&package_name=p" lacks token_no,
// while a trailing "token_no" without '=' counts as given but empty and fails the length rule.
// Length, control characters and UTF-8 are tried on the decoded bytes, and a broken % escape is
// reported as malformed.
INSTANTIATE_TEST_SUITE_P(
    ConfigServer, ConfigServerBadReports,
    testing::Values(
        BadReport{"missing name", "package_name=p&token_no=t", "missing field \"name\""},
        BadReport{"missing token", "name=n&package_name=p", "missing field \"token_no\""},
        BadReport{"empty body", "", "missing field"},
        BadReport{"empty package", "name=n&package_name=&token_no=t", "\"package_name\" must be 1 to 200 bytes"},
        BadReport{"key without value", "name=n&package_name=p&token_no", "\"token_no\" must be 1 to 200 bytes"},
        BadReport{"201 bytes", "name=" + std::string(201, 'x') + "&package_name=p&token_no=t",
                  "\"name\" must be 1 to 200 bytes"},
        BadReport{"201 bytes of two-byte characters",
                  "name=n&package_name=p&token_no=x" + [] {
                      // One 'x' and 100 escaped two-byte characters decode to 201 bytes but 101
                      // characters, so a limit counted in characters would let this through.
                      std::string s;
                      for (int i = 0; i < 100; ++i) s += "%C3%A9";
                      return s;
                  }(),
                  "\"token_no\" must be 1 to 200 bytes"},
        BadReport{"control character", "name=a%01b&package_name=p&token_no=t", "\"name\" holds a control character"},
        BadReport{"tab", "name=n&package_name=p%09q&token_no=t", "\"package_name\" holds a control character"},
        BadReport{"newline", "name=n&package_name=p&token_no=t%0A", "\"token_no\" holds a control character"},
        BadReport{"delete", "name=%7F&package_name=p&token_no=t", "control character"},
        BadReport{"C1 control", "name=n%C2%85&package_name=p&token_no=t", "control character"},
        BadReport{"NUL", "name=n%00&package_name=p&token_no=t", "control character"},
        BadReport{"invalid UTF-8", "name=%FF&package_name=p&token_no=t", "\"name\" is not valid UTF-8"},
        BadReport{"overlong UTF-8", "name=%C0%AF&package_name=p&token_no=t", "not valid UTF-8"},
        BadReport{"surrogate", "name=%ED%A0%80&package_name=p&token_no=t", "not valid UTF-8"},
        BadReport{"truncated UTF-8", "name=%E2%9C&package_name=p&token_no=t", "not valid UTF-8"},
        BadReport{"malformed escape", "name=%zz&package_name=p&token_no=t", "malformed"},
        BadReport{"cut escape", "name=n&package_name=p&token_no=t%4", "malformed"},
        BadReport{"field twice", kOk + "&name=other", "\"name\" given twice"},
        BadReport{"JSON body", R"({"name":"n","package_name":"p","token_no":"t"})", "x-www-form-urlencoded",
                  "application/json"}),
    [](const testing::TestParamInfo<BadReport>& info) {
        std::string name;
        for (const char* p = info.param.label; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// The paths are near misses of the real ones: too short, too long, or another folder. The right
// paths with the wrong method must give 404 too, not 405.
TEST_F(ConfigServerHttp, OtherPathsAndMethodsAre404) {
    struct Case {
        const char* method;
        const char* path;
    };
    const Case cases[] = {{"GET", "/"},
                          {"GET", "/game"},
                          {"GET", "/game/"},
                          {"GET", "/game/gamedetailsdata/x"},
                          {"GET", "/game/gamedetailsdatax"},
                          {"GET", "/game/adddetails"},
                          {"GET", "/other/gamedetailsdata"},
                          {"POST", "/game/gamedetailsdata"},
                          {"POST", "/game/add"},
                          {"PUT", "/game/adddetails"},
                          {"DELETE", "/game/gamedetailsdata"}};
    for (const auto& c : cases) {
        // Picks the client call by the method's name. Anything but GET, POST and PUT goes to
        // Delete, so a new method in the table needs a branch here.
        httplib::Result res = std::string(c.method) == "GET"    ? client_->Get(c.path)
                              : std::string(c.method) == "POST" ? client_->Post(c.path, kOk, "application/x-www-form-urlencoded")
                              : std::string(c.method) == "PUT"  ? client_->Put(c.path, kOk, "application/x-www-form-urlencoded")
                                                                : client_->Delete(c.path);
        ASSERT_TRUE(res) << c.method << " " << c.path;
        EXPECT_EQ(res->status, 404) << c.method << " " << c.path;
    }
    // The PUT carried a complete report to the real path, so an empty table shows that the method
    // was checked before anything was stored.
    EXPECT_TRUE(db_->Installs().empty());
}

// A stop is remembered: Serve() called afterwards returns false and does not wait for requests.
// Without that, a stop arriving during startup would leave the server running.
TEST(ConfigServerStop, AStopBeforeServingMakesServeReturnAtOnce) {
    auto dir = FreshDir(TestName());
    std::string why;
    auto db = Database::Open(dir / "db.sqlite3", &why);
    ASSERT_TRUE(db) << why;
    ConfigServer server(*db);
    ASSERT_GT(server.Bind("127.0.0.1", 0), 0);
    server.Stop();
    EXPECT_FALSE(server.Serve());
    EXPECT_FALSE(server.Running());
    std::filesystem::remove_all(dir);
}

TEST(ConfigServerStop, AStopRightAfterServingBeginsIsNotLost) {
    auto dir = FreshDir(TestName());
    std::string why;
    auto db = Database::Open(dir / "db.sqlite3", &why);
    ASSERT_TRUE(db) << why;
    // The thread may reach Serve() before, during or after the Stop, and this differs from run to
    // run, so it is tried 20 times. Each round needs a new server because a stopped one refuses to
    // serve.
    for (int round = 0; round < 20; ++round) {
        ConfigServer server(*db);
        ASSERT_GT(server.Bind("127.0.0.1", 0), 0);
        // The result of Serve() is left unchecked, since it depends on which side came first. What
        // must hold is that the thread ends.
        std::thread serving([&] { server.Serve(); });
        server.Stop();
        serving.join(); // hangs if the stop were lost
        EXPECT_FALSE(server.Running());
    }
    std::filesystem::remove_all(dir);
}

TEST(ConfigServerTime, IsUtcIso8601) {
    EXPECT_EQ(configserver::UtcTimestamp(kReportTime), kReportTimeText);
    // The clock's zero point also checks that months, days and times are padded to two digits.
    EXPECT_EQ(configserver::UtcTimestamp(std::chrono::system_clock::time_point{}), "1970-01-01T00:00:00Z");
}

TEST(ConfigServerDatabase, AnUnusableFileIsReported) {
    auto dir = FreshDir(TestName());
    // The file exists and can be read but holds no database, so the failure must come from looking
    // at its content. Open has to report it at once and not leave it to the first query.
    std::ofstream(dir / "not-a-db") << std::string(4096, 'x');
    std::string why;
    EXPECT_FALSE(Database::Open(dir / "not-a-db", &why));
    EXPECT_NE(why.find("not-a-db"), std::string::npos) << why;
    // Emptied so that the text checked below cannot be left over from the first failure.
    why.clear();
    // The parent folder does not exist, and Open must fail and not create it.
    EXPECT_FALSE(Database::Open(dir / "missing-folder" / "db.sqlite3", &why));
    EXPECT_NE(why.find("cannot open"), std::string::npos) << why;
    std::filesystem::remove_all(dir);
}

// Each of these must be refused with exit code 2, the usage text alone on the error stream and
// nothing on the output. The cases go from missing, unknown or surplus words, through options
// without a value or on the wrong command, to listen addresses. 65536 is one past the largest
// port, and "80x" starts with a number but does not end with it.
TEST(ConfigServerCli, BadUsageExits2WithTheUsageText) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"serve", "extra"},
        {"records"},
        {"records", "add"},
        {"records", "add", "a.json", "b.json"},
        {"records", "list", "x"},
        {"records", "remove"},
        {"records", "drop", "t"},
        {"installs"},
        {"installs", "add"},
        {"records", "list", "--db"},
        {"records", "list", "--db", ""},
        {"records", "list", "--verbose"},
        {"records", "list", "--listen", "127.0.0.1:1"},
        {"serve", "--listen", "no-port"},
        {"serve", "--listen", "127.0.0.1:"},
        {"serve", "--listen", ":8080"},
        {"serve", "--listen", "127.0.0.1:65536"},
        {"serve", "--listen", "127.0.0.1:80x"},
        {"serve", "--listen", "127.0.0.1:1", "--listen", "127.0.0.1:2"},
    };
    for (const auto& args : cases) {
        std::ostringstream out, err;
        std::string shown;
        // Quotes make an empty argument visible in a failure message.
        for (const auto& a : args) shown += "'" + a + "' ";
        EXPECT_EQ(configserver::RunCommand(args, out, err), 2) << shown;
        EXPECT_EQ(err.str(), configserver::UsageText()) << shown;
        EXPECT_EQ(out.str(), "") << shown;
    }
    EXPECT_NE(configserver::UsageText().find("records add FILE.json"), std::string::npos);
}

TEST(ConfigServerCli, ListsTheReportsAndSaysWhenATokenHasNoRecord) {
    auto dir = FreshDir(TestName());
    const std::string db = (dir / "db.sqlite3").string();
    {
        // The inner scope closes this handle before the commands open the file themselves.
        std::string why;
        auto database = Database::Open(db, &why);
        ASSERT_TRUE(database) << why;
        ASSERT_TRUE(database->AddInstall({"n", "p", "t", "2026-01-02T03:04:05Z"}, &why)) << why;
    }
    std::ostringstream out, err;
    ASSERT_EQ(configserver::RunCommand({"installs", "list", "--db", db}, out, err), 0) << err.str();
    EXPECT_EQ(Json::parse(out.str()),
              Json::parse(R"([{"name":"n","package_name":"p","token_no":"t","received_at":"2026-01-02T03:04:05Z"}])"));
    // New streams for each command, so that output from an earlier one cannot satisfy a later
    // check.
    std::ostringstream out2, err2;
    // The command was well formed but had nothing to remove, which gives 1 and not the 2 of wrong
    // usage.
    EXPECT_EQ(configserver::RunCommand({"records", "remove", "nobody", "--db", db}, out2, err2), 1);
    EXPECT_NE(err2.str().find("no record has token_no \"nobody\""), std::string::npos) << err2.str();
    std::ostringstream out3, err3;
    EXPECT_EQ(configserver::RunCommand({"records", "add", (dir / "absent.json").string(), "--db", db}, out3, err3), 1);
    EXPECT_NE(err3.str().find("cannot read"), std::string::npos) << err3.str();
    std::filesystem::remove_all(dir);
}

// The cases sit in pairs on either side of a limit. \xF4\x8F\xBF\xBF is the last code point and
// \xF4\x90\x80\x80 the one after it. For \xC2\x9F the lead byte gives 2 and the second 31, so 2 *
// 64 + 31 = 159, the last C1 control, while \xC2\xA0 gives 160 and is allowed. Control characters
// must therefore be judged by code point and not byte by byte.
TEST(ConfigServerUtf8, ValidatesEncodingAndFindsControlCharacters) {
    struct Case {
        std::string text;
        bool valid;
        bool control;
    };
    const Case cases[] = {
        {"", true, false},
        {"plain ascii ~", true, false},
        {"\xC3\xA9", true, false},             // é
        {"\xE2\x9C\x93", true, false},         // ✓
        {"\xF0\x9F\x98\x80", true, false},     // 😀
        {"\xF4\x8F\xBF\xBF", true, false},     // U+10FFFF
        {"\xC2\xA0", true, false},             // no-break space, just past the C1 controls
        {"\xC2\x9F", true, true},              // U+009F
        {"a\x1F", true, true},
        {"\x7F", true, true},
        {"\xF4\x90\x80\x80", false, false},    // past U+10FFFF
        {"\xC1\xBF", false, false},            // overlong
        {"\xE0\x80\xAF", false, false},        // overlong
        {"\xF0\x80\x80\xAF", false, false},    // overlong
        {"\xED\xBF\xBF", false, false},        // surrogate
        {"\x80", false, false},                // lone continuation
        {"\xC3", false, false},                // cut short
        {"\xC3\x28", false, false},            // bad continuation
        {"\xF8\x88\x80\x80\x80", false, false} // five-byte form
    };
    for (const auto& c : cases) {
        // PrintToString escapes the bytes, so broken UTF-8 does not end up raw in the test's
        // output.
        EXPECT_EQ(configserver::IsValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
        // Whether invalid text holds a control character is left open; the `control` column has no
        // meaning for those rows.
        if (c.valid) {
            EXPECT_EQ(configserver::HasControlCharacter(c.text), c.control) << testing::PrintToString(c.text);
        }
    }
}

// The built executable, run as a separate program over a temporary database.
class ConfigServerBinary : public testing::Test {
protected:
    void SetUp() override { dir_ = FreshDir(TestName()); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs the program with the arguments (already quoted for the shell); returns its exit code.
    int Run(const std::string& args) {
        // The output goes to files because std::system hands back just a status. Paths are in
        // single quotes for the shell, and --db is added to each call, so the arguments passed in
        // must not bring their own.
        const std::string command = std::string(LONGSHOT_CONFIG_SERVER_BINARY) + " " + args + " --db '" +
                                    (dir_ / "db.sqlite3").string() + "' > '" + (dir_ / "out").string() +
                                    "' 2> '" + (dir_ / "err").string() + "'";
        int rc = std::system(command.c_str());
        // Each run overwrites both files, so out_ and err_ describe the latest run.
        out_ = ReadFile(dir_ / "out");
        err_ = ReadFile(dir_ / "err");
        // std::system returns a wait status, from which the exit code has to be extracted. -1
        // stands for any other ending and matches no code a test expects.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    std::filesystem::path dir_;
    std::string out_, err_;
};

TEST_F(ConfigServerBinary, AddsListsAndRemovesRecords) {
    std::ofstream(dir_ / "two.json") << R"([{"token_no":"t1","name":"One","start_ad":true},
                                          {"token_no":"t2","unity_ads":false,"unity_appid":"u-2"}])";
    std::ofstream(dir_ / "one.json") << R"({"token_no":"t1","web_url":"https://example.org/"})";
    // The first record is valid. Its absence from the listing below shows that one bad record
    // keeps the whole file out.
    std::ofstream(dir_ / "bad.json") << R"([{"token_no":"t3"},{"token_no":"t4","start_ad":"false"}])";

    ASSERT_EQ(Run("records add '" + (dir_ / "two.json").string() + "'"), 0) << err_;
    EXPECT_EQ(out_, "added 2 records\n");
    ASSERT_EQ(Run("records add '" + (dir_ / "one.json").string() + "'"), 0) << err_;
    EXPECT_EQ(out_, "added 1 record\n");
    EXPECT_EQ(Run("records add '" + (dir_ / "bad.json").string() + "'"), 1);
    EXPECT_NE(err_.find("record 2: \"start_ad\" must be true or false"), std::string::npos) << err_;

    ASSERT_EQ(Run("records list"), 0) << err_;
    // The listing has the same form as the HTTP answer plus a newline. The third record shares its
    // token with the first, so a token need not be unique.
    EXPECT_EQ(out_, R"({"status":200,"data":[{"token_no":"t1","name":"One","start_ad":true},)"
                    R"({"token_no":"t2","unity_ads":false,"unity_appid":"u-2"},)"
                    R"({"token_no":"t1","web_url":"https://example.org/"}]})"
                    "\n");

    // Both t1 records go, although they came from different files.
    ASSERT_EQ(Run("records remove t1"), 0) << err_;
    EXPECT_EQ(out_, "removed 2 records\n");
    ASSERT_EQ(Run("records list"), 0) << err_;
    EXPECT_EQ(out_, R"({"status":200,"data":[{"token_no":"t2","unity_ads":false,"unity_appid":"u-2"}]})"
                    "\n");
    EXPECT_EQ(Run("records remove t1"), 1);
    EXPECT_NE(err_.find("no record has token_no \"t1\""), std::string::npos) << err_;

    // An unknown subcommand counts as wrong usage even though --db is valid.
    EXPECT_EQ(Run("records purge"), 2);
    EXPECT_NE(err_.find("usage:"), std::string::npos) << err_;
    EXPECT_EQ(out_, "");
}

// Starts the real program with fork and exec, learns its port from the line it prints, talks to it
// over HTTP, ends it with SIGTERM and then looks at what it left in the database.
TEST_F(ConfigServerBinary, ServesUntilSigterm) {
    std::string why;
    {
        // The scope closes the database before the child opens the same file.
        auto db = Database::Open(dir_ / "db.sqlite3", &why);
        ASSERT_TRUE(db) << why;
        ASSERT_TRUE(db->AddRecords({Json::parse(R"({"token_no":"served","admob_ads":true})")}, &why)) << why;
    }
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // Built before the fork, so that the child has nothing to do but make system calls.
    const std::string db = (dir_ / "db.sqlite3").string();
    // The child makes the pipe its standard output and becomes the server. _exit is reached when
    // exec fails, and it ends the copied process without running the test program's exit handlers.
    // The parent closes its own write end, because otherwise the pipe would not report its end if
    // the child died.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execl(LONGSHOT_CONFIG_SERVER_BINARY, LONGSHOT_CONFIG_SERVER_BINARY, "serve", "--listen", "127.0.0.1:0",
                "--db", db.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The one line it prints once it accepts connections.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Poll waits at most 100 ms at a time, so the deadline is checked even when the child prints
    // nothing.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        // Zero means the child closed its output, most likely by ending, so no line will follow.
        if (n <= 0) break;
        // One read may return part of the line, so the pieces are joined until the newline
        // arrives.
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    const std::string prefix = "listening on http://127.0.0.1:";
    int port = 0;
    // The line must be the prefix, the port and "/game\n", which is 6 characters. The size test
    // demands at least one character for the port, and atoi stops at the '/' after it.
    if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size() + 6 && line.substr(line.size() - 6) == "/game\n")
        port = std::atoi(line.c_str() + prefix.size());
    // An EXPECT, because the test has to go on and stop the child even when no port was read.
    EXPECT_GT(port, 0) << "printed: " << line;
    if (port > 0) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(5);
        auto res = client.Get("/game/gamedetailsdata");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->body, R"({"status":200,"data":[{"token_no":"served","admob_ads":true}]})");
        auto posted = client.Post("/game/adddetails", httplib::Params{{"name", "n"}, {"package_name", "p"}, {"token_no", "t"}});
        ASSERT_TRUE(posted);
        EXPECT_EQ(posted->status, 200);
    }
    ::kill(pid, SIGTERM);
    // WNOHANG makes waitpid return 0 while the child still runs. 100 tries 20 ms apart allow it
    // about 2 seconds to stop.
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 100 && done == 0; ++i) {
        done = ::waitpid(pid, &status, WNOHANG);
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child that ignores SIGTERM is killed and then waited for, so that no process is left
    // behind after the failure.
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the server did not stop on SIGTERM";
    }
    // SIGTERM's default action would end the process by signal, so a normal exit shows that the
    // program handled it and returned from serving.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal instead of stopping cleanly";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Opened after the server has ended, so the report must have reached the file. With no port
    // read, nothing was posted and there is nothing to look for.
    if (port > 0) {
        auto db = Database::Open(dir_ / "db.sqlite3", &why);
        ASSERT_TRUE(db) << why;
        ASSERT_EQ(db->Installs().size(), 1u);
        EXPECT_EQ(db->Installs()[0].tokenNo, "t");
    }
}

} // namespace
