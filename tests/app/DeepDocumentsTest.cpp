// Every reader of JSON from outside the program meets one document nested 100,000 deep (200 KB, within
// every size limit): each refuses it with a line that says so, quotes little of it, and neither crashes
// (walks of a document that deep overflow the stack) nor takes any of it as data.
#include "content/levels/Levels.h"
#include "content/monetisation/Ads.h"
#include "engine/core/Engine.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/MemoryKeyValueStore.h"
#include "engine/core/Resources.h"
#include "engine/store/SandboxPurchaseService.h"
#include "game/armory/WeaponsManager.h"
#include "game/campaign/LevelsManager.h"
#include "game/common/GameSettings.h"
#include "game/localisation/LanguageManager.h"
#include "game/monetisation/APIManager.h"
#include "game/monetisation/Datamanager.h"
#include "game/monetisation/ServerDataManager.h"
#include "tests/game/armory/ArmoryTestSupport.h"
#include "tests/game/campaign/CampaignTestSupport.h"
#include "tools/config-server/Database.h"
#include "tools/config-server/Records.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace {

using namespace engine;

// Far beyond both limits the readers name in the table below, 64 levels and, for level files, 8.
constexpr int Depth = 100000;

// The text with the deep value in place of "DEEP".
std::string Deep(std::string around) {
    // The brackets balance, so the value is well-formed JSON and depth is the only thing wrong
    // with it.
    const std::string deep = std::string(Depth, '[') + std::string(Depth, ']');
    // Replaces the first marker only. Text without one makes replace throw std::out_of_range,
    // since find then returns npos.
    return around.replace(around.find("DEEP"), 4, deep);
}

// Every line the reader logged, one a line.
std::string Lines(const LogCapture& log) {
    // Ending every line with a newline keeps an expected text from matching across two log lines.
    std::string out;
    for (const LogLine& line : log.Lines())
        out += line.Text + "\n";
    return out;
}

// One row of the table. Document is put through Deep before Read gets it, and Says has to appear
// somewhere in the text that Read returns. A new reader of outside JSON needs a function of this
// shape and a row.
struct Reader {
    const char* Name;
    const char* Document; // "DEEP" marks the deep value
    // Hands the document to the reader and checks what it kept; returns what it said (its log lines, or
    // the error it returned).
    std::function<std::string(const std::string& document, LogCapture& log)> Read;
    const char* Says;
};

std::string ConfigurationAnswer(const std::string& document, LogCapture& log) {
    Engine e;
    e.SetPrefs(std::make_shared<MemoryKeyValueStore>());
    game::ServerDataManager* record = nullptr;
    game::APIManager* api = nullptr;
    e.Build([&] {
        GameObject* services = e.CreateObject("MainScripts");
        record = services->AddComponent<game::ServerDataManager>();
        // The same token as in the document, so the answer is addressed to this record and cannot
        // be passed over as someone else's. The name set here must still stand afterwards.
        record->TokenNum = "tok-1";
        record->GameName = "Longshot";
        services->AddComponent<game::Datamanager>();
        api = e.CreateObject("APIManager")->AddComponent<game::APIManager>();
    });
    api->GetSucssesResponse(document);
    EXPECT_EQ(record->GameName, "Longshot");
    // The document also carries "start_ad": true, which is shallow and readable by itself. The
    // refusal has to cover the whole answer and not just the deep field.
    EXPECT_EQ(e.Prefs().GetInt(game::Datamanager::IsAdsKey), 0);
    return Lines(log);
}

std::string CampaignCatalogue(const std::string& document, LogCapture& log) {
    Engine e;
    // Set before Build, because the component reads the catalogue while the scene is built: no
    // frame is stepped before the result is checked.
    Resources::SetOverride("levels-en", document);
    game::LevelsManager* levels = nullptr;
    e.Build([&] { levels = e.CreateObject("MainScripts")->AddComponent<game::LevelsManager>(); });
    EXPECT_TRUE(levels->Cities.empty());
    return Lines(log);
}

