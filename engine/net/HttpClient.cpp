/*
 * Runs HTTP requests through libcurl, which is opened at run time rather than linked, without
 * making the caller wait. A request sits in waiting_ until the library is ready, in transfers_
 * while curl works on it, and in finished_ until its callback runs. Pump drives all of this: it
 * starts the opening, takes the transport over once the worker reports an outcome, lets curl
 * progress, then calls the callbacks. Only the opening runs on the worker thread; its result
 * crosses over through one atomic state. A failed opening leaves multi_ null, and requests then
 * fail through the same queue.
 */
#include "engine/net/HttpClient.h"

#include "engine/core/Log.h"

#include <atomic>
#include <curl/curl.h>
#include <dlfcn.h>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace engine::net {

namespace {

std::string BodyCapText(std::size_t cap) {
    return "response body larger than the cap of " + std::to_string(cap) + " bytes";
}

} // namespace

// The transport library, opened once per process and name on a worker, with the entry points used
// here. Its global set-up (which reads the TLS configuration) runs on the worker too.
struct HttpClient::Transport {
    // Moves forward only, ending at Ready or Failed, so a failed opening is not tried again in
    // this process.
    enum State { NotStarted, Opening, Ready, Failed };

    std::string Library;
    // Stored with release after Error and the entry points are written. Whoever loads Ready or
    // Failed with acquire may therefore read those without taking Mutex.
    std::atomic<int> Now{NotStarted};
    std::string Error; // why it failed; written before Now becomes Failed
    std::mutex Mutex;  // for the start of the opening
    std::thread Worker;

    // Null until Open fills them in; call them only once Now is Ready.
    CURLcode (*global_init)(long) = nullptr;
    CURLM* (*multi_init)() = nullptr;
    CURLMcode (*multi_cleanup)(CURLM*) = nullptr;
    CURLMcode (*multi_add_handle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multi_perform)(CURLM*, int*) = nullptr;
    CURLMsg* (*multi_info_read)(CURLM*, int*) = nullptr;
    CURL* (*easy_init)() = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;

    // Destroying a std::thread that is still joinable terminates the process, so the worker is
    // joined first.
    ~Transport() { FinishOpening(); }

    // Waits for an opening under way. A process must not exit while the library sets itself up on the
    // worker: its exit handlers (the TLS library's clean-up) would run beside that set-up and crash it.
    void FinishOpening() {
        std::lock_guard lock(Mutex);
        if (Worker.joinable()) Worker.join();
    }

    // Starts the opening on a worker unless it has started already; returns at once.
    void StartOpening() {
        std::lock_guard lock(Mutex);
        // Checked under the lock, so clients sharing this transport start one worker between them,
        // and Pump can call this repeatedly.
        if (Now.load() != NotStarted) return;
        Now = Opening;
        Worker = std::thread([this] { Now.store(Open() ? Ready : Failed, std::memory_order_release); });
    }

    // Clients that give the same name share one Transport. The static map keeps a reference, so it
    // outlives the clients and a later one finds the library already open.
    static std::shared_ptr<Transport> Named(const std::string& library) {
        static std::mutex mutex;
        static std::unordered_map<std::string, std::shared_ptr<Transport>> opened;
        std::lock_guard lock(mutex);
        std::shared_ptr<Transport>& t = opened[library];
        if (!t) {
            t = std::make_shared<Transport>();
            t->Library = library;
        }
        return t;
    }

private:
    // Runs on the worker. Its return value becomes the published state, so Error and the entry
    // points must be complete before it returns.
    bool Open() {
        if (HttpClient::openingGate_) HttpClient::openingGate_();
        // Local: its symbols serve only the lookups made here, not the rest of the process.
        void* handle = dlopen(Library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            Error = "cannot open " + Library + (why ? std::string(": ") + why : std::string());
            return false;
        }
        bool all = true;
        auto find = [&](auto& entry, const char* name) {
            void* symbol = dlsym(handle, name);
            // Keeps looking after a miss; one check after the last lookup covers the whole set.
            all = all && symbol;
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(symbol);
        };
        find(global_init, "curl_global_init");
        find(multi_init, "curl_multi_init");
        find(multi_cleanup, "curl_multi_cleanup");
        find(multi_add_handle, "curl_multi_add_handle");
        find(multi_remove_handle, "curl_multi_remove_handle");
        find(multi_perform, "curl_multi_perform");
        find(multi_info_read, "curl_multi_info_read");
        find(easy_init, "curl_easy_init");
        find(easy_cleanup, "curl_easy_cleanup");
        find(easy_setopt, "curl_easy_setopt");
        find(easy_getinfo, "curl_easy_getinfo");
        find(easy_strerror, "curl_easy_strerror");
        find(slist_append, "curl_slist_append");
        find(slist_free_all, "curl_slist_free_all");
        if (!all) {
            Error = Library + " lacks an entry point the client needs";
            return false;
        }
        // curl needs its global set-up before other calls, and Ready is published only after it
        // succeeds.
        if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            Error = "the transport could not be initialised";
            return false;
        }
        return true;
    }
};

