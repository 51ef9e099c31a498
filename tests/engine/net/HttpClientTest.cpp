// The HTTP client against a small server of our own on 127.0.0.1: answers with and without a body, form
// posts as the server receives them, transport failures (refused, silent server, bodies over the cap,
// refused schemes), cancelling, callbacks that start or cancel requests, and the frame loop's pump.
#include "engine/net/HttpClient.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace engine::net {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the server thread saw of one request. The request line is split into Method and Target and
// left out of Headers, and Body is cut to the declared content-length.
struct Received {
    std::string Method;
    std::string Target;
    std::string Headers; // header lines, lower-cased
    std::string Body;
};

// A one-connection-at-a-time HTTP server on a thread. Each connection's request is read whole and
// recorded, then the handler answers it (or not) on the socket.
class TestServer {
public:
    using Handler = std::function<void(TestServer&, int fd, const Received&)>;

    // Asks for port 0, so the kernel picks a free one and tests running side by side do not
    // collide; getsockname reads the choice back for Url. The socket listens before the
    // constructor returns, so a client may connect at once: the connection waits in the backlog
    // until Run accepts it.
    explicit TestServer(Handler handler) : handler_(std::move(handler)) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 8) != 0)
            ADD_FAILURE() << "test server could not listen";
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    // The order matters: the flag lets Run leave its loop, the join waits for that, and the
    // descriptor is closed only when no thread polls it any more. A handler that loops has to
    // check Stopping, or the join would wait on it forever.
    ~TestServer() {
        stop_ = true;
        thread_.join();
        close(listen_);
    }

    std::string Url(const std::string& target) const {
        return "http://127.0.0.1:" + std::to_string(port_) + target;
    }
    bool Stopping() const { return stop_; }
    // Returns a copy made under the lock, because the server thread may append while the test is
    // still looking at the list.
    std::vector<Received> Requests() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Connections whose client hung up while the handler still held them.
    int HangUps() const { return hangUps_; }
    // Called by handlers on the server thread while the test thread reads HangUps, hence the
    // atomic counter.
    void CountHangUp() { ++hangUps_; }

private:
    // Accepts, reads, records and answers in turn. Because a request is recorded before its
    // handler runs, a test that has received an answer will find the request in Requests(). While
    // a handler holds one connection, later ones wait in the backlog unread.
    void Run() {
        while (!stop_) {
            // Waiting at most 10 ms at a time, where a bare accept would block, lets the loop
            // notice stop_ soon after the destructor sets it.
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            int fd = accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            timeval tv{0, 50000}; // a send the client does not take in time gives up, so stop is seen
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            Received r;
            if (ReadRequest(fd, r)) {
                {
                    // The lock is released before the handler starts. Silent can hold its
                    // connection for the whole test, and Requests() would block just as long if
                    // the lock were still held.
                    std::lock_guard lock(mutex_);
                    received_.push_back(r);
                }
                handler_(*this, fd, r);
            }
            close(fd);
        }
    }

    // Collects bytes until the head and the declared body are in. Gives false, and so no record
    // and no handler call, when the client hangs up early or the server stops before the head is
    // complete. If the stop comes after the head, the request still counts, with whatever part of
    // the body has arrived.
    bool ReadRequest(int fd, Received& r) {
        std::string data;
        std::size_t headEnd = std::string::npos;
        std::size_t length = 0;
        char buf[4096];
        while (!stop_) {
            // The 4 is the blank line's "\r\n\r\n". With headEnd at 100 and a content-length of 5,
            // the request is complete at 109 bytes. Testing before the poll matters when head and
            // body arrive in one read, since nothing more would come to wake it.
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + length) break;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            data.append(buf, static_cast<std::size_t>(n));
            // Parses the head once, on the read that completes it. The search covers all the data
            // so far, so a blank line split between two reads is found too.
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                std::string head = data.substr(0, headEnd);
                std::size_t lineEnd = head.find("\r\n");
                std::string first = head.substr(0, lineEnd);
                r.Method = first.substr(0, first.find(' '));
                // The target lies between the first and the last space. For "GET /a HTTP/1.1"
                // those are at 3 and 6, so 2 characters are taken from position 4: "/a".
                r.Target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
                r.Headers = lineEnd == std::string::npos ? "" : head.substr(lineEnd + 2);
                std::transform(r.Headers.begin(), r.Headers.end(), r.Headers.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                // Header names have no fixed case, so the search relies on the lower-casing above.
                // The name with its colon is 15 characters long, and stoul skips the space after
                // it and stops at the line's end. Without the header the length stays 0 and the
                // request ends with its head, as for a GET.
                if (auto at = r.Headers.find("content-length:"); at != std::string::npos)
                    length = std::stoul(r.Headers.substr(at + 15));
            }
        }
        if (headEnd == std::string::npos) return false;
        r.Body = data.substr(headEnd + 4, length);
        return true;
    }

    Handler handler_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> hangUps_{0};
    mutable std::mutex mutex_;
    std::vector<Received> received_;
    std::thread thread_;
};