std::string SavedProgress(const std::string& document, LogCapture& log) {
    Engine e;
    // A good catalogue, so that the saved progress is the only thing the manager can object to.
    Resources::SetOverride("levels-en", game::testing_campaign::Catalogue({{"ff"}}));
    e.Prefs().SetString(game::LevelsManager::SaveKey, document);
    e.Build([&] { e.CreateObject("MainScripts")->AddComponent<game::LevelsManager>(); });
    // The whole text must be kept, character for character, so that a save this game cannot read
    // is not lost.
    EXPECT_EQ(e.Prefs().GetString(game::LevelsManager::UnreadableSaveKey), document) << "not kept aside";
    return Lines(log);
}

std::string RifleCatalogue(const std::string& document, LogCapture& log) {
    Engine e;
    // As with the levels, the override has to be there before Build creates the component that
    // reads it.
    Resources::SetOverride("weapons", document);
    game::WeaponsManager* weapons = nullptr;
    e.Build([&] { weapons = e.CreateObject("MainScripts")->AddComponent<game::WeaponsManager>(); });
    EXPECT_TRUE(weapons->AllWeapons.empty());
    return Lines(log);
}

std::string SavedRifles(const std::string& document, LogCapture& log) {
    Engine e;
    // Two readable rifles, so that the complaint can only be about the save.
    Resources::SetOverride("weapons", game::testing_armory::TwoRifles());
    e.Prefs().SetString("UserUpgrades", document);
    e.Build([&] { e.CreateObject("MainScripts")->AddComponent<game::WeaponsManager>(); });
    // Compared in full, so a shortened copy would fail.
    EXPECT_EQ(e.Prefs().GetString("UserUpgrades.unreadable"), document) << "not kept aside";
    return Lines(log);
}

std::string LanguageCatalogue(const std::string& document, LogCapture& log) {
    Engine e;
    Resources::SetOverride("languages", document);
    game::LanguageManager* languages = nullptr;
    // The manager reads its catalogue during Build, and after a refusal it must be left with no
    // languages, not with some of them.
    e.Build([&] { languages = e.CreateObject("MainScripts")->AddComponent<game::LanguageManager>(); });
    EXPECT_TRUE(languages->Languages.empty());
    return Lines(log);
}

std::string Settings(const std::string& document, LogCapture& log) {
    Resources::SetOverride("settings", document);
    // Makes the settings be read again with the override in place; without it, Current could
    // answer from settings read earlier in the process.
    game::GameSettings::Reload();
    EXPECT_EQ(game::GameSettings::Current().Get(game::GameSettings::StoreAddress),
              game::GameSettings::StoreAddress.Default);
    game::GameSettings::Reload();
    return Lines(log);
}

std::string SandboxAdSettings(const std::string& document, LogCapture& log) {
    Engine e;
    Resources::SetOverride("settings", document);
    // Keeps a value set in the shell that runs the tests from having a say in the outcome.
    unsetenv(content::AdsSandboxEnvironment);
    content::AddSandboxAds(e);
    return Lines(log);
}

std::string SandboxStoreSettings(const std::string& document, LogCapture& log) {
    store::SandboxStoreSettings settings;
    // This reader takes the text directly, with no resource override. The second argument is the
    // name it gives the text in its log line, which the table expects as "store sandbox: the
    // settings resource is nested deeper than 64 levels".
    EXPECT_FALSE(settings.Read(document, "the settings resource"));
    return Lines(log);
}

