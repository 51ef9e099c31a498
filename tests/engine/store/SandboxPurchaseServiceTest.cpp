// The sandbox purchase service as the game meets it: its timed initialisation or failure, the products
// the game registered that it knows, with the prices of the game's language, each purchase waiting for the
// player's answer, and the paid purchase recorded before it is handed over, removed only once completed
// and delivered again at the next initialisation until then.
#include "engine/store/SandboxPurchaseService.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/prefs/MemoryKeyValueStore.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace engine::store {
namespace {

constexpr const char* Catalogue = R"({"Products": [
  {"Id": "coin1", "Price": {"0": "$0.99", "3": "0,99 €"}, "Title": {"0": "500 coins"}, "Description": {"0": "Coins."}},
  {"Id": "bluegem", "Price": {"0": "$1.99", "3": "1,99 €"}, "Title": {"0": "Blue"}, "Description": {"0": "Gems."}},
  {"Id": "unsold", "Price": {"0": "$9"}}
]})";

// Writes down what the service says, and answers deliveries as told.
struct Listener : StoreListener {
    StoreController* Controller = nullptr;
    std::vector<std::string> Heard;
    ProcessingResult Answer = ProcessingResult::Complete;
    KeyValueStore* Store = nullptr; // where a grant is written, as the game's wallet does

    void OnInitialized(StoreController& c, ExtensionProvider&) override {
        Controller = &c;
        Heard.push_back("initialized");
    }
    void OnInitializeFailed(InitializationFailureReason r) override {
        Heard.push_back("init failed: " + std::string(ToString(r)));
    }
    ProcessingResult ProcessPurchase(const PurchaseEvent& e) override {
        Heard.push_back("deliver " + e.PurchasedProduct.Definition.Id);
        if (Store) Store->SetInt("granted", Store->GetInt("granted") + 1);
        return Answer;
    }
    void OnPurchaseFailed(const Product* p, PurchaseFailureReason r) override {
        Heard.push_back("failed " + (p ? p->Definition.Id : std::string("-")) + ": " + std::string(ToString(r)));
    }
};

class SandboxPurchaseServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resources::SetOverride(SandboxPurchaseService::ProductsResource, Catalogue);
        e_.SetPrefs(prefs_);
    }
    void TearDown() override { Resources::ClearOverrides(); }

    SandboxPurchaseService* Start(SandboxStoreSettings settings, int language = 0) {
        service_ = e_.AddSystem<SandboxPurchaseService>(settings, [language] { return language; });
        return service_;
    }
    void Initialize(SandboxPurchaseService& s) {
        ConfigurationBuilder b;
        b.AddProduct("coin1", ProductType::Consumable).AddProduct("bluegem", ProductType::Consumable);
        b.AddProduct("missing", ProductType::Consumable);
        s.Initialize(listener_, b);
    }
    void Seconds(double s) {
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i)
            e_.Step(1.0 / 60.0);
    }

    Engine e_;
    std::shared_ptr<MemoryKeyValueStore> prefs_ = std::make_shared<MemoryKeyValueStore>();
    Listener listener_;
    SandboxPurchaseService* service_ = nullptr;
};

TEST_F(SandboxPurchaseServiceTest, InitialisesAfterItsDelayWithTheRegisteredProductsItSellsInTheGamesLanguage) {
    SandboxPurchaseService& s = *Start({.InitDelay = 1.0}, 3);
    Initialize(s);
    Seconds(0.9);
    EXPECT_TRUE(listener_.Heard.empty());
    Seconds(0.2);
    ASSERT_EQ(listener_.Heard, std::vector<std::string>{"initialized"});
    const auto& all = listener_.Controller->Products().All();
    ASSERT_EQ(all.size(), 2u) << "registered and sold, in the game's order";
    EXPECT_EQ(all[0].Definition.Id, "coin1");
    EXPECT_EQ(all[0].Metadata.LocalizedPriceString, "0,99 €");
    EXPECT_EQ(all[0].Metadata.LocalizedTitle, "500 coins") << "a text missing in the language: the first one";
    EXPECT_EQ(all[1].Definition.Id, "bluegem");
    EXPECT_EQ(listener_.Controller->Products().WithId("Coin1"), nullptr) << "ids are exact";
}

TEST_F(SandboxPurchaseServiceTest, AFailingInitialisationSaysSoAndEveryPurchaseFails) {
    SandboxPurchaseService& s = *Start({.InitDelay = 0.1, .InitFails = true});
    Initialize(s);
    s.InitiatePurchase("coin1"); // before the answer
    Seconds(0.2);
    s.InitiatePurchase("coin1");
    EXPECT_EQ(listener_.Heard, (std::vector<std::string>{"failed coin1: purchasing unavailable",
                                                         "init failed: purchasing unavailable",
                                                         "failed coin1: purchasing unavailable"}));
    EXPECT_FALSE(s.Initialized());
}

TEST_F(SandboxPurchaseServiceTest, ABoughtPackIsRecordedBeforeItsDeliveryAndRemovedWithTheGrant) {
    SandboxPurchaseService& s = *Start({.InitDelay = 0, .DeliveryDelay = 0.5});
    listener_.Store = prefs_.get();
    Initialize(s);
    Seconds(0.1);
    s.InitiatePurchase("bluegem");
    ASSERT_NE(s.AwaitingAnswer(), nullptr);
    EXPECT_EQ(s.AwaitingAnswer()->Definition.Id, "bluegem");
    s.InitiatePurchase("coin1");
    EXPECT_EQ(listener_.Heard.back(), "failed coin1: existing purchase pending");
    s.Buy();
    EXPECT_EQ(s.AwaitingAnswer(), nullptr);
    EXPECT_EQ(s.PendingProducts(), std::vector<std::string>{"bluegem"}) << "paid: recorded at once";
    Seconds(0.4);
    EXPECT_EQ(prefs_->GetInt("granted"), 0);
    Seconds(0.2);
    EXPECT_EQ(listener_.Heard.back(), "deliver bluegem");
    EXPECT_EQ(prefs_->GetInt("granted"), 1);
    EXPECT_TRUE(s.PendingProducts().empty());
    EXPECT_FALSE(prefs_->HasKey(SandboxPurchaseService::PendingKey));
    Seconds(1);
    EXPECT_EQ(prefs_->GetInt("granted"), 1) << "delivered once";
}