// Carries on after short writes, which large bodies cause. It gives up quietly on an error or a
// send timeout, as happens when the client drops a body over its cap. MSG_NOSIGNAL turns a write
// to a closed connection into an error; the SIGPIPE it would otherwise raise ends the process by
// default.
void SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// Answers with a status and a body; without a declared length the end of the body is the connection's.
TestServer::Handler Answer(int status, std::string body, std::string extraHeaders = "",
                           bool declareLength = true) {
    // Captures by copy, because the handler runs on the server thread long after Answer and its
    // arguments are gone. It leaves closing the socket to Run, and that close is what ends a body
    // of undeclared length.
    return [=](TestServer&, int fd, const Received&) {
        std::string head =
            "HTTP/1.1 " + std::to_string(status) + " Whatever\r\nConnection: close\r\n" + extraHeaders;
        if (declareLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        SendAll(fd, head + "\r\n" + body);
    };
}

// Takes the request and never answers; holds the connection until the client hangs up or the test ends.
void Silent(TestServer& server, int fd, const Received&) {
    char buf[256];
    // Anything more the client sends is read and thrown away; an end of stream or an error counts
    // as the hang-up. The short poll keeps the loop responsive to Stopping.
    while (!server.Stopping()) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        if (recv(fd, buf, sizeof buf, 0) <= 0) {
            server.CountHangUp();
            return;
        }
    }
}

// Sends a body that never ends, until the client hangs up.
void Endless(TestServer& server, int fd, const Received&) {
    // With no Content-Length the client cannot tell from the head that the body is too large, so
    // it has to count bytes as they arrive.
    SendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n\r\n");
    const std::string block(4096, 'x');
    while (!server.Stopping()) {
        ssize_t n = send(fd, block.data(), block.size(), MSG_NOSIGNAL);
        // Run gives each connection a 50 ms send timeout, which shows up here as EAGAIN when the
        // client is slow to read. That means try again after checking Stopping; other errors mean
        // the client is gone.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            server.CountHangUp();
            return;
        }
    }
}

// Every result a callback was handed, in order.
struct Calls {
    // The callback from Into keeps a pointer to this object, so a Calls must stay alive and
    // unmoved for as long as its client can still call back.
    std::vector<HttpResult> Results;
    HttpCallback Into() {
        return [this](const HttpResult& r) { Results.push_back(r); };
    }
};

// Done stays false when the limit ran out first. Elapsed covers the whole run with its pauses,
// while SlowestPump is the longest single Pump call; the tests bound the latter to show that no
// pump waits on the network.
struct PumpRun {
    bool Done = false;
    Clock::duration Elapsed{};
    Clock::duration SlowestPump{};
};

