#include "engine/net/HttpClient.h"

#include "engine/core/Log.h"

#include <curl/curl.h>

namespace engine::net {

namespace {

// curl's global state, set up once per process before the first client makes a handle.
bool GlobalInit() {
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

std::string BodyCapText(std::size_t cap) {
    return "response body larger than the cap of " + std::to_string(cap) + " bytes";
}

} // namespace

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
    char ErrorText[CURL_ERROR_SIZE] = {};

    static size_t Write(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t n = size * count;
        if (n > t->MaxBody - t->Body.size()) {
            t->TooLarge = true;
            return 0; // anything but n ends the transfer with a write error
        }
        t->Body.append(data, n);
        return n;
    }
};

HttpClient::HttpClient(HttpLimits limits) : limits_(limits) {
    if (!GlobalInit()) {
        Log::Error("http: the transport could not be initialised; every request will fail");
        return;
    }
    multi_ = curl_multi_init();
    if (!multi_) Log::Error("http: no transfer handle could be made; every request will fail");
}

HttpClient::~HttpClient() {
    for (auto& [id, transfer] : transfers_)
        Release(*transfer);
    transfers_.clear();
    finished_.clear();
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void HttpClient::Release(Transfer& t) {
    if (t.Easy) {
        if (multi_) curl_multi_remove_handle(static_cast<CURLM*>(multi_), t.Easy);
        curl_easy_cleanup(t.Easy);
        t.Easy = nullptr;
    }
    if (t.Headers) {
        curl_slist_free_all(t.Headers);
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

void HttpClient::Fail(RequestId id, HttpCallback callback, std::string error) {
    HttpResult r;
    r.Error = std::move(error);
    finished_.push_back({id, std::move(callback), std::move(r)});
}

RequestId HttpClient::Start(const char* method, const std::string& url, const std::string* body,
                            HttpCallback callback) {
    const RequestId id = nextId_++;
    if (!multi_) {
        Fail(id, std::move(callback), "the HTTP transport is unavailable");
        return id;
    }
    auto t = std::make_unique<Transfer>();
    t->Id = id;
    t->Method = method;
    t->Url = url;
    t->Callback = std::move(callback);
    t->MaxBody = limits_.MaxBody;
    t->Easy = curl_easy_init();
    if (!t->Easy) {
        Fail(id, std::move(t->Callback), "no transfer handle could be made");
        return id;
    }

    CURL* e = t->Easy;
    bool ok = curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK;
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->ErrorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::Write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    ok = ok && curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_PROXY, ""); // an empty proxy: none, whatever the environment says
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.Connect.count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.Total.count()));
    // A declared length over the cap fails before the body comes; an undeclared one is cut in Write.
    if (limits_.MaxBody > 0) // zero would mean no limit to the transport
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.MaxBody));
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Longshot");
    if (body) {
        t->Headers = curl_slist_append(t->Headers, "Content-Type: application/x-www-form-urlencoded");
        if (t->Headers) t->Headers = curl_slist_append(t->Headers, "Expect:");
        ok = ok && t->Headers;
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->Headers);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        ok = ok && curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body->c_str()) == CURLE_OK;
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    if (!ok) {
        Release(*t);
        Fail(id, std::move(t->Callback), "the request could not be set up");
        return id;
    }
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
        Release(*t);
        Fail(id, std::move(t->Callback), "the request could not be started");
        return id;
    }
    transfers_.emplace(id, std::move(t));
    return id;
}

bool HttpClient::Cancel(RequestId id) {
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

std::size_t HttpClient::InFlight() const {
    return transfers_.size() + finished_.size();
}

void HttpClient::AfterInput(Engine& /*engine*/) {
    Pump();
}

void HttpClient::Pump() {
    if (pumping_) return;
    pumping_ = true;

    if (multi_ && !transfers_.empty()) {
        auto* multi = static_cast<CURLM*>(multi_);
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
            const CURLcode code = msg->data.result; // read before the handle goes
            if (!t) continue;
            HttpResult r;
            if (code == CURLE_OK) {
                r.Ok = true;
                curl_easy_getinfo(t->Easy, CURLINFO_RESPONSE_CODE, &r.Status);
                r.Body = std::move(t->Body);
            } else if (t->TooLarge || code == CURLE_FILESIZE_EXCEEDED) {
                r.Error = BodyCapText(t->MaxBody);
            } else {
                r.Error = t->ErrorText[0] ? std::string(t->ErrorText) : std::string(curl_easy_strerror(code));
            }
            if (!r.Ok) Log::Warning("http: " + t->Method + " " + t->Url + " failed: " + r.Error);
            const RequestId id = t->Id;
            finished_.push_back({id, std::move(t->Callback), std::move(r)});
            Release(*t);
            transfers_.erase(id); // t is gone from here on
        }
    }

    // Only what is finished now: a request a callback starts that fails at once waits for the next pump,
    // so a callback that retries on failure cannot hold the frame.
    for (std::size_t n = finished_.size(); n > 0 && !finished_.empty(); --n) {
        Finished f = std::move(finished_.front());
        finished_.pop_front();
        if (f.Callback) f.Callback(f.Result);
    }
    pumping_ = false;
}

std::string HttpClient::EncodeForm(const FormFields& fields) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    auto encode = [&out](const std::string& s) {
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
