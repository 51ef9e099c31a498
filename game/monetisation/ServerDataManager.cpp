/*
 * Gives access to the provider settings by text and sends a one-time installation report. Two
 * constant tables pair names with pointers to string members: FieldForKey searches the one with
 * the server's keys, FieldNamed the one with the fields' own names, and both return the address of
 * the string in this object, or null. Separately, OnStart checks a stored flag and the HTTP
 * client, starts Upload and sets the flag; Upload posts three of the fields and waits for the
 * answer, which is only logged.
 */
#include "game/monetisation/ServerDataManager.h"

#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"
#include "game/common/Prefs.h"
#include "game/monetisation/APIManager.h"

#include <memory>
#include <utility>

namespace game {

using namespace engine;

namespace {
// The server's keys and the fields they feed: the wire contract, whose names do not follow the fields'.
struct KeyField {
    const char* Key;
    // A pointer to member names the field without an object, so the table can be constant and is
    // applied to this at lookup.
    std::string ServerDataManager::*Field;
};
// Pairs must not be matched up by likeness: "ironsource_init" feeds AdxInt1, "applovin_appid"
// feeds IronSourceAppkey and "applovin_init" feeds FBInt. PkgName, AdmobAppId and the three
// Applovin fields have no server key and are reached by name only.
constexpr KeyField KeyFields[] = {
    {"token_no", &ServerDataManager::TokenNum},
    {"name", &ServerDataManager::GameName},
    {"admob_init", &ServerDataManager::AdmobIntId1},
    {"admob_init1", &ServerDataManager::AdmobIntId2},
    {"admob_init2", &ServerDataManager::AdmobIntId3},
    {"admob_init3", &ServerDataManager::AdmobIntId4},
    {"admob_init4", &ServerDataManager::AdmobIntId5},
    {"admob_rewarded", &ServerDataManager::AdmobVideoId1},
    {"admob_rewarded1", &ServerDataManager::AdmobVideoId2},
    {"admob_rewarded2", &ServerDataManager::AdmobVideoId3},
    {"admob_rewarded3", &ServerDataManager::AdmobVideoId4},
    {"admob_rewarded4", &ServerDataManager::AdmobVideoId5},
    {"ironsource_init", &ServerDataManager::AdxInt1},
    {"ironsource_init1", &ServerDataManager::AdxInt2},
    {"ironsource_init2", &ServerDataManager::AdxInt3},
    {"ironsource_init3", &ServerDataManager::AdxInt4},
    {"ironsource_init4", &ServerDataManager::AdxInt5},
    {"ironsource_reward", &ServerDataManager::Adxvdo1},
    {"ironsource_reward1", &ServerDataManager::Adxvdo2},
    {"ironsource_reward2", &ServerDataManager::Adxvdo3},
    {"ironsource_reward3", &ServerDataManager::Adxvdo4},
    {"ironsource_reward4", &ServerDataManager::Adxvdo5},
    {"applovin_appid", &ServerDataManager::IronSourceAppkey},
    {"unity_appid", &ServerDataManager::EngineAppID},
    {"unity_init", &ServerDataManager::EngineIntID},
    {"unity_reward", &ServerDataManager::EngineVideoID},
    {"applovin_init", &ServerDataManager::FBInt},
    {"applovin_reward", &ServerDataManager::FBVdo},
    {"web_url", &ServerDataManager::WebURL},
};

struct NamedField {
    const char* Name;
    std::string ServerDataManager::*Field;
};
// Builds the text and the member pointer from one token, so the two cannot differ. Renaming a
// field therefore also changes the name that FieldNamed accepts.
#define LONGSHOT_FIELD(name) {#name, &ServerDataManager::name}
constexpr NamedField NamedFields[] = {
    LONGSHOT_FIELD(TokenNum),      LONGSHOT_FIELD(GameName),      LONGSHOT_FIELD(PkgName),
    LONGSHOT_FIELD(FBInt),         LONGSHOT_FIELD(FBVdo),         LONGSHOT_FIELD(AdmobAppId),
    LONGSHOT_FIELD(AdmobIntId1),   LONGSHOT_FIELD(AdmobIntId2),   LONGSHOT_FIELD(AdmobIntId3),
    LONGSHOT_FIELD(AdmobIntId4),   LONGSHOT_FIELD(AdmobIntId5),   LONGSHOT_FIELD(AdmobVideoId1),
    LONGSHOT_FIELD(AdmobVideoId2), LONGSHOT_FIELD(AdmobVideoId3), LONGSHOT_FIELD(AdmobVideoId4),
    LONGSHOT_FIELD(AdmobVideoId5), LONGSHOT_FIELD(AdxInt1),       LONGSHOT_FIELD(AdxInt2),
    LONGSHOT_FIELD(AdxInt3),       LONGSHOT_FIELD(AdxInt4),       LONGSHOT_FIELD(AdxInt5),
    LONGSHOT_FIELD(Adxvdo1),       LONGSHOT_FIELD(Adxvdo2),       LONGSHOT_FIELD(Adxvdo3),
    LONGSHOT_FIELD(Adxvdo4),       LONGSHOT_FIELD(Adxvdo5),       LONGSHOT_FIELD(IronSourceAppkey),
    LONGSHOT_FIELD(EngineAppID),   LONGSHOT_FIELD(EngineIntID),   LONGSHOT_FIELD(EngineVideoID),
    LONGSHOT_FIELD(ApplovinAppID), LONGSHOT_FIELD(ApplovinInt),   LONGSHOT_FIELD(ApplovinVdo),
    LONGSHOT_FIELD(WebURL),
};
#undef LONGSHOT_FIELD
} // namespace

void ServerDataManager::OnCreate() {
    Instance = this;
}

// The match is exact, including case, and an unknown key gives null, which the caller must test.
// The result points into this object, so writing through it changes the setting, and it must not
// outlive the object.
std::string* ServerDataManager::FieldForKey(std::string_view key) {
    for (const KeyField& f : KeyFields)
        if (key == f.Key) return &(this->*f.Field);
    return nullptr;
}

// Takes the field's own name, not the server's key: "AdxInt1" here and "ironsource_init" in
// FieldForKey give the same address.
std::string* ServerDataManager::FieldNamed(std::string_view name) {
    for (const NamedField& f : NamedFields)
        if (name == f.Name) return &(this->*f.Field);
    return nullptr;
}

void ServerDataManager::OnStart() {
    // Set again at start, so among several copies the last one started is current, whatever the
    // order of creation.
    Instance = this;
    if (Prefs().GetInt(FirstTimeKey, 0) != 0) return;
    // Tested before the flag is set, because setting it would rule out the report for good.
    if (!Object()->GetEngine().GetSystem<net::HttpClient>()) {
        // Not a failed report: this build cannot send one, and a later start with a client will.
        Log::Info("ServerDataManager", "installation report: no HTTP client in this run");
        return;
    }
    StartRoutine(Upload());
    // At once, before the report has any result: a failed report is not repeated.
    Prefs().SetInt(FirstTimeKey, 1);
}

Routine ServerDataManager::Upload() {
    auto* http = Object()->GetEngine().GetSystem<net::HttpClient>();
    if (!http) co_return;
    // Shared with the callback, which may run after this routine's frame is gone; a plain local
    // would then be written after its end.
    auto done = std::make_shared<bool>(false);
    http->PostForm(APIManager::endPointUrl + "/" + ReportFunction,
                   {{"name", GameName}, {"package_name", PkgName}, {"token_no", TokenNum}},
                   [done](const net::HttpResult& r) {
                       // Ok and the status are tested apart: 204 counts as success, 404 with Ok
                       // set logs the status, and without Ok the error text is logged.
                       if (r.Ok && r.Status >= 200 && r.Status < 300)
                           Log::Info("ServerDataManager", "Token Success!");
                       else
                           Log::Warning("ServerDataManager",
                                        r.Ok ? "installation report: HTTP " + std::to_string(r.Status)
                                             : r.Error);
                       *done = true;
                   });
    // Only plain captures in an awaited temporary: GCC 12 destroys such temporaries of a coroutine
    // twice, which a shared_ptr in the capture does not survive. `done` itself lives in the frame.
    const bool* finished = done.get();
    // The raw pointer stays valid because the suspended frame keeps its own share of the flag for
    // as long as the wait lasts.
    co_await WaitUntil([finished] { return *finished; });
}

} // namespace game