// Pumps until `done` or the limit, with a short pause between pumps, timing each pump.
PumpRun PumpUntil(HttpClient& client, const std::function<bool()>& done, Clock::duration limit = 2s) {
    PumpRun run;
    const auto start = Clock::now();
    while (Clock::now() - start < limit) {
        const auto before = Clock::now();
        client.Pump();
        run.SlowestPump = std::max(run.SlowestPump, Clock::now() - before);
        // Asked after the pump, so a callback that ran in it is seen at once. With a positive
        // limit there is normally at least one pump even if the condition held beforehand.
        if (done()) {
            run.Done = true;
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    run.Elapsed = Clock::now() - start;
    return run;
}

// The condition is never true, so the whole span is used. Tests call this after a result has come
// in, to give an unwanted extra callback the chance to show up.
void PumpFor(HttpClient& client, Clock::duration span) {
    PumpUntil(
        client, [] { return false; }, span);
}

// Drops the fraction, so 299.9 ms becomes 299; the tests' bounds compare whole milliseconds.
long long Ms(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// A port on 127.0.0.1 that is bound but never listens, so connections to it are refused.
class RefusingPort {
public:
    // The zeroed address leaves the port at 0, so the kernel chooses. Keeping the socket bound
    // reserves that port, so no other program can start listening there while the object lives.
    RefusingPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~RefusingPort() { close(fd_); }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// ---------------------------------------------------------------------------------------------------------

TEST(HttpClientGet, DeliversStatusAndBodyWhateverTheStatus) {
    struct Case {
        int Status;
        std::string Body;
    };
    // An error status is still a successful transfer, so all four expect Ok. The last body has an
    // explicit length of 9 because it holds a zero byte: built from the bare literal, the string
    // would stop at "bin".
    const std::vector<Case> cases = {
        {200, "hello world"},
        {404, "no such page"},
        {500, ""},
        {201, std::string("bin\0ary\xff\x01", 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.Status));
        // A fresh server and client for each case keep the counts of requests and callbacks
        // independent of the case before.
        TestServer server(Answer(c.Status, c.Body));
        HttpClient client;
        Calls calls;
        const RequestId id = client.Get(server.Url("/scores/top?n=5"), calls.Into());
        EXPECT_NE(id, 0u);
        EXPECT_EQ(client.InFlight(), 1u);
        EXPECT_TRUE(calls.Results.empty()) << "the callback runs in a pump, not inside Get";

        ASSERT_TRUE(PumpUntil(client, [&] { return !calls.Results.empty(); }).Done);
        PumpFor(client, 20ms);
        ASSERT_EQ(calls.Results.size(), 1u) << "exactly one callback";
        const HttpResult& r = calls.Results[0];
        EXPECT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Body, c.Body);
        EXPECT_TRUE(r.Error.empty());
        EXPECT_EQ(client.InFlight(), 0u);
        EXPECT_FALSE(client.Cancel(id)) << "a finished request is no longer in flight";

        // Seen from the server's side, one entry also shows that the client did not send the
        // request twice.
        const auto got = server.Requests();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].Method, "GET");
        EXPECT_EQ(got[0].Target, "/scores/top?n=5");
        EXPECT_TRUE(got[0].Body.empty());
    }
}

TEST(HttpClientGet, RedirectArrivesAsItIs) {
    TestServer server(Answer(302, "moved", "Location: /elsewhere\r\n"));
    HttpClient client;
    Calls calls;
    client.Get(server.Url("/here"), calls.Into());
    ASSERT_TRUE(PumpUntil(client, [&] { return !calls.Results.empty(); }).Done);
    ASSERT_TRUE(calls.Results[0].Ok) << calls.Results[0].Error;
    EXPECT_EQ(calls.Results[0].Status, 302);
    EXPECT_EQ(calls.Results[0].Body, "moved");
    // The server answers any target with the same 302, so a client that followed the Location
    // header would show up as a second request, for /elsewhere.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Target, "/here");
}

TEST(HttpClientGet, OnlyHttpAndHttpsAreAccepted) {
    // A readable local file: a client that took file: URLs would hand its text back as a body.
    const auto path = std::filesystem::temp_directory_path() / ("longshot-http-" + std::to_string(getpid()));
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // any request is made. The process id in the name keeps parallel runs apart.
    std::ofstream(path) << "local secret";
    RefusingPort refusing;
    const std::vector<std::string> urls = {
        "file://" + path.string(),
        "ftp://127.0.0.1:" + std::to_string(refusing.Port()) + "/file",
        "not a url",
    };
    LogCapture log;
    HttpClient client;
    Calls calls;
    for (const auto& url : urls)
        client.Get(url, calls.Into());
    ASSERT_TRUE(PumpUntil(client, [&] { return calls.Results.size() == urls.size(); }).Done);
    // Removed only once all three results are in; earlier, the file URL could fail merely because
    // the file was missing.
    std::filesystem::remove(path);
    // Results are paired with urls by position, so the trace names the right URL as long as
    // failures are delivered in request order. The checks themselves are the same for all three.
    for (std::size_t i = 0; i < urls.size(); ++i) {
        SCOPED_TRACE(urls[i]);
        EXPECT_FALSE(calls.Results[i].Ok);
        EXPECT_FALSE(calls.Results[i].Error.empty());
        EXPECT_TRUE(calls.Results[i].Body.empty());
    }
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "file://"));
}