// One request handed to curl. curl holds raw pointers to this object and its ErrorText, so it
// lives on the heap and must not move or die before Easy is cleaned up.
struct HttpClient::Transfer {
    RequestId Id = 0;
    std::string Method;
    std::string Url;
    HttpCallback Callback;
    CURL* Easy = nullptr;
    curl_slist* Headers = nullptr;
    std::string Body;
    std::size_t MaxBody = 0;
    bool TooLarge = false;
    // Stays empty when curl has no detail to give; Pump then uses the general text for the error
    // code.
    char ErrorText[CURL_ERROR_SIZE] = {};

    static size_t Write(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t n = size * count;
        // Body never grows past MaxBody, so the subtraction cannot wrap, whereas adding n to the
        // size might. With a cap of 10 and 7 bytes stored, a chunk of 3 fits and one of 4 is
        // refused.
        if (n > t->MaxBody - t->Body.size()) {
            t->TooLarge = true;
            return 0; // anything but n ends the transfer with a write error
        }
        t->Body.append(data, n);
        return n;
    }
};

// Only looks up the shared transport; the opening waits for the first Pump.
HttpClient::HttpClient(HttpLimits limits, std::string transport)
    : limits_(limits), transport_(Transport::Named(transport)) {}

// Requests still held are dropped without their callbacks being called. Transfers are released
// before the multi handle because curl wants easy handles removed from it first.
HttpClient::~HttpClient() {
    transport_->FinishOpening();
    for (auto& [id, transfer] : transfers_)
        Release(*transfer);
    transfers_.clear();
    finished_.clear();
    waiting_.clear();
    if (multi_) transport_->multi_cleanup(static_cast<CURLM*>(multi_));
}

// False while the opening is under way and also after it has failed.
bool HttpClient::TransportReady() const {
    return transportTaken_ && multi_;
}

// Called by Pump once, when the opening has ended either way. From then on Start passes requests
// straight to Begin instead of queuing them.
void HttpClient::TakeTransport() {
    const Transport& c = *transport_;
    transportTaken_ = true;
    std::string error;
    if (c.Now.load(std::memory_order_acquire) == Transport::Ready) {
        multi_ = c.multi_init();
        if (!multi_) error = "no transfer handle could be made";
    } else {
        error = c.Error;
    }
    if (!error.empty()) Log::Warning("HttpClient", "http: " + error + "; every request will fail");
    // In the order they were asked for; each starts, or fails as it would have at once.
    std::deque<Waiting> waiting = std::move(waiting_);
    waiting_.clear();
    for (Waiting& w : waiting)
        Begin(w.Id, w.Method, w.Url, w.HasBody ? &w.Body : nullptr, std::move(w.Callback));
}

// The order matters: the easy handle leaves the multi handle before it is cleaned up, and the
// header list is freed last because the easy handle refers to it. Nulling the pointers makes a
// second call harmless.
void HttpClient::Release(Transfer& t) {
    const Transport& c = *transport_;
    if (t.Easy) {
        if (multi_) c.multi_remove_handle(static_cast<CURLM*>(multi_), t.Easy);
        c.easy_cleanup(t.Easy);
        t.Easy = nullptr;
    }
    if (t.Headers) {
        c.slist_free_all(t.Headers);
        t.Headers = nullptr;
    }
}

