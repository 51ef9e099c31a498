// The engine's HTTP client: GET and form POST requests that run in the background of the frame loop.
// Each frame step pumps the transfers once, right after input, without ever waiting on the network; a
// finished request's callback runs on the main thread inside that pump, exactly once, unless the request
// was cancelled first.
//
// Every request is bounded: a connect timeout, a total timeout and a cap on the response body. Only http
// and https URLs are accepted, redirects are never followed (a 3xx arrives as it is), and proxies named
// by the environment (http_proxy and the like) are ignored: requests always go straight to the host.
//
// The transport (libcurl and the many libraries it brings) is not linked: it is opened on a worker
// thread at the first pump, which the frame loop makes after the first frame, so that nothing of it
// delays the start. Requests made before it is open wait for it. A transport that cannot be opened
// fails every request the way an unreachable network does (Ok false, with the reason in Error).
#pragma once

#include "engine/core/Engine.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine::net {

// What a request came to. Ok false: the transfer itself failed (no connection, DNS, socket, timeout, a
// body over the cap, a refused URL), and Error says why. Ok true: the server answered; Status is the
// HTTP status and Body its body, whatever the status.
struct HttpResult {
    bool Ok = false;
    long Status = 0;
    std::string Body;
    std::string Error;
};

// A zero timeout means no limit of that kind.
struct HttpLimits {
    std::chrono::milliseconds Connect{10000}, Total{30000};
    std::size_t MaxBody = 1 << 20; // bytes; a longer body fails the request
};

using FormFields = std::vector<std::pair<std::string, std::string>>;
using HttpCallback = std::function<void(const HttpResult&)>;
using RequestId = std::uint64_t; // 0 is never a request

class HttpClient final : public EngineSystem {
public:
    // The shared library the transport is opened from.
    static constexpr const char* DefaultTransport = "libcurl.so.4";

    // `transport` names the library to open (another name only to test a missing one).
    explicit HttpClient(HttpLimits limits = {}, std::string transport = DefaultTransport);
    // Drops every request still going; no callback runs. Waits for the transport's opening if it is under
    // way, so that the client's end (at quit) never leaves the library setting itself up while the
    // process exits.
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const HttpLimits& Limits() const { return limits_; }

    // Both start a request and return its id; the callback runs in a later Pump, never inside the call.
    RequestId Get(const std::string& url, HttpCallback callback);
    // Sends the fields, in order, URL-encoded as an application/x-www-form-urlencoded body.
    RequestId PostForm(const std::string& url, const FormFields& fields, HttpCallback callback);
    // Drops a request so that its callback never runs. False when the id is not in flight (unknown,
    // finished and called back, or cancelled already).
    bool Cancel(RequestId id);
    // Requests whose callback has not run yet and that were not cancelled.
    std::size_t InFlight() const;

    // Moves every transfer along as far as it can go without waiting, then runs the callbacks of those
    // that finished. Callbacks may start requests (they begin moving at the next pump) and cancel any
    // request. A pump called from inside a callback does nothing. The first pump starts opening the
    // transport; requests start moving at the first pump after it is open.
    void Pump();
    // Pumps in every frame step but the first, which the transport's opening is kept away from.
    void AfterInput(Engine& engine) override;
    // True once the transport is open and usable; false while it is being opened or when it failed.
    bool TransportReady() const;

    // key=value pairs joined by '&'. Letters, digits and "-._~" are kept, a space becomes '+', every
    // other byte (UTF-8 text byte by byte) becomes %XX.
    static std::string EncodeForm(const FormFields& fields);

    // Tests only: runs on the opening worker before the library is opened (to hold an opening under way).
    static void SetOpeningGateForTests(std::function<void()> gate) { openingGate_ = std::move(gate); }

private:
    struct Transfer;
    struct Transport;
    // A request made before the transport was open.
    struct Waiting {
        RequestId Id;
        std::string Method;
        std::string Url;
        bool HasBody;
        std::string Body;
        HttpCallback Callback;
    };
    struct Finished {
        RequestId Id;
        HttpCallback Callback;
        HttpResult Result;
    };

    RequestId Start(const char* method, const std::string& url, const std::string* body,
                    HttpCallback callback);
    void Begin(RequestId id, const std::string& method, const std::string& url, const std::string* body,
               HttpCallback callback);
    void Fail(RequestId id, HttpCallback callback, std::string error);
    void Release(Transfer& transfer);
    // Once the transport's opening has ended: makes the multi handle and starts the waiting requests,
    // or fails them when it could not be opened.
    void TakeTransport();

    HttpLimits limits_;
    std::shared_ptr<Transport> transport_; // shared by every client that names the same library
    bool transportTaken_ = false;          // TakeTransport has run
    void* multi_ = nullptr;                // the transport's multi handle
    std::deque<Waiting> waiting_;
    RequestId nextId_ = 1;
    std::map<RequestId, std::unique_ptr<Transfer>> transfers_;
    std::deque<Finished> finished_; // done, callback not run yet
    bool pumping_ = false;
    static inline std::function<void()> openingGate_;
};

} // namespace engine::net