TEST(HttpClientPost, ServerReceivesExactlyTheEncodedForm) {
    struct Case {
        const char* What;
        FormFields Fields;
        std::string Encoded;
    };
    // In these cases a space becomes "+", so a real plus sign has to become %2B. Other reserved
    // characters and non-ASCII bytes become % and two upper-case hex digits for each byte: "ü" is
    // the UTF-8 bytes C3 BC, hence %C3%BC. Order and repeated keys survive, which a sorted map
    // with unique keys would not allow.
    const std::vector<Case> cases = {
        {"plain, in order", {{"zeta", "1"}, {"alpha", "2"}, {"mid", "3"}}, "zeta=1&alpha=2&mid=3"},
        {"reserved characters",
         {{"q", "a&b=c?d/e#f+g%h;i:j@k,l"}},
         "q=a%26b%3Dc%3Fd%2Fe%23f%2Bg%25h%3Bi%3Aj%40k%2Cl"},
        {"reserved in keys", {{"a b&c", "x"}, {"k=", "y"}}, "a+b%26c=x&k%3D=y"},
        {"spaces", {{"name", "John  Smith "}}, "name=John++Smith+"},
        {"unreserved kept", {{"v", "Az09-._~"}}, "v=Az09-._~"},
        {"UTF-8", {{"city", "Zürich"}, {"who", "狙撃"}}, "city=Z%C3%BCrich&who=%E7%8B%99%E6%92%83"},
        {"empty values", {{"a", ""}, {"b", ""}, {"c", "3"}}, "a=&b=&c=3"},
        {"repeated keys", {{"k", "1"}, {"k", "2"}}, "k=1&k=2"},
        {"no fields", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Checks the encoder by itself first, so a wrong string can be told apart from a body that
        // was altered on its way to the server.
        EXPECT_EQ(HttpClient::EncodeForm(c.Fields), c.Encoded);

        TestServer server(Answer(200, "thanks"));
        HttpClient client;
        Calls calls;
        client.PostForm(server.Url("/submit"), c.Fields, calls.Into());
        ASSERT_TRUE(PumpUntil(client, [&] { return !calls.Results.empty(); }).Done);
        ASSERT_TRUE(calls.Results[0].Ok) << calls.Results[0].Error;
        EXPECT_EQ(calls.Results[0].Status, 200);
        EXPECT_EQ(calls.Results[0].Body, "thanks");

        const auto got = server.Requests();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].Method, "POST");
        EXPECT_EQ(got[0].Target, "/submit");
        EXPECT_EQ(got[0].Body, c.Encoded);
        EXPECT_NE(got[0].Headers.find("content-type: application/x-www-form-urlencoded"), std::string::npos)
            << got[0].Headers;
        // The length counts encoded bytes: "zeta=1&alpha=2&mid=3" gives 20. A form with no fields
        // must still declare a length of 0.
        EXPECT_NE(got[0].Headers.find("content-length: " + std::to_string(c.Encoded.size())),
                  std::string::npos)
            << got[0].Headers;
    }
}

TEST(HttpClientFailure, RefusedConnectionIsATransportFailure) {
    RefusingPort refusing;
    LogCapture log;
    HttpClient client;
    Calls calls;
    client.Get("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/", calls.Into());
    const PumpRun run = PumpUntil(client, [&] { return !calls.Results.empty(); });
    ASSERT_TRUE(run.Done);
    PumpFor(client, 10ms);
    ASSERT_EQ(calls.Results.size(), 1u);
    const HttpResult& r = calls.Results[0];
    EXPECT_FALSE(r.Ok);
    // No response line ever arrived, so there is no status to report, and 0 stands for that.
    EXPECT_EQ(r.Status, 0);
    // Leaving out the first letter lets the check match both "Connect" and "connect".
    EXPECT_NE(r.Error.find("onnect"), std::string::npos) << r.Error; // the transport's own words
    EXPECT_EQ(client.InFlight(), 0u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, std::to_string(refusing.Port())));
}