RequestId HttpClient::Get(const std::string& url, HttpCallback callback) {
    return Start("GET", url, nullptr, std::move(callback));
}

RequestId HttpClient::PostForm(const std::string& url, const FormFields& fields, HttpCallback callback) {
    const std::string body = EncodeForm(fields);
    return Start("POST", url, &body, std::move(callback));
}

// Queues the failure instead of calling back, so a callback runs from Pump and never inside Get or
// PostForm.
void HttpClient::Fail(RequestId id, HttpCallback callback, std::string error) {
    HttpResult r;
    r.Error = std::move(error);
    finished_.push_back({id, std::move(callback), std::move(r)});
}

RequestId HttpClient::Start(const char* method, const std::string& url, const std::string* body,
                            HttpCallback callback) {
    const RequestId id = nextId_++;
    // The body is copied because the caller's string may be gone by the time the request begins.
    // HasBody keeps an empty POST body distinct from a GET, which has none.
    if (!transportTaken_) {
        waiting_.push_back(
            {id, method, url, body != nullptr, body ? *body : std::string(), std::move(callback)});
        return id;
    }
    Begin(id, method, url, body, std::move(callback));
    return id;
}

// On return the id is either in transfers_ or, after a failure, in finished_, so each request gets
// an outcome unless it is cancelled or the client is destroyed.
void HttpClient::Begin(RequestId id, const std::string& method, const std::string& url,
                       const std::string* body, HttpCallback callback) {
    if (!multi_) {
        Fail(id, std::move(callback), "the HTTP transport is unavailable");
        return;
    }
    const Transport& c = *transport_;
    auto t = std::make_unique<Transfer>();
    t->Id = id;
    t->Method = method;
    t->Url = url;
    t->Callback = std::move(callback);
    t->MaxBody = limits_.MaxBody;
    t->Easy = c.easy_init();
    if (!t->Easy) {
        Fail(id, std::move(t->Callback), "no transfer handle could be made");
        return;
    }

    CURL* e = t->Easy;
    // ok gathers the settings the request must not go out without: the address, the allowed
    // schemes, and the headers and body of a POST. Results of the other options are ignored.
    bool ok = c.easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK;
    // Lets Pump find the Transfer again from the easy handle curl reports as done.
    c.easy_setopt(e, CURLOPT_PRIVATE, t.get());
    c.easy_setopt(e, CURLOPT_ERRORBUFFER, t->ErrorText);
    c.easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::Write);
    c.easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    // Keeps curl from using signals for timeouts, which is unsuitable in a process with several
    // threads.
    c.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    ok = ok && c.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && c.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // A redirect is not followed; the caller receives the 3xx status as the result.
    c.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    c.easy_setopt(e, CURLOPT_PROXY, ""); // an empty proxy: none, whatever the environment says
    c.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.Connect.count()));
    c.easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.Total.count()));
    // A declared length over the cap fails before the body comes; an undeclared one is cut in Write.
    if (limits_.MaxBody > 0) // zero would mean no limit to the transport
        c.easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.MaxBody));
    c.easy_setopt(e, CURLOPT_USERAGENT, "Longshot");
    if (body) {
        t->Headers = c.slist_append(t->Headers, "Content-Type: application/x-www-form-urlencoded");
        // An empty value removes the header. curl might otherwise send "Expect: 100-continue" with
        // a larger body and pause for the server's answer.
        if (t->Headers) t->Headers = c.slist_append(t->Headers, "Expect:");
        ok = ok && t->Headers;
        c.easy_setopt(e, CURLOPT_HTTPHEADER, t->Headers);
        // Must precede COPYPOSTFIELDS, which copies this many bytes at once; without a size curl
        // would stop at the first zero byte. The copy also lets the caller's body go after this
        // call.
        c.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        ok = ok && c.easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body->c_str()) == CURLE_OK;
    } else {
        c.easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    if (!ok) {
        Release(*t);
        Fail(id, std::move(t->Callback), "the request could not be set up");
        return;
    }
    if (c.multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
        Release(*t);
        Fail(id, std::move(t->Callback), "the request could not be started");
        return;
    }
    // Moving the unique_ptr leaves the Transfer at the same address, so the pointers given to curl
    // stay valid.
    transfers_.emplace(id, std::move(t));
}

