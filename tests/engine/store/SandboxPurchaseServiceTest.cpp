// The sandbox purchase service as the game meets it: its timed initialisation or failure, the products
// the game registered that it knows, with the prices of the game's language, each purchase waiting for the
// player's answer, and the paid purchase recorded before it is handed over, removed only once completed
// and delivered again at the next initialisation until then.
#include "engine/store/SandboxPurchaseService.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/MemoryKeyValueStore.h"
#include "engine/core/Resources.h"
#include "engine/input/Input.h"
#include "tests/engine/store/FlakyKeyValueStore.h"
#include "tests/engine/store/SandboxStoreTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace engine::store {
namespace {

using testing_store::Catalogue;
using testing_store::FlakyKeyValueStore;
using testing_store::GameRun;
using testing_store::Granted;
using testing_store::Listener;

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

TEST_F(SandboxPurchaseServiceTest,
       InitialisesAfterItsDelayWithTheRegisteredProductsItSellsInTheGamesLanguage) {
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
    EXPECT_EQ(prefs_->GetInt("granted bluegem"), 0);
    Seconds(0.2);
    EXPECT_EQ(listener_.Heard.back(), "deliver bluegem");
    EXPECT_EQ(prefs_->GetInt("granted bluegem"), 1);
    EXPECT_TRUE(s.PendingProducts().empty());
    EXPECT_FALSE(prefs_->HasKey(SandboxPurchaseService::PendingKey));
    Seconds(1);
    EXPECT_EQ(prefs_->GetInt("granted bluegem"), 1) << "delivered once";
}

TEST_F(SandboxPurchaseServiceTest, ACancelledOrUnknownPurchaseFailsAndRecordsNothing) {
    SandboxPurchaseService& s = *Start({.InitDelay = 0});
    Initialize(s);
    Seconds(0.1);
    s.InitiatePurchase("coin1");
    s.Cancel();
    s.InitiatePurchase("missing");
    s.InitiatePurchase("unsold");
    EXPECT_EQ(listener_.Heard,
              (std::vector<std::string>{"initialized", "failed coin1: user cancelled",
                                        "failed -: product unavailable", "failed -: product unavailable"}));
    EXPECT_FALSE(prefs_->HasKey(SandboxPurchaseService::PendingKey));
}

// A purchase paid for and never completed (the game stopped, or answered "pending" and never confirmed)
// comes again at the next initialisation, once; a confirmed one does not.
TEST_F(SandboxPurchaseServiceTest,
       AnUncompletedPurchaseIsDeliveredAgainAtTheNextInitialisationUntilConfirmed) {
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

    // Pending, then confirmed: handed over again in the next step, and gone once completed.
    third.InitiatePurchase("bluegem");
    third.Buy();
    listener_.Answer = ProcessingResult::Pending;
    e_.Step(1.0); // past the delivery delay
    third.AfterInput(e_);
    EXPECT_EQ(third.PendingProducts(), std::vector<std::string>{"bluegem"});
    listener_.Heard.clear();
    listener_.Answer = ProcessingResult::Complete;
    third.ConfirmPendingPurchase(*listener_.Controller->Products().WithId("bluegem"));
    EXPECT_TRUE(listener_.Heard.empty()) << "not inside the listener's own call";
    EXPECT_EQ(third.PendingProducts(), std::vector<std::string>{"bluegem"});
    third.AfterInput(e_);
    EXPECT_EQ(listener_.Heard, std::vector<std::string>{"deliver bluegem"});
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

struct RefusalCase {
    const char* Name;
    bool FailingBeforeTheDialog; // else the storage fails while the dialog waits for the player
    bool EarlierPurchase;        // one paid and not yet delivered, on record already
};

// Nothing is paid unless its record is on storage: a purchase whose record cannot be written is refused
// as "purchasing unavailable", the player is told, and no trace of it is left, in storage or in memory.
TEST_F(SandboxPurchaseServiceTest, APurchaseWhoseRecordCannotReachStorageIsRefusedAsUnavailable) {
    const RefusalCase cases[] = {
        {"failing before the dialog", true, false},
        {"failing while the dialog is up", false, false},
        {"failing while the dialog is up, an earlier purchase on record", false, true},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto storage = std::make_shared<MemoryKeyValueStore>();
        auto prefs = std::make_shared<FlakyKeyValueStore>(storage);
        GameRun g(prefs);
        if (c.EarlierPurchase) g.Buy("bluegem");
        const std::string onRecord = storage->GetString(SandboxPurchaseService::PendingKey);
        g.L.Heard.clear();
        g.Shown.clear();
        LogCapture log;
        if (c.FailingBeforeTheDialog) {
            prefs->WritesFail = true;
            prefs->SetInt("UserCoin", 1200); // the game's own save is the first to fail
            ASSERT_FALSE(prefs->CanSave());
            g.Service->InitiatePurchase("coin1");
        } else {
            g.Service->InitiatePurchase("coin1");
            ASSERT_NE(g.Service->AwaitingAnswer(), nullptr);
            prefs->WritesFail = true;
            g.Service->Buy();
        }
        EXPECT_EQ(g.L.Heard, std::vector<std::string>{"failed coin1: purchasing unavailable"});
        EXPECT_EQ(g.Service->AwaitingAnswer(), nullptr);
        const std::vector<std::string> shown =
            c.FailingBeforeTheDialog ? std::vector<std::string>{"unavailable coin1"}
                                     : std::vector<std::string>{"ask coin1", "unavailable coin1"};
        EXPECT_EQ(g.Shown, shown);
        EXPECT_NE(g.Service->UnavailableNotice(), nullptr);
        EXPECT_FALSE(log.Contains(LogLevel::Info, "paid"));
        EXPECT_EQ(storage->GetString(SandboxPurchaseService::PendingKey), onRecord) << "no record on storage";
        const std::vector<std::string> pending =
            c.EarlierPurchase ? std::vector<std::string>{"bluegem"} : std::vector<std::string>{};
        EXPECT_EQ(g.Service->PendingProducts(), pending) << "nor in memory, to be written later";
        // Read and closed.
        EXPECT_TRUE(g.CloseNotice);
        if (g.CloseNotice) g.CloseNotice();
        g.Frames(1);
        EXPECT_EQ(g.Service->UnavailableNotice(), nullptr);
        EXPECT_EQ(g.E.FindByPath("Unavailable"), nullptr);

        // Storage works again: the earlier purchase arrives, the refused one never does, and a new one
        // goes through, once.
        prefs->WritesFail = false;
        prefs->Save();
        g.Frames(40);
        EXPECT_EQ(Granted(*storage, "bluegem"), c.EarlierPurchase ? 1 : 0);
        EXPECT_EQ(Granted(*storage, "coin1"), 0);
        g.Buy("coin1");
        g.Frames(40);
        EXPECT_EQ(Granted(*storage, "coin1"), 1);
        EXPECT_FALSE(storage->HasKey(SandboxPurchaseService::PendingKey));
    }
}

// What the game's popup under the dialog would act on: the back key, a touch.
class BackKeyReader : public Behaviour {
public:
    int Seen = 0;
    void OnUpdate() override {
        if (Input().GetKeyUp(Key::Back) || Input().TouchCount() > 0) ++Seen;
    }
};

// The sandbox's dialogs stand over the game as the real store's sheet does: while one is up the game
// under it hears no key and no touch (its store popup would close on the back key), and gets its input
// back when the dialog goes.
TEST_F(SandboxPurchaseServiceTest, WhileASandboxDialogIsUpNoInputReachesTheGame) {
    using T = RawInputEvent::Type;
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the purchase is refused" : "the purchase is asked for");
        auto prefs = std::make_shared<FlakyKeyValueStore>(std::make_shared<MemoryKeyValueStore>());
        GameRun g(prefs);
        auto* reader = g.E.CreateObject("StorePopup")->AddComponent<BackKeyReader>();
        if (refused) {
            prefs->WritesFail = true;
            prefs->SetInt("UserCoin", 1200);
        }
        g.Service->InitiatePurchase("coin1");
        ASSERT_TRUE(refused ? g.Service->UnavailableNotice() != nullptr
                            : g.Service->AwaitingAnswer() != nullptr);
        auto press = [&] {
            g.E.Input().Queue({T::KeyDown, 0, {}, Key::Back});
            g.E.Input().Queue({T::KeyUp, 0, {}, Key::Back});
            g.E.Input().Queue({T::FingerDown, 3, {20, 20}});
            g.E.Input().Queue({T::FingerUp, 3, {20, 20}});
            g.Frames(3);
        };
        press();
        EXPECT_EQ(reader->Seen, 0);
        if (refused)
            g.CloseNotice();
        else
            g.Service->Cancel();
        g.Frames(1);
        press();
        EXPECT_GT(reader->Seen, 0) << "the game has its input back";
    }
}

enum class Move { Buy, AnswerPending, AnswerComplete, Confirm, Frames, InitializeAgain, Restart };

struct PathCase {
    const char* Name;
    std::vector<Move> Moves;
};

// However a purchase goes (completed at once, answered "pending" and confirmed, the game stopped at any
// point and started again, the service initialised again meanwhile), it is granted exactly once, and its
// record is gone in the end.
TEST_F(SandboxPurchaseServiceTest, EveryPathOfAPurchaseGrantsItExactlyOnce) {
    using enum Move;
    const PathCase cases[] = {
        {"completed at once", {Buy, Frames}},
        {"stopped before its delivery", {Buy, Restart}},
        {"pending, then confirmed", {AnswerPending, Buy, Frames, AnswerComplete, Confirm, Frames}},
        {"pending, stopped before the confirmation", {AnswerPending, Buy, Frames, Restart}},
        {"pending, confirmed, stopped before its delivery",
         {AnswerPending, Buy, Frames, AnswerComplete, Confirm, Restart}},
        {"pending, confirmed, pending again, confirmed",
         {AnswerPending, Buy, Frames, Confirm, Frames, AnswerComplete, Confirm, Frames}},
        {"initialised again while its delivery waits", {Buy, InitializeAgain, Frames}},
        {"pending, initialised again, confirmed",
         {AnswerPending, Buy, Frames, InitializeAgain, Frames, AnswerComplete, Confirm, Frames}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto storage = std::make_shared<MemoryKeyValueStore>();
        auto g = std::make_unique<GameRun>(std::make_shared<FlakyKeyValueStore>(storage));
        for (Move m : c.Moves) {
            switch (m) {
            case Buy:
                g->Buy("coin1");
                break;
            case AnswerPending:
                g->L.Answer = ProcessingResult::Pending;
                break;
            case AnswerComplete:
                g->L.Answer = ProcessingResult::Complete;
                break;
            case Confirm:
                g->Service->ConfirmPendingPurchase(*g->Service->Products().WithId("coin1"));
                break;
            case Frames:
                g->Frames(40);
                break; // past the delivery delay
            case InitializeAgain:
                g->Initialize();
                break;
            case Restart:
                g.reset(); // what was not on storage goes with it
                g = std::make_unique<GameRun>(std::make_shared<FlakyKeyValueStore>(storage));
                break;
            }
            EXPECT_LE(Granted(*storage, "coin1"), 1);
        }
        // A last start delivers whatever is still on record.
        g.reset();
        g = std::make_unique<GameRun>(std::make_shared<FlakyKeyValueStore>(storage));
        g->Frames(40);
        EXPECT_EQ(Granted(*storage, "coin1"), 1);
        EXPECT_FALSE(storage->HasKey(SandboxPurchaseService::PendingKey));
    }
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
