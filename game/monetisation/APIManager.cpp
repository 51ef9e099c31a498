#include "game/monetisation/APIManager.h"

#include "engine/app/Application.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"
#include "game/monetisation/Datamanager.h"
#include "game/monetisation/ServerDataManager.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace game {

using namespace engine;
using json = nlohmann::json;

namespace {

std::string Trimmed(std::string s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.back()))
        s.pop_back();
    size_t i = 0;
    while (i < s.size() && space(s[i]))
        ++i;
    return s.substr(i);
}

// A value as its JSON text with the double quotes at either end removed (only those: white space inside
// stays, and a string's escapes stay as written). The dump recurses into the value, as deep as the
// answer's nesting, which ParseJson bounds.
std::string Unquoted(const json& value) {
    std::string text = value.dump();
    size_t begin = 0, end = text.size();
    while (begin < end && text[begin] == '"')
        ++begin;
    while (end > begin && text[end - 1] == '"')
        --end;
    return text.substr(begin, end - begin);
}

// The record's string fields after "name" and "token_no", in the order they are applied.
constexpr const char* OtherStringKeys[] = {
    "admob_init",        "admob_init1",       "admob_init2",       "admob_init3",       "admob_init4",
    "admob_rewarded",    "admob_rewarded1",   "admob_rewarded2",   "admob_rewarded3",   "admob_rewarded4",
    "ironsource_init",   "ironsource_init1",  "ironsource_init2",  "ironsource_init3",  "ironsource_init4",
    "ironsource_reward", "ironsource_reward1", "ironsource_reward2", "ironsource_reward3", "ironsource_reward4",
    "applovin_appid",    "unity_appid",       "unity_init",        "unity_reward",      "applovin_init",
    "applovin_reward",   "web_url"};

struct Switch {
    const char* Key;
    void (Datamanager::*Set)(int);
};
constexpr Switch Switches[] = {{"start_ad", &Datamanager::setIsads},
                               {"admob_ads", &Datamanager::setAdmobads},
                               {"ironsourceads", &Datamanager::setIronsourceads},
                               {"unity_ads", &Datamanager::setEngineads},
                               {"applovin_ads", &Datamanager::setApplovinads},
                               {"web_link", &Datamanager::setWebads}};

// The connection is asked for at most this often: the system's lookup is no per-frame work.
constexpr double ReachabilityEvery = 0.5;

} // namespace

void APIManager::OnStart() {
    if (ServerDataManager* record = ServerDataManager::Instance.Get()) TokanNumber = record->TokenNum;
    DontDestroyOnLoad(Object());
    StartRoutine(wait());
}

Routine APIManager::wait() {
    double askedAt = -1e9;
    Engine& e = Object()->GetEngine();
    co_await WaitUntil([&e, askedAt]() mutable {
        const double now = e.Time().RealTime;
        if (now - askedAt < ReachabilityEvery) return false;
        askedAt = now;
        return Application::NetworkReachable();
    });
    co_await WaitSeconds(2);
    APIManager* self = Instance();
    self->CallAPI(
        Method::Get, ConfigFunction, {},
        [ref = Ref<APIManager>(self)](std::string body) {
            if (APIManager* m = ref.Get()) m->GetSucssesResponse(body);
        },
        [ref = Ref<APIManager>(self)](std::string error) {
            if (APIManager* m = ref.Get()) m->GetFailResponse(error);
        });
}

void APIManager::CallAPI(Method method, const std::string& function, const Form& formData,
                         std::function<void(std::string)> OnSuccess, std::function<void(std::string)> OnFailed) {
    StartRoutine(SendWebRequest(method, function, formData, std::move(OnSuccess), std::move(OnFailed)));
}

Routine APIManager::SendWebRequest(Method method, std::string function, Form formData,
                                   std::function<void(std::string)> OnSuccess,
                                   std::function<void(std::string)> OnFailed) {
    auto* http = Object()->GetEngine().GetSystem<net::HttpClient>();
    if (!http) {
        if (OnFailed) OnFailed("the engine has no HTTP client");
        co_return;
    }
    auto result = std::make_shared<std::optional<net::HttpResult>>();
    auto done = [result](const net::HttpResult& r) { *result = r; };
    const std::string url = endPointUrl + "/" + function;
    if (method == Method::Get)
        http->Get(url, done);
    else
        http->PostForm(url, formData, done);
    // Only plain captures in an awaited temporary: GCC 12 destroys such temporaries of a coroutine
    // twice, which a shared_ptr in the capture does not survive. `result` itself lives in the frame.
    const std::optional<net::HttpResult>* arrived = result.get();
    co_await WaitUntil([arrived] { return arrived->has_value(); });
    const net::HttpResult& r = **result;
    if (!r.Ok) {
        if (OnFailed) OnFailed(r.Error);
    } else if (OnSuccess) {
        OnSuccess(r.Body);
    }
}

void APIManager::GetFailResponse(const std::string&) {}

void APIManager::GetSucssesResponse(const std::string& data) {
    // The answer is the server's to shape: only an excerpt reaches the log, whatever its size.
    JsonFault fault;
    const std::optional<json> parsed = ParseJson(data, &fault);
    if (!parsed) {
        Log::Info("APIManager", "configuration answer is " + fault.Text() + ": " + LogExcerpt(data));
        return;
    }
    const json& doc = *parsed;
    Log::Info("APIManager", "configuration answer: " + LogExcerpt(data));
    if (!doc.is_object() || !doc.contains("status") || Trimmed(doc["status"].dump()) != "200") return;
    auto records = doc.find("data");
    if (records == doc.end() || !records->is_array()) return;
    Log::Info("APIManager", "records: " + std::to_string(records->size()));
    ServerDataManager* record = ServerDataManager::Instance.Get();
    if (!record) return;
    for (const json& r : *records) {
        if (!r.is_object() || !r.contains("token_no") || Unquoted(r["token_no"]) != record->TokenNum) continue;
        if (r.contains("name")) Log::Info("APIManager", "name==>" + LogExcerpt(Unquoted(r["name"])));
        auto apply = [&](const char* key) {
            auto it = r.find(key);
            if (it == r.end()) return; // the field keeps what it had
            if (std::string* field = record->FieldForKey(key)) *field = Unquoted(*it);
        };
        apply("name");
        apply("token_no");
        for (const char* key : OtherStringKeys)
            apply(key);
        if (Datamanager* switches = Datamanager::Instance.Get())
            for (const Switch& s : Switches) {
                auto it = r.find(s.Key);
                if (it == r.end()) continue; // the switch stays as it is
                const bool on = Trimmed(it->dump()) != "false";
                (switches->*s.Set)(on ? 1 : 0);
                if (std::string(s.Key) == "start_ad")
                    Log::Info("APIManager", on ? "Ads Chalu 1111111111111" : "Ads bandh 0000000000000");
                else
                    Log::Info("APIManager",
                              std::string(s.Key) + (on ? " chalu 1111111111111" : " bandh 0000000000000"));
            }
        return; // the first matching record only
    }
}

} // namespace game
