// The configuration server's answer as the game applies it: the status must be the number 200, only the
// first record with the app's exact token counts, string values lose only their quotes, a switch is off
// only for the JSON false, and what the record leaves out stays as it was.
#include "engine/core/Engine.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/MemoryKeyValueStore.h"
#include "game/monetisation/APIManager.h"
#include "game/monetisation/Datamanager.h"
#include "game/monetisation/ServerDataManager.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace game {
namespace {

using namespace engine;

class RemoteConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        e_.SetPrefs(prefs_);
        e_.Build([&] {
            GameObject* services = e_.CreateObject("MainScripts");
            record_ = services->AddComponent<ServerDataManager>();
            record_->TokenNum = "tok-1";
            record_->GameName = "Longshot";
            record_->AdmobIntId1 = "default-int";
            record_->WebURL = "https://default";
            switches_ = services->AddComponent<Datamanager>();
            api_ = e_.CreateObject("APIManager")->AddComponent<APIManager>();
        });
    }
    int Switch(const char* key) const { return prefs_->GetInt(key, -1); }

    Engine e_;
    std::shared_ptr<MemoryKeyValueStore> prefs_ = std::make_shared<MemoryKeyValueStore>();
    ServerDataManager* record_ = nullptr;
    Datamanager* switches_ = nullptr;
    APIManager* api_ = nullptr;
};

TEST_F(RemoteConfigTest, EverySwitchIsWrittenOffAtCreation) {
    for (const char* key : {Datamanager::IsAdsKey, Datamanager::AdmobAdsKey, Datamanager::IronSourceAdsKey,
                            Datamanager::EngineAdsKey, Datamanager::ApplovinAdsKey, Datamanager::WebAdsKey})
        EXPECT_EQ(Switch(key), 0) << key;
    EXPECT_EQ(std::string(Datamanager::EngineAdsKey), "unityads");
}

TEST_F(RemoteConfigTest, AMatchingRecordFeedsTheFieldsByTheWireNamesAndSetsTheSwitches) {
    api_->GetSucssesResponse(R"({"status": 200, "data": [
        {"token_no": "tok-1", "name": "Longshot Live", "admob_init": "int-a", "admob_init4": "int-e",
         "admob_rewarded": "vid-a", "ironsource_init": "adx-a", "ironsource_reward": "adxv-a",
         "applovin_appid": "iron-key", "unity_appid": "eng-app", "unity_init": "eng-int", "unity_reward": "eng-vid",
         "applovin_init": "fb-int", "applovin_reward": "fb-vid", "web_url": "https://a.example/x",
         "start_ad": true, "admob_ads": false, "ironsourceads": true, "unity_ads": true, "applovin_ads": false,
         "web_link": true}]})");
    EXPECT_EQ(record_->GameName, "Longshot Live");
    EXPECT_EQ(record_->AdmobIntId1, "int-a");
    EXPECT_EQ(record_->AdmobIntId5, "int-e");
    EXPECT_EQ(record_->AdmobVideoId1, "vid-a");
    EXPECT_EQ(record_->AdxInt1, "adx-a");
    EXPECT_EQ(record_->Adxvdo1, "adxv-a");
    EXPECT_EQ(record_->IronSourceAppkey, "iron-key");
    EXPECT_EQ(record_->EngineAppID, "eng-app");
    EXPECT_EQ(record_->EngineIntID, "eng-int");
    EXPECT_EQ(record_->EngineVideoID, "eng-vid");
    EXPECT_EQ(record_->FBInt, "fb-int");
    EXPECT_EQ(record_->FBVdo, "fb-vid");
    EXPECT_EQ(record_->WebURL, "https://a.example/x");
    EXPECT_EQ(switches_->isads(), 1);
    EXPECT_EQ(switches_->admobads(), 0);
    EXPECT_EQ(switches_->ironsourceads(), 1);
    EXPECT_EQ(switches_->engineads(), 1);
    EXPECT_EQ(switches_->applovinads(), 0);
    EXPECT_EQ(switches_->webads(), 1);
}