// Initialises the sandbox store with one product it sells ("coin1") unless the document replaces the
// products; returns what its listener heard first.
std::string InitialiseStore(Engine& e) {
    // Three of the callbacks set Heard, each over the last, so it ends with the latest of them. It
    // stays empty if none came within the steps below.
    struct Listener : store::StoreListener {
        std::string Heard;
        void OnInitialized(store::StoreController&, store::ExtensionProvider&) override {
            Heard = "initialized";
        }
        void OnInitializeFailed(store::InitializationFailureReason) override { Heard = "failed"; }
        store::ProcessingResult ProcessPurchase(const store::PurchaseEvent&) override {
            Heard = "delivered";
            return store::ProcessingResult::Complete;
        }
        void OnPurchaseFailed(const store::Product*, store::PurchaseFailureReason) override {}
    } listener;
    // With no delay before the store answers, the six steps below, a tenth of a second in all, are
    // enough for it to report.
    auto* service = e.AddSystem<store::SandboxPurchaseService>(store::SandboxStoreSettings{.InitDelay = 0},
                                                               [] { return 0; });
    store::ConfigurationBuilder builder;
    builder.AddProduct("coin1", store::ProductType::Consumable);
    service->Initialize(listener, builder);
    for (int i = 0; i < 6; ++i)
        e.Step(1.0 / 60);
    // The listener is a local of this function while the service lives on in the engine, so the
    // service must let go of it before the function returns.
    service->Forget(listener);
    return listener.Heard;
}

std::string StoreProducts(const std::string& document, LogCapture& log) {
    Engine e;
    Resources::SetOverride(store::SandboxPurchaseService::ProductsResource, document);
    // With the product list refused, the store has to report failure, although the builder above
    // did add "coin1".
    EXPECT_EQ(InitialiseStore(e), "failed");
    return Lines(log);
}

std::string PendingPurchases(const std::string& document, LogCapture& log) {
    Engine e;
    // A readable list with the same "coin1" that InitialiseStore adds, so the store can start and
    // the pending purchases are the only text refused.
    Resources::SetOverride(store::SandboxPurchaseService::ProductsResource,
                           R"({"Products": [{"Id": "coin1", "Price": {"0": "$1"}}]})");
    e.Prefs().SetString(store::SandboxPurchaseService::PendingKey, document);
    // A purchase delivered after the start would have changed this to "delivered", so the check
    // also shows that nothing was handed out from the refused text.
    EXPECT_EQ(InitialiseStore(e), "initialized");
    EXPECT_EQ(e.Prefs().GetString(std::string(store::SandboxPurchaseService::PendingKey) + ".unreadable"),
              document)
        << "not kept aside";
    return Lines(log);
}

std::string LevelFile(const std::string& document, LogCapture& log) {
    Engine e;
    // The same path names the registered level, its override and the template, which is how
    // Instantiate comes to read this document.
    content::levels::RegisterLevel(e, "Levels/9/8/7");
    Resources::SetOverride("Levels/9/8/7", document);
    // A refused level gives no object at all, not a partly built one.
    EXPECT_EQ(e.Instantiate(Template("Levels/9/8/7")), nullptr);
    return Lines(log);
}

// Reports through the error string and not the log, so the log parameter is unused and the error
// is what the table's text is looked for in.
std::string RecordsFile(const std::string& document, LogCapture&) {
    std::string error;
    EXPECT_EQ(configserver::ParseRecords(document, &error), std::nullopt);
    return error;
}