// Searches the three places a request can be in; its callback will not run. Returns false for an
// unknown id and for one whose callback has started, since Pump takes it off the queue first.
bool HttpClient::Cancel(RequestId id) {
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
        if (it->Id == id) {
            waiting_.erase(it);
            return true;
        }
    if (auto it = transfers_.find(id); it != transfers_.end()) {
        Release(*it->second);
        transfers_.erase(it);
        return true;
    }
    for (auto it = finished_.begin(); it != finished_.end(); ++it)
        if (it->Id == id) {
            finished_.erase(it);
            return true;
        }
    return false;
}

// Counts finished requests too, until their callbacks are about to run.
std::size_t HttpClient::InFlight() const {
    return waiting_.size() + transfers_.size() + finished_.size();
}

void HttpClient::AfterInput(Engine& engine) {
    // Pump also starts the library's opening, so these first frames do not trigger it from here.
    if (engine.Time().Frame <= 1) return;
    Pump();
}

void HttpClient::Pump() {
    // A callback that calls Pump returns here instead of running further callbacks inside itself.
    if (pumping_) return;
    pumping_ = true;

    if (!transportTaken_) {
        transport_->StartOpening();
        const int now = transport_->Now.load(std::memory_order_acquire);
        if (now == Transport::Ready || now == Transport::Failed) TakeTransport();
    }
    const Transport& c = *transport_;

    if (multi_ && !transfers_.empty()) {
        auto* multi = static_cast<CURLM*>(multi_);
        int running = 0;
        // Does the work possible now without waiting for the network. The running count is not
        // used; completions come from multi_info_read.
        c.multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = c.multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            c.easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
            const CURLcode code = msg->data.result; // read before the handle goes
            if (!t) continue;
            HttpResult r;
            // Ok means the exchange completed, not that the server agreed: a 404 arrives with Ok
            // true and Status 404.
            if (code == CURLE_OK) {
                r.Ok = true;
                c.easy_getinfo(t->Easy, CURLINFO_RESPONSE_CODE, &r.Status);
                r.Body = std::move(t->Body);
            } else if (t->TooLarge || code == CURLE_FILESIZE_EXCEEDED) {
                // Two routes lead here: Write refused a chunk, which curl reports as a write
                // error, or the declared length was over the cap.
                r.Error = BodyCapText(t->MaxBody);
            } else {
                r.Error = t->ErrorText[0] ? std::string(t->ErrorText) : std::string(c.easy_strerror(code));
            }
            if (!r.Ok)
                Log::Warning("HttpClient", "http: " + t->Method + " " + t->Url + " failed: " + r.Error);
            const RequestId id = t->Id;
            finished_.push_back({id, std::move(t->Callback), std::move(r)});
            Release(*t);
            transfers_.erase(id); // t is gone from here on
        }
    }

    // Only what is finished now: a request a callback starts that fails at once waits for the next pump,
    // so a callback that retries on failure cannot hold the frame.
    for (std::size_t n = finished_.size(); n > 0 && !finished_.empty(); --n) {
        // Taken off the queue before the call, so the callback may start or cancel requests
        // freely. If the first of three callbacks cancels the other two, the emptiness test ends
        // the loop although n is still 2.
        Finished f = std::move(finished_.front());
        finished_.pop_front();
        if (f.Callback) f.Callback(f.Result);
    }
    pumping_ = false;
}

// Joins the fields as name=value pairs with '&'. The field q with the value "a b&c" gives
// "q=a+b%26c"; no fields give an empty string.
std::string HttpClient::EncodeForm(const FormFields& fields) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    auto encode = [&out](const std::string& s) {
        // Unsigned, so bytes from 0x80 up index Hex correctly: 0xC3 splits into 12 and 3 and
        // becomes "%C3".
        for (unsigned char c : s) {
            const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '-' || c == '.' || c == '_' || c == '~';
            if (keep) {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += Hex[c >> 4];
                out += Hex[c & 15];
            }
        }
    };
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += '&';
        encode(fields[i].first);
        out += '=';
        encode(fields[i].second);
    }
    return out;
}

} // namespace engine::net