TEST(HttpClientFailure, SilentServerTimesOutWithoutHoldingAnyPump) {
    TestServer server(Silent);
    LogCapture log;
    HttpLimits limits;
    limits.Connect = 300ms;
    // The server does accept the connection, so it is this limit on the whole request that ends
    // the wait, not the one on connecting.
    limits.Total = 300ms;
    HttpClient client(limits);
    Calls calls;
    client.Get(server.Url("/wait"), calls.Into());
    const PumpRun run = PumpUntil(client, [&] { return !calls.Results.empty(); });
    ASSERT_TRUE(run.Done) << "no answer after " << Ms(run.Elapsed) << " ms";
    // A client that blocked until the limit would show one pump of about 300 ms, far above this
    // bound.
    EXPECT_LT(Ms(run.SlowestPump), 50) << "a pump waited on the network";
    // The 50 ms below the limit are slack for timer rounding. A request that failed for some other
    // reason would normally end much sooner.
    EXPECT_GE(Ms(run.Elapsed), 250) << "ended before the total limit: " << calls.Results[0].Error;
    EXPECT_LT(Ms(run.Elapsed), 2000);
    EXPECT_FALSE(calls.Results[0].Ok);
    EXPECT_NE(calls.Results[0].Error.find("timed out"), std::string::npos) << calls.Results[0].Error;
    EXPECT_EQ(server.Requests().size(), 1u) << "the request reached the server before the limit";
}

TEST(HttpClientBody, DefaultLimits) {
    // The same three values are checked on a bare HttpLimits and on a client built without
    // arguments, so the two cannot drift apart. 1 << 20 is 1048576 bytes.
    const HttpLimits defaults;
    EXPECT_EQ(defaults.MaxBody, std::size_t{1} << 20);
    EXPECT_EQ(defaults.Connect, 10000ms);
    EXPECT_EQ(defaults.Total, 30000ms);
    HttpClient client;
    EXPECT_EQ(client.Limits().MaxBody, std::size_t{1} << 20);
    EXPECT_EQ(client.Limits().Connect, 10000ms);
    EXPECT_EQ(client.Limits().Total, 30000ms);
}