TEST_F(SandboxPurchaseServiceTest, ACancelledOrUnknownPurchaseFailsAndRecordsNothing) {
    SandboxPurchaseService& s = *Start({.InitDelay = 0});
    Initialize(s);
    Seconds(0.1);
    s.InitiatePurchase("coin1");
    s.Cancel();
    s.InitiatePurchase("missing");
    s.InitiatePurchase("unsold");
    EXPECT_EQ(listener_.Heard, (std::vector<std::string>{"initialized", "failed coin1: user cancelled",
                                                         "failed -: product unavailable",
                                                         "failed -: product unavailable"}));
    EXPECT_FALSE(prefs_->HasKey(SandboxPurchaseService::PendingKey));
}

// A purchase paid for and never completed (the game stopped, or answered "pending" and never confirmed)
// comes again at the next initialisation, once; a confirmed one does not.
TEST_F(SandboxPurchaseServiceTest, AnUncompletedPurchaseIsDeliveredAgainAtTheNextInitialisationUntilConfirmed) {
    {
        SandboxPurchaseService first({.InitDelay = 0, .DeliveryDelay = 0.1});
        e_.Step(1.0 / 60.0);
        Initialize(first);
        first.AfterInput(e_);
        first.InitiatePurchase("coin1");
        first.Buy();
        listener_.Answer = ProcessingResult::Pending;
        first.AfterInput(e_); // not yet due
        EXPECT_EQ(listener_.Heard.back(), "initialized");
    }
    // The game stopped before the delivery: the next start delivers it.
    listener_.Heard.clear();
    {
        SandboxPurchaseService second({.InitDelay = 0});
        Initialize(second);
        second.AfterInput(e_);
        EXPECT_EQ(listener_.Heard, (std::vector<std::string>{"initialized", "deliver coin1"}));
        EXPECT_EQ(second.PendingProducts(), std::vector<std::string>{"coin1"}) << "answered pending: kept";
    }
    listener_.Heard.clear();
    listener_.Answer = ProcessingResult::Complete;
    SandboxPurchaseService third({.InitDelay = 0});
    Initialize(third);
    third.AfterInput(e_);
    EXPECT_EQ(listener_.Heard, (std::vector<std::string>{"initialized", "deliver coin1"}));
    EXPECT_TRUE(third.PendingProducts().empty());

    // Pending, then confirmed: gone.
    third.InitiatePurchase("bluegem");
    third.Buy();
    listener_.Answer = ProcessingResult::Pending;
    e_.Step(1.0); // past the delivery delay
    third.AfterInput(e_);
    EXPECT_EQ(third.PendingProducts(), std::vector<std::string>{"bluegem"});
    third.ConfirmPendingPurchase(*listener_.Controller->Products().WithId("bluegem"));
    EXPECT_TRUE(third.PendingProducts().empty());
}

TEST_F(SandboxPurchaseServiceTest, AStoredRecordItCannotReadIsKeptAsideNotDropped) {
    prefs_->SetString(SandboxPurchaseService::PendingKey, "[{\"Transaction\": 7}]");
    LogCapture log;
    SandboxPurchaseService& s = *Start({.InitDelay = 0});
    Initialize(s);
    Seconds(0.1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "kept aside"));
    EXPECT_EQ(prefs_->GetString(std::string(SandboxPurchaseService::PendingKey) + ".unreadable"),
              "[{\"Transaction\": 7}]");
    EXPECT_EQ(listener_.Heard, std::vector<std::string>{"initialized"});
}

struct SettingsCase {
    const char* Json;
    bool Read;
    SandboxStoreSettings Expected;
    bool Logged;
};

TEST(SandboxStoreSettings, ReadTakesTheKeysItKnowsAndKeepsWhatIsWrong) {
    const SettingsCase cases[] = {
        {R"({"InitDelay": 2, "InitFails": true, "DeliveryDelay": 0.25})", true, {2, true, 0.25}, false},
        {R"({"DeliveryDelay": 3, "Other": "x"})", true, {0.5, false, 3}, false},
        {R"({"InitDelay": -1, "InitFails": "yes"})", true, {0.5, false, 0.5}, true},
        {R"({"InitDelay": "2"})", true, {0.5, false, 0.5}, true},
        {R"([1, 2])", false, {0.5, false, 0.5}, true},
        {"not json", false, {0.5, false, 0.5}, true},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.Json);
        LogCapture log;
        SandboxStoreSettings s;
        EXPECT_EQ(s.Read(c.Json, "test"), c.Read);
        EXPECT_EQ(s.InitDelay, c.Expected.InitDelay);
        EXPECT_EQ(s.InitFails, c.Expected.InitFails);
        EXPECT_EQ(s.DeliveryDelay, c.Expected.DeliveryDelay);
        EXPECT_EQ(log.Count(LogLevel::Error) > 0, c.Logged);
    }
}

} // namespace
} // namespace engine::store