// A row edited by hand in the server's database: the answer leaves it out.
std::string StoredRecord(const std::string& document, LogCapture&) {
    // The process id keeps test processes side by side from sharing the file. It is removed first
    // as well as last, in case an earlier process with the same id left one.
    const auto file = std::filesystem::path(::testing::TempDir()) /
                      ("longshot-deep-records-" + std::to_string(::getpid()) + ".sqlite3");
    std::filesystem::remove(file);
    std::string error;
    auto db = configserver::Database::Open(file, &error);
    EXPECT_TRUE(db) << error;
    // This function returns a string, so ASSERT cannot be used to stop it; the early return keeps
    // the lines below from using a null database.
    if (!db) return error;
    // A good row beside the deep one. The answer must still hold it, which shows that one bad row
    // does not cost the others.
    EXPECT_TRUE(db->AddRecords({configserver::Json::parse(R"({"token_no": "kept"})")}, &error)) << error;
    // A second connection writes the row straight to the table, past AddRecords, as someone
    // editing the file by hand would.
    sqlite3* raw = nullptr;
    sqlite3_open(file.c_str(), &raw);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(raw, "INSERT INTO records(token_no, body) VALUES ('deep', ?1)", -1, &insert, nullptr);
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the binding does not depend
    // on how long the string lives.
    sqlite3_bind_text(insert, 1, document.c_str(), static_cast<int>(document.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    // The statement must be finalised before the close: sqlite3_close refuses a connection that
    // still has one open.
    sqlite3_finalize(insert);
    sqlite3_close(raw);
    const std::string answer = configserver::RecordsAnswer(db->Records());
    // Closes the database before its file is deleted.
    db.reset();
    std::filesystem::remove(file);
    return answer;
}

TEST(DeepDocuments, EveryReaderOfOutsideJsonRefusesADocumentNestedTooDeep) {
    const Reader readers[] = {
        {"configuration answer",
         R"({"status": 200, "data": [{"token_no": "tok-1", "name": DEEP, "start_ad": true}]})",
         ConfigurationAnswer, "configuration answer is nested deeper than 64 levels"},
        {"campaign catalogue", R"({"Cities": DEEP})", CampaignCatalogue,
         "Campaign catalogue \"levels-en\" cannot be read (the text is nested deeper than 64 levels)"},
        {"saved progress", R"({"Cities": DEEP})", SavedProgress,
         "Saved progress \"LevelSaveData\" is nested deeper than 64 levels; none of it is applied"},
        {"rifle catalogue", R"({"Weapons": DEEP})", RifleCatalogue,
         "The rifle catalogue \"weapons\" cannot be read: it is nested deeper than 64 levels"},
        {"saved rifles", R"({"Weapons": DEEP})", SavedRifles,
         "The saved rifles (\"UserUpgrades\") cannot be read: it is nested deeper than 64 levels"},
        {"language catalogue", R"({"Languages": DEEP})", LanguageCatalogue,
         "Language catalogue \"languages\" cannot be read (the text is nested deeper than 64 levels)"},
        {"settings", R"({"StoreBaseAddress": DEEP})", Settings,
         "The settings resource is nested deeper than 64 levels; using built-in settings"},
        {"sandbox ad settings", R"({"SandboxAds": DEEP})", SandboxAdSettings,
         "The settings resource is nested deeper than 64 levels; using built-in settings"},
        {"sandbox store settings", R"({"InitDelay": DEEP})", SandboxStoreSettings,
         "store sandbox: the settings resource is nested deeper than 64 levels"},
        {"store products", R"({"Products": DEEP})", StoreProducts,
         "(nested deeper than 64 levels); no product is offered"},
        {"pending purchases", "DEEP", PendingPurchases,
         "StoreSandbox.Pending cannot be read (nested deeper than 64 levels); it is kept aside"},
        {"level file", R"({"Street": DEEP})", LevelFile, "Levels/9/8/7.json: nested deeper than 8 levels"},
        {"records file", R"({"token_no": "t", "name": DEEP})", RecordsFile, "nested deeper than 64 levels"},
        {"stored record", R"({"token_no": "deep", "name": DEEP})", StoredRecord,
         R"({"status":200,"data":[{"token_no":"kept"}]})"},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.Name);
        const std::string document = Deep(reader.Document);
        // Shows that the size limit cannot be the reason for a refusal, which leaves the depth.
        ASSERT_LT(document.size(), Resources::MaxTextBytes);
        std::string said;
        {
            // A new capture for each reader, so that a line logged by one cannot satisfy the check
            // of the next. What was said is returned as a string and outlives it.
            LogCapture log;
            said = reader.Read(document, log);
            // The document is over 200,000 characters, so a reader that quotes it whole fails here
            // by far.
            for (const LogLine& line : log.Lines())
                EXPECT_LT(line.Text.size(), 600u) << "a log line quotes too much: " << LogExcerpt(line.Text);
        }
        // Some readers share a resource name, such as "weapons" or "settings", so an override left
        // behind would reach the next one.
        Resources::ClearOverrides();
        // Searches for the expected text anywhere in what was said, so other lines may stand
        // around it. The excerpt keeps a failure from printing the whole document.
        EXPECT_NE(said.find(reader.Says), std::string::npos) << LogExcerpt(said, 2000);
    }
}

} // namespace