TEST(HttpClientBody, BodiesOverTheCapFail) {
    constexpr std::size_t Cap = 64 * 1024;
    constexpr std::size_t Mib = std::size_t{1} << 20;
    struct Case {
        const char* What;
        TestServer::Handler Handler;
        std::size_t MaxBody; // 0: the default limits
        bool Ok;
        std::size_t Size;
    };
    // Pairs of sizes around the limit pin it as inclusive: 65536 bytes pass and 65537 fail.
    // Declared and undeclared lengths are both tried, because the first can be refused from the
    // head while the second has to be counted. The expected size of 0 on failure means that the
    // part already received is not handed over.
    const std::vector<Case> cases = {
        {"exactly the cap", Answer(200, std::string(Cap, 'a')), Cap, true, Cap},
        {"one over, length declared", Answer(200, std::string(Cap + 1, 'b')), Cap, false, 0},
        {"one over, length undeclared", Answer(200, std::string(Cap + 1, 'c'), "", false), Cap, false, 0},
        {"one over on an error status", Answer(500, std::string(Cap + 1, 'd'), "", false), Cap, false, 0},
        {"endless", Endless, Cap, false, 0},
        {"default cap, exactly 1 MiB", Answer(200, std::string(Mib, 'e'), "", false), 0, true, Mib},
        {"default cap, 1 MiB and a byte", Answer(200, std::string(Mib + 1, 'f'), "", false), 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TestServer server(c.Handler);
        HttpLimits limits;
        if (c.MaxBody) limits.MaxBody = c.MaxBody;
        LogCapture log;
        HttpClient client(limits);
        Calls calls;
        client.Get(server.Url("/big"), calls.Into());
        const PumpRun run = PumpUntil(client, [&] { return !calls.Results.empty(); });
        ASSERT_TRUE(run.Done);
        EXPECT_LT(Ms(run.SlowestPump), 50);
        const HttpResult& r = calls.Results[0];
        EXPECT_EQ(r.Ok, c.Ok) << r.Error;
        EXPECT_EQ(r.Body.size(), c.Size);
        if (c.Ok) {
            EXPECT_EQ(r.Status, 200);
        } else {
            // The limits object still holds the default when the case gave 0, so the expected
            // number is 65536 or 1048576 as the case requires.
            EXPECT_NE(r.Error.find("larger than the cap of " + std::to_string(limits.MaxBody)),
                      std::string::npos)
                << r.Error;
        }
    }
}

TEST(HttpClientCancel, CancelledRequestNeverCallsBack) {
    TestServer server(Answer(200, "ok"));
    HttpClient client;
    Calls kept, dropped;
    const RequestId a = client.Get(server.Url("/a"), dropped.Into());
    const RequestId b = client.Get(server.Url("/b"), kept.Into());
    EXPECT_NE(a, b);
    client.Pump(); // under way
    EXPECT_EQ(client.InFlight(), 2u);
    EXPECT_TRUE(client.Cancel(a));
    EXPECT_FALSE(client.Cancel(a)) << "cancelled already";
    EXPECT_FALSE(client.Cancel(b + 100)) << "never started";
    EXPECT_EQ(client.InFlight(), 1u);
    ASSERT_TRUE(PumpUntil(client, [&] { return !kept.Results.empty(); }).Done);
    // Pumping on gives an answer to the cancelled request time to arrive, so that the empty list
    // below means something.
    PumpFor(client, 30ms);
    EXPECT_TRUE(dropped.Results.empty());
    ASSERT_EQ(kept.Results.size(), 1u);
    EXPECT_EQ(kept.Results[0].Body, "ok");
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST(HttpClientCancel, CallbackCancelsOtherRequests) {
    // Refused schemes fail in the first pump, so both finish together and the second waits for its
    // callback when the first one's runs; the silent server's request is still going.
    TestServer silent(Silent);
    LogCapture log;
    HttpClient client;
    Calls later, hanging;
    // The first callback captures these by reference and reads them inside a pump, by which time
    // both have been assigned. That works because Get never calls back before it returns.
    RequestId second = 0, third = 0;
    bool cancelledSecond = false, cancelledThird = false;
    std::size_t inFlightInside = 0;
    client.Get("ftp://127.0.0.1:1/a", [&](const HttpResult& r) {
        EXPECT_FALSE(r.Ok);
        // Two are expected here: the request whose callback is running has already left the count,
        // while the one waiting for its callback and the one at the silent server are still in it.
        inFlightInside = client.InFlight();
        cancelledSecond = client.Cancel(second);
        cancelledThird = client.Cancel(third);
    });
    second = client.Get("ftp://127.0.0.1:1/b", later.Into());
    third = client.Get(silent.Url("/never"), hanging.Into());
    // The second half of the condition ends the loop once the first callback has run even if its
    // Cancel failed, so the checks below report that and not a timeout.
    ASSERT_TRUE(PumpUntil(client, [&] { return cancelledSecond || client.InFlight() < 3; }).Done);
    EXPECT_EQ(inFlightInside, 2u);
    EXPECT_TRUE(cancelledSecond);
    EXPECT_TRUE(cancelledThird);
    EXPECT_EQ(client.InFlight(), 0u);
    PumpFor(client, 30ms);
    EXPECT_TRUE(later.Results.empty());
    EXPECT_TRUE(hanging.Results.empty());
}

TEST(HttpClientCallback, CallbackStartsAnotherRequest) {
    // Puts the target into the body, so the recorded order shows which request each answer belongs
    // to.
    TestServer server([](TestServer& self, int fd, const Received& r) {
        Answer(200, "answer to " + r.Target)(self, fd, r);
    });
    HttpClient client;
    std::vector<std::string> order;
    std::size_t inFlightInside = 0;
    client.Get(server.Url("/first"), [&](const HttpResult& first) {
        order.push_back(first.Body);
        // The inner callback outlives the outer one, so it may refer to the test's own variables,
        // such as order, but not to anything local to the outer callback.
        client.Get(server.Url("/second"), [&](const HttpResult& second) { order.push_back(second.Body); });
        inFlightInside = client.InFlight();
        client.Pump(); // from inside a callback: nothing happens
        order.push_back("first callback done");
    });
    ASSERT_TRUE(PumpUntil(client, [&] { return order.size() >= 3; }).Done);
    PumpFor(client, 20ms);
    EXPECT_EQ(inFlightInside, 1u);
    // The second answer must come after the first callback's last line, although that callback
    // pumped the client itself.
    const std::vector<std::string> expected = {"answer to /first", "first callback done",
                                               "answer to /second"};
    EXPECT_EQ(order, expected);
    const auto got = server.Requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Target, "/first");
    EXPECT_EQ(got[1].Target, "/second");
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST(HttpClientLifetime, DestructorDropsRequestsWithoutCallbacks) {
    TestServer silent(Silent);
    // Declared outside the block so that it outlives the client: a callback made during
    // destruction would land in a live object and be seen below.
    Calls calls;
    {
        HttpClient client;
        client.Get(silent.Url("/one"), calls.Into());
        client.PostForm(silent.Url("/two"), {{"a", "b"}}, calls.Into());
        // Waits for one request and not two, because the server handles a single connection at a
        // time and Silent holds on to the first.
        ASSERT_TRUE(PumpUntil(client, [&] { return !silent.Requests().empty(); }).Done);
        EXPECT_EQ(client.InFlight(), 2u);
    }
    EXPECT_TRUE(calls.Results.empty());
    // The connection the server held is closed by the client going away (the second request's
    // connection may have reached the server too, and closes as well).
    const auto start = Clock::now();
    // The server thread notices the closed connection in its own polling loop, a little after the
    // destructor has returned, so the count may still be 0 at first.
    while (silent.HangUps() == 0 && Clock::now() - start < 1s)
        std::this_thread::sleep_for(1ms);
    EXPECT_GE(silent.HangUps(), 1);
}

TEST(HttpClientEngine, FrameStepPumpsTheClient) {
    TestServer server(Answer(200, "from the frame loop"));
    Engine engine;
    HttpClient* client = engine.AddSystem<HttpClient>();
    EXPECT_EQ(engine.GetSystem<HttpClient>(), client);
    Calls calls;
    client->Get(server.Url("/frame"), calls.Into());
    const auto start = Clock::now();
    int steps = 0;
    // The test never calls Pump itself, so the answer can arrive only through Step. The 1/60 s is
    // the frame time the engine is told; the 2 s limit is measured on the real clock.
    while (calls.Results.empty() && Clock::now() - start < 2s) {
        engine.Step(1.0 / 60.0);
        ++steps;
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(calls.Results.size(), 1u);
    EXPECT_GT(steps, 0);
    EXPECT_TRUE(calls.Results[0].Ok) << calls.Results[0].Error;
    EXPECT_EQ(calls.Results[0].Body, "from the frame loop");
}

} // namespace
} // namespace engine::net

namespace engine::net {
namespace {

// The transport is opened from a library at run time; one that cannot be found is injected by name.
// Requests made before and after the failure come back failed, as with no network, each exactly once,
// and the client never becomes ready.
TEST(HttpClientTransport, AMissingTransportLibraryFailsEveryRequestAsAnUnreachableNetworkWould) {
    LogCapture log;
    HttpClient client({}, "libcurl-that-is-not-installed.so.4");
    Calls calls;
    client.Get("http://127.0.0.1:9/before", calls.Into());
    client.PostForm("http://127.0.0.1:9/form", {{"a", "b"}}, calls.Into());
    const RequestId cancelled = client.Get("http://127.0.0.1:9/cancelled", calls.Into());
    // Nothing has been pumped yet, so requests that still wait for the transport count as in
    // flight.
    EXPECT_EQ(client.InFlight(), 3u);
    EXPECT_TRUE(client.Cancel(cancelled)) << "a request waiting for the transport can be cancelled";
    EXPECT_FALSE(client.Cancel(cancelled));
    // Two results are due, since the third request was cancelled. The extra pumping that follows
    // would reveal a late callback for it or a repeated one.
    ASSERT_TRUE(PumpUntil(client, [&] { return calls.Results.size() >= 2; }).Done);
    PumpFor(client, 20ms);
    ASSERT_EQ(calls.Results.size(), 2u);
    for (const HttpResult& r : calls.Results) {
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Status, 0);
        EXPECT_FALSE(r.Error.empty());
    }
    EXPECT_FALSE(client.TransportReady());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "libcurl-that-is-not-installed.so.4"));

    client.Get("http://127.0.0.1:9/after", calls.Into());
    EXPECT_EQ(calls.Results.size(), 2u) << "never called back inside the call";
    // A single pump has to be enough: the failed opening is remembered, so the new request fails
    // without another attempt to wait for.
    client.Pump();
    ASSERT_EQ(calls.Results.size(), 3u) << "fails at the next pump, without waiting";
    EXPECT_FALSE(calls.Results[2].Ok);
    EXPECT_EQ(client.InFlight(), 0u);
}