// The answer is the server's to shape: the record is applied whole, but the log quotes only a little of
// the answer and of the name, however long they are.
TEST_F(RemoteConfigTest, TheAnswerAndTheRecordsNameReachTheLogAsExcerpts) {
    const std::string name(20000, 'n');
    LogCapture log;
    api_->GetSucssesResponse(R"({"status": 200, "data": [{"token_no": "tok-1", "name": ")" + name +
                             R"(", "start_ad": true}]})");
    EXPECT_EQ(record_->GameName, name);
    EXPECT_EQ(switches_->isads(), 1);
    EXPECT_TRUE(
        log.Contains(LogLevel::Info, R"(configuration answer: {"status": 200, "data": [{"token_no")"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "name==>nnnnnnnn"));
    for (const LogLine& line : log.Lines())
        EXPECT_LT(line.Text.size(), 600u) << LogExcerpt(line.Text);
}

struct AnswerCase {
    const char* Name;
    const char* Body;
    int IsAds;            // isads afterwards
    int AdmobAds;         // admobads afterwards (starts at 1)
    const char* GameName; // afterwards
    const char* Int1;     // AdmobIntId1 afterwards
};

class RemoteConfigAnswers : public RemoteConfigTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(RemoteConfigAnswers, AreAppliedByTheRules) {
    const AnswerCase& c = GetParam();
    switches_->setAdmobads(1);
    api_->GetSucssesResponse(c.Body);
    EXPECT_EQ(switches_->isads(), c.IsAds);
    EXPECT_EQ(switches_->admobads(), c.AdmobAds);
    EXPECT_EQ(record_->GameName, c.GameName);
    EXPECT_EQ(record_->AdmobIntId1, c.Int1);
    EXPECT_EQ(record_->TokenNum, "tok-1");
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, RemoteConfigAnswers,
    ::testing::Values(
        AnswerCase{"StatusAsAString", R"({"status": "200", "data": [{"token_no": "tok-1", "name": "X", "start_ad": true}]})",
                   0, 1, "Longshot", "default-int"},
        AnswerCase{"OtherStatus", R"({"status": 201, "data": [{"token_no": "tok-1", "name": "X", "start_ad": true}]})",
                   0, 1, "Longshot", "default-int"},
        AnswerCase{"TwoRecordsOneToken",
                   R"({"status": 200, "data": [{"token_no": "tok-1", "name": "First", "start_ad": true},
                                               {"token_no": "tok-1", "name": "Second", "start_ad": false}]})",
                   1, 1, "First", "default-int"},
        AnswerCase{"OtherTokensFirst",
                   R"({"status": 200, "data": [{"token_no": "tok-2", "name": "Other", "start_ad": true},
                                               {"token_no": "tok-1", "name": "Mine", "admob_ads": false}]})",
                   0, 0, "Mine", "default-int"},
        AnswerCase{"SpacesInsideTheQuotes", R"({"status": 200, "data": [{"token_no": " tok-1 ", "name": "X", "start_ad": true}]})",
                   0, 1, "Longshot", "default-int"},
        AnswerCase{"StartAdTheStringFalse", R"({"status": 200, "data": [{"token_no": "tok-1", "start_ad": "false"}]})",
                   1, 1, "Longshot", "default-int"},
        AnswerCase{"StartAdFalse", R"({"status": 200, "data": [{"token_no": "tok-1", "start_ad": false}]})", 0, 1,
                   "Longshot", "default-int"},
        AnswerCase{"StartAdZero", R"({"status": 200, "data": [{"token_no": "tok-1", "start_ad": 0}]})", 1, 1,
                   "Longshot", "default-int"},
        AnswerCase{"MissingKeysKeepTheirFields",
                   R"({"status": 200, "data": [{"token_no": "tok-1", "admob_init": "new-int"}]})", 0, 1, "Longshot",
                   "new-int"},
        AnswerCase{"ANumberIsItsText", R"({"status": 200, "data": [{"token_no": "tok-1", "admob_init": 42}]})", 0, 1,
                   "Longshot", "42"},
        AnswerCase{"NoData", R"({"status": 200})", 0, 1, "Longshot", "default-int"},
        AnswerCase{"NotJson", "<html>502</html>", 0, 1, "Longshot", "default-int"},
        AnswerCase{"NoMatch", R"({"status": 200, "data": [{"token_no": "TOK-1", "start_ad": true}]})", 0, 1,
                   "Longshot", "default-int"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace game