// The frame loop leaves the transport alone in the first frame step, so that its opening never
// delays the first frame; a request made then starts in a later step and succeeds.
TEST(HttpClientTransport, TheFirstFrameStepDoesNotPumpAndALaterOneCarriesTheRequest) {
    TestServer server(Answer(200, "later"));
    {
        // The library opened already (by another client), so that only the frame rule holds it back.
        HttpClient opener;
        ASSERT_TRUE(PumpUntil(opener, [&] { return opener.TransportReady(); }).Done);
    }
    Engine engine;
    auto* client = engine.AddSystem<HttpClient>();
    Calls calls;
    client->Get(server.Url("/first"), calls.Into());
    engine.Step(1.0 / 60.0);
    // Readiness belongs to each client: opener reached it, but this one has not pumped yet and
    // must still say no.
    EXPECT_FALSE(client->TransportReady()) << "the first step pumped the client";
    EXPECT_EQ(client->InFlight(), 1u);
    const auto start = Clock::now();
    while (calls.Results.empty() && Clock::now() - start < 2s) {
        engine.Step(1.0 / 60.0);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(calls.Results.size(), 1u);
    EXPECT_TRUE(calls.Results[0].Ok) << calls.Results[0].Error;
    EXPECT_EQ(calls.Results[0].Body, "later");
    EXPECT_TRUE(client->TransportReady());
}

// A client that ends while its transport is still being opened (a script that quits in its first
// frames) waits for the opening to end: the process would otherwise exit, and run the TLS library's
// exit handlers, beside a worker still setting that library up.
TEST(HttpClientTransport, AClientThatEndsWhileItsTransportOpensWaitsForTheOpening) {
    std::atomic<bool> opening{false}, released{false};
    // The gate reports that the opening has begun and then holds it there until released, which
    // makes a normally brief moment long enough to test.
    HttpClient::SetOpeningGateForTests([&] {
        opening = true;
        while (!released)
            std::this_thread::yield();
    });
    // A library name of its own, so that this opening is not one another test finished already.
    auto client = std::make_unique<HttpClient>(HttpLimits{}, "libcurl-that-is-not-installed-either.so.4");
    // Must return while the gate holds the opening. If this pump waited for it, the test would
    // hang here, as the thread that releases the gate has not been started yet.
    client->Pump();
    // Without this wait the client might be destroyed before the opening had begun, and the test
    // would prove nothing.
    while (!opening)
        std::this_thread::yield();
    std::atomic<bool> ended{false};
    // The release has to come from another thread because reset() below blocks this one. If the
    // destructor did not wait, the 50 ms would normally be ample for it to return and set ended,
    // and the check would catch that.
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(ended) << "the client ended while its transport was still opening";
        released = true;
    });
    client.reset();
    ended = true;
    releaser.join();
    // The gate refers to this test's local flags, so it has to be taken out before they go out of
    // scope; a later opening would otherwise touch dead variables.
    HttpClient::SetOpeningGateForTests(nullptr);
}

} // namespace
} // namespace engine::net
