// The purchase manager over the sandbox store with the shipped products: each pack grants exactly its
// amount, an unknown or differently cased id grants nothing and is still completed, nothing is bought
// before the store is ready, a failed purchase grants nothing; and the three popups: one open after each
// move between them, the back key's rules, the coin store's prices.
#include "game/store/IAPManager.h"

#include "../economy/EconomyTestSupport.h"
#include "content/menus/MenuPopups.h"
#include "content/popups/EconomyPopups.h"
#include "content/store/StorePopups.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/MemoryKeyValueStore.h"
#include "engine/store/SandboxPurchaseService.h"
#include "engine/ui/UiSystem.h"
#include "game/economy/ExchangePopup.h"
#include "game/flow/MenuAds.h"
#include "game/store/Gems.h"
#include "game/store/StorePopups.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace game {
namespace {

using namespace engine;
using engine::store::SandboxPurchaseService;

// Engine, in-memory preferences and sandbox store for the purchase tests. SetUp does not start the
// store: a test calls Start itself, so it can choose the delays or make the initialisation fail.
class IAPManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::Reset();
        // The test keeps its own pointer to the preferences, so it can check what was saved and
        // not just what the managers hold in memory.
        e_.SetPrefs(prefs_);
        e_.AddSystem<UiSystem>();
        e_.Input().SetScreenSize({1280, 720});
    }
    void TearDown() override {
        // The popup tests below install a hook that captures their fixture; clearing it here
        // covers them too.
        MenuAds::ShowWebAds = nullptr;
        Application::Reset();
    }

    // The store's service and the services object with the wallet and the purchase manager.
    void Start(store::SandboxStoreSettings settings = {.InitDelay = 0.2, .DeliveryDelay = 0.1}) {
        // With the default settings the store is ready after 0.2 s and a confirmed purchase
        // arrives 0.1 s later. Tests therefore step 0.3 s before buying and 0.2 s after it.
        sandbox_ = e_.AddSystem<SandboxPurchaseService>(settings);
        economy_ = testing_economy::CreateEconomy(e_);
        e_.Build([&] { iap_ = economy_.Object->AddComponent<IAPManager>(); });
    }
    void Seconds(double s) {
        // Adding a half rounds to the nearest whole frame, so a product that lands just under a
        // whole number does not lose one: 0.2 s is 12 frames.
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i)
            e_.Step(1.0 / 60.0);
    }
    // A purchase as the player makes it: the button, the sandbox's "buy", the delivery.
    void Buy(const std::string& id) {
        iap_->OnPurchaseClicked(id);
        // A failed ASSERT leaves this helper but not the test that called it, so the caller's own
        // checks still run.
        ASSERT_NE(sandbox_->AwaitingAnswer(), nullptr) << id;
        sandbox_->Buy();
        Seconds(0.2);
    }

    Engine e_;
    std::shared_ptr<MemoryKeyValueStore> prefs_ = std::make_shared<MemoryKeyValueStore>();
    SandboxPurchaseService* sandbox_ = nullptr;
    testing_economy::Economy economy_;
    IAPManager* iap_ = nullptr;
};

TEST_F(IAPManagerTest, RegistersTheTwelvePacksAndTheStoreOffersEachWithAPrice) {
    Start();
    // No frame has run yet, so the manager cannot be ready whatever the delay.
    EXPECT_FALSE(iap_->IsInitialized());
    Seconds(0.3);
    ASSERT_TRUE(iap_->IsInitialized());
    EXPECT_EQ(IAPManager::Instance.Get(), iap_);
    const auto& all = iap_->controller->Products().All();
    ASSERT_EQ(all.size(), 12u);
    // The products must come back in the order of registration, gems first and then coins, as the
    // loop compares them by index.
    const char* order[] = {Gems::BLUE_GEM, Gems::RED_GEM, Gems::GREEN_GEM, Gems::PINK_GEM, Gems::YELLOW_GEM,
                           Gems::PURPLE_GEM, Gems::Coin_1, Gems::Coin_2, Gems::Coin_3, Gems::Coin_4,
                           Gems::Coin_5, Gems::Coin_6};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].Definition.Id, order[i]);
        EXPECT_EQ(all[i].Definition.Type, store::ProductType::Consumable);
        EXPECT_FALSE(all[i].Metadata.LocalizedPriceString.empty()) << order[i];
    }
}

// Both balances before and after one purchase, so that a grant to the wrong currency shows as well
// as a wrong amount.
struct PackCase {
    const char* Id;
    int CoinsBefore, DiamondsBefore;
    int CoinsAfter, DiamondsAfter;
};

TEST_F(IAPManagerTest, EachPackGrantsExactlyItsAmountOfItsCurrency) {
    Start();
    Seconds(0.3);
    // Most rows start from balances above zero, which tells adding from overwriting: coin2 takes
    // 1000 to 2500, a grant of 1500. In the last row just 647 of the 25000 coins fit below the
    // largest int.
    const PackCase cases[] = {
        {"bluegem", 1000, 10, 1000, 110},      {"redgem", 1000, 10, 1000, 310},
        {"greengem", 1000, 10, 1000, 610},     {"pinkgem", 1000, 10, 1000, 910},
        {"yellowgem", 1000, 50, 1000, 1250},   {"purplegem", 0, 0, 0, 2000},
        {"coin1", 1000, 10, 1500, 10},         {"coin2", 1000, 10, 2500, 10},
        {"coin3", 0, 10, 3000, 10},            {"coin4", 1000, 10, 7000, 10},
        {"coin5", 1000, 10, 13000, 10},        {"coin6", 1000, 10, 26000, 10},
        {"coin6", 2147483000, 10, 2147483647, 10}, // held at the largest balance, not wrapped round
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.Id);
        // Setting both balances for each row makes the rows independent, although they share one
        // store and one wallet.
        economy_.Coins->SetCoin(c.CoinsBefore);
        economy_.Diamonds->SetDiamond(c.DiamondsBefore);
        Buy(c.Id);
        EXPECT_EQ(economy_.Coins->Coin(), c.CoinsAfter);
        EXPECT_EQ(economy_.Diamonds->Diamond(), c.DiamondsAfter);
        EXPECT_EQ(prefs_->GetInt(CoinManager::CoinKey), c.CoinsAfter) << "saved";
        EXPECT_EQ(prefs_->GetInt(DiamondManager::DiamondKey), c.DiamondsAfter);
        // The pending record must be gone once the pack is granted; a record left behind would
        // have the pack handed over again at a later start.
        EXPECT_FALSE(prefs_->HasKey(SandboxPurchaseService::PendingKey)) << "completed";
    }
}

TEST_F(IAPManagerTest, AnIdOfNoPackGrantsNothingAndIsStillCompleted) {
    Start();
    Seconds(0.3);
    // The purchase is handed straight to the manager, since the sandbox would not sell these ids.
    // Ids match by exact spelling and case, so "Coin1" is not "coin1".
    for (const char* id : {"Coin1", "BLUEGEM", "coin7", ""}) {
        SCOPED_TRACE(id);
        store::Product product{{id, store::ProductType::Consumable}, {}};
        // Complete and not Pending: no later start could grant an unknown id, so keeping it would
        // bring it back without end.
        EXPECT_EQ(iap_->ProcessPurchase({product, "t"}), store::ProcessingResult::Complete);
        EXPECT_EQ(economy_.Coins->Coin(), CoinManager::DefaultCoin);
        EXPECT_EQ(economy_.Diamonds->Diamond(), DiamondManager::DefaultDiamond);
    }
    // Looking up an id that is not on offer gives null, so a caller has to check before reading a
    // price.
    EXPECT_EQ(iap_->GetProductWithId("Coin1"), nullptr);
}

// A paid pack that finds no wallet to take it is answered pending, so the service keeps it (and hands it
// over again at the next start) instead of completing a purchase that granted nothing.
TEST_F(IAPManagerTest, APaidPackWithNoWalletToTakeItStaysPendingInsteadOfBeingLost) {
    Start();
    Seconds(0.3);
    for (const char* id : {"bluegem", "coin1"}) {
        SCOPED_TRACE(id);
        // The two currencies are reached by different routes, diamonds through the manager's own
        // reference and coins through the static instance, so both are taken away. The wallet
        // objects themselves stay alive and can still be read through economy_.
        const Ref<DiamondManager> diamonds = iap_->DiamondMngr;
        const Ref<CoinManager> coins = CoinManager::Instance;
        iap_->DiamondMngr = nullptr;
        CoinManager::Instance = nullptr;
        const int coinsBefore = economy_.Coins->Coin(), diamondsBefore = economy_.Diamonds->Diamond();
        store::Product product{{id, store::ProductType::Consumable}, {}};
        EXPECT_EQ(iap_->ProcessPurchase({product, "t"}), store::ProcessingResult::Pending);
        // Put back before the second hand-over, and also so that the next id starts with a
        // complete wallet.
        iap_->DiamondMngr = diamonds;
        CoinManager::Instance = coins;
        EXPECT_EQ(economy_.Coins->Coin(), coinsBefore);
        EXPECT_EQ(economy_.Diamonds->Diamond(), diamondsBefore);
        // Handed over again with the wallet there, it is granted and completed.
        EXPECT_EQ(iap_->ProcessPurchase({product, "t"}), store::ProcessingResult::Complete);
        // A pack changes one currency, so comparing the sums covers the gem pack and the coin pack
        // with one check.
        EXPECT_GT(economy_.Coins->Coin() + economy_.Diamonds->Diamond(), coinsBefore + diamondsBefore);
    }
}

TEST_F(IAPManagerTest, APressBeforeTheStoreIsReadyStartsNothing) {
    // The store needs 5 s and the press comes after 0.1 s, well before it is ready.
    Start({.InitDelay = 5});
    Seconds(0.1);
    LogCapture log;
    iap_->OnPurchaseClicked("coin1");
    EXPECT_TRUE(log.Contains(LogLevel::Info, "coin1"));
    EXPECT_EQ(sandbox_->AwaitingAnswer(), nullptr);
    // By now the store's delay is over, so a press that had been remembered would show up as a
    // purchase awaiting its answer.
    Seconds(6);
    EXPECT_EQ(sandbox_->AwaitingAnswer(), nullptr) << "not started later either";
    EXPECT_EQ(economy_.Coins->Coin(), CoinManager::DefaultCoin);
}

// A second pack pressed while the first awaits the player's answer (two fingers, two buttons) starts no
// second payment; once the store has answered, by a delivery or a cancel, the next press starts one.
TEST_F(IAPManagerTest, APackPressedWhileAnotherAwaitsItsAnswerStartsNothing) {
    Start();
    Seconds(0.3);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "bought");
        // The wallet carries over between the two rounds, so the expected balances are relative to
        // those at the start of the round.
        const int coins = economy_.Coins->Coin(), diamonds = economy_.Diamonds->Diamond();
        LogCapture log;
        iap_->OnPurchaseClicked("coin1");
        iap_->OnPurchaseClicked("pinkgem");
        ASSERT_NE(sandbox_->AwaitingAnswer(), nullptr);
        // The first purchase keeps its place; the second press neither replaces it nor queues
        // behind it.
        EXPECT_EQ(sandbox_->AwaitingAnswer()->Definition.Id, "coin1");
        EXPECT_TRUE(log.Contains(LogLevel::Info, "pinkgem is not started"));
        // The refused press is logged as not started and must not be reported as a failed
        // purchase, since no purchase began.
        EXPECT_FALSE(log.Contains(LogLevel::Info, "purchase failed"));
        if (cancel)
            sandbox_->Cancel();
        else
            sandbox_->Buy();
        Seconds(0.2);
        // coin1 adds 500 when bought and nothing when cancelled, and in both rounds the refused
        // pinkgem leaves the diamonds alone.
        EXPECT_EQ(economy_.Coins->Coin(), coins + (cancel ? 0 : 500));
        EXPECT_EQ(economy_.Diamonds->Diamond(), diamonds);
        iap_->OnPurchaseClicked("pinkgem");
        ASSERT_NE(sandbox_->AwaitingAnswer(), nullptr);
        EXPECT_EQ(sandbox_->AwaitingAnswer()->Definition.Id, "pinkgem");
        // Leaves nothing awaiting an answer, so the next round can start with coin1.
        sandbox_->Cancel();
        Seconds(0.1);
    }
}

TEST_F(IAPManagerTest, AFailedInitialisationOrACancelledPurchaseGrantsNothing) {
    Start({.InitDelay = 0, .InitFails = true});
    Seconds(0.1);
    EXPECT_FALSE(iap_->IsInitialized());
    iap_->OnPurchaseClicked("coin1");
    EXPECT_EQ(sandbox_->AwaitingAnswer(), nullptr);

    // A second engine with its own preferences, wallet and store, since the first one's store has
    // failed and cannot take a purchase to cancel.
    Engine other;
    other.SetPrefs(std::make_shared<MemoryKeyValueStore>());
    auto* sandbox = other.AddSystem<SandboxPurchaseService>(store::SandboxStoreSettings{.InitDelay = 0});
    auto economy = testing_economy::CreateEconomy(other);
    IAPManager* iap = nullptr;
    other.Build([&] { iap = economy.Object->AddComponent<IAPManager>(); });
    other.Step(1.0 / 60.0);
    other.Step(1.0 / 60.0);
    ASSERT_TRUE(iap->IsInitialized());
    LogCapture log;
    iap->OnPurchaseClicked("coin2");
    sandbox->Cancel();
    // One long frame gives a wrongly scheduled delivery time to arrive before the balance is
    // checked.
    other.Step(1.0);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "purchase failed: coin2"));
    EXPECT_EQ(economy.Coins->Coin(), CoinManager::DefaultCoin);
    EXPECT_TRUE(sandbox->PendingProducts().empty());
}

// --- the popups ------------------------------------------------------------------------------------------

class StorePopupsTest : public IAPManagerTest {
protected:
    // The base set-up comes first because it clears the application state and adds the UI system.
    // The store is then started and stepped past its 0.2 s delay, so popups opened by a test find
    // it ready.
    void SetUp() override {
        IAPManagerTest::SetUp();
        content::RegisterStoreTemplates(e_);
        content::RegisterEconomyTemplates(e_);
        MenuAds::ShowWebAds = [this] { ++webAds_; };
        Start();
        Seconds(0.3);
    }
    // The store popups and the exchange popup alive.
    int OpenPopups() const {
        // Objects already being destroyed are skipped, so a popup that has closed itself is not
        // counted while it waits to be removed. An object counts once whichever of the four
        // controllers it carries.
        int n = 0;
        for (const auto& o : e_.Objects())
            if (!o->IsDestroying() && (o->GetComponent<StorePopupController>() || o->GetComponent<CoineShopControll>() ||
                                       o->GetComponent<ShopingPanal>() || o->GetComponent<ExchangePopup>()))
                ++n;
        return n;
    }
    template <class T>
    T* Open() {
        // Gives null when no such popup is open. Moving on replaces the popup, so tests ask again
        // after each move and do not keep the pointer.
        return e_.FindObjectOfType<T>();
    }
    void ReleaseBack() {
        // Key-down and key-up go into separate frames so that the release is seen as a change of
        // its own. The last frame leaves time for the closed popup to go.
        e_.Input().Queue({RawInputEvent::Type::KeyDown, 0, {}, Key::Back});
        e_.Step(1.0 / 60.0);
        e_.Input().Queue({RawInputEvent::Type::KeyUp, 0, {}, Key::Back});
        e_.Step(1.0 / 60.0);
        e_.Step(1.0 / 60.0);
    }
    int webAds_ = 0;
};

TEST_F(StorePopupsTest, MovingBetweenThePopupsLeavesExactlyOneOpen) {
    e_.Instantiate(content::StorePopupPath);
    e_.Step(1.0 / 60.0);
    ASSERT_EQ(OpenPopups(), 1);
    // The chain runs from the diamond store to the package panel, the coin store and the exchange
    // popup. After each move one frame is stepped and the count must still be one: zero would mean
    // a lost successor, two a popup that stayed behind.
    Open<StorePopupController>()->packagebtn();
    e_.Step(1.0 / 60.0);
    EXPECT_EQ(OpenPopups(), 1);
    ASSERT_NE(Open<ShopingPanal>(), nullptr);
    Open<ShopingPanal>()->coinBtn();
    e_.Step(1.0 / 60.0);
    EXPECT_EQ(OpenPopups(), 1);
    ASSERT_NE(Open<CoineShopControll>(), nullptr);
    Open<CoineShopControll>()->GoExchange();
    e_.Step(1.0 / 60.0);
    EXPECT_EQ(OpenPopups(), 1);
    EXPECT_NE(Open<ExchangePopup>(), nullptr);

    // The exchange popup from the first chain is still open, so from here the checks look for
    // particular popups and not at the count.
    e_.Instantiate(content::menus::ShopPanelPath);
    e_.Step(1.0 / 60.0);
    Open<ShopingPanal>()->DiamondBtn();
    e_.Step(1.0 / 60.0);
    EXPECT_NE(Open<StorePopupController>(), nullptr);
    EXPECT_EQ(Open<ShopingPanal>(), nullptr);
    Open<StorePopupController>()->GoExchange();
    e_.Step(1.0 / 60.0);
    EXPECT_EQ(Open<StorePopupController>(), nullptr);
}

TEST_F(StorePopupsTest, TheBackKeyClosesTheDiamondStoreThroughDisposeAndTheOthersWithoutTheWebBanner) {
    struct Case {
        const char* Path;
        bool WebAds;
    };
    // The flag says whether the back key should ask for the web banner; of the three popups the
    // diamond store alone does.
    for (const Case& c : {Case{content::StorePopupPath, true}, Case{content::CoinShopPath, false},
                          Case{content::menus::ShopPanelPath, false}}) {
        SCOPED_TRACE(c.Path);
        webAds_ = 0;
        e_.Instantiate(c.Path);
        e_.Step(1.0 / 60.0);
        ASSERT_EQ(OpenPopups(), 1);
        ReleaseBack();
        EXPECT_EQ(OpenPopups(), 0);
        EXPECT_EQ(webAds_, c.WebAds ? 1 : 0);
    }
    // Their own close buttons ask for the banner.
    for (const char* path : {content::StorePopupPath, content::CoinShopPath, content::menus::ShopPanelPath}) {
        SCOPED_TRACE(path);
        webAds_ = 0;
        GameObject* popup = e_.Instantiate(path);
        e_.Step(1.0 / 60.0);
        // Press must report true, so a close button that is present but cannot be pressed fails
        // here. The three templates share this path to it.
        ASSERT_TRUE(popup->Find("Dim/Panel/CloseBtn")->GetComponent<Button>()->Press());
        e_.Step(1.0 / 60.0);
        EXPECT_EQ(OpenPopups(), 0);
        EXPECT_EQ(webAds_, 1);
    }
}

TEST_F(StorePopupsTest, TheCoinStoresPricesComeFromTheStoreAndItsPackButtonsBuyTheirPack) {
    GameObject* popup = e_.Instantiate(content::CoinShopPath);
    e_.Step(1.0 / 60.0);
    auto* shop = popup->GetComponent<CoineShopControll>();
    ASSERT_NE(shop, nullptr);
    // The labels carry colour names although the packs are coins: Blue stands for coin1, Red for
    // coin2 and Purple for coin6.
    EXPECT_EQ(shop->BluePrice->GetText(), iap_->GetProductWithId("coin1")->Metadata.LocalizedPriceString);
    EXPECT_EQ(shop->PurplePrice->GetText(), iap_->GetProductWithId("coin6")->Metadata.LocalizedPriceString);
    EXPECT_EQ(shop->RedHeader->GetText(), "1,500");
    // Goes through the button itself, so its wiring to the right pack is tested along with the
    // purchase: coin2 matches the 1,500 in its header.
    ASSERT_TRUE(popup->Find("Dim/Panel/coin2")->GetComponent<Button>()->Press());
    ASSERT_NE(sandbox_->AwaitingAnswer(), nullptr);
    EXPECT_EQ(sandbox_->AwaitingAnswer()->Definition.Id, "coin2");
    sandbox_->Buy();
    Seconds(0.2);
    EXPECT_EQ(economy_.Coins->Coin(), CoinManager::DefaultCoin + 1500);
}

// A plain test without the fixture, whose set-up would start a store, so it resets the application
// state itself at both ends.
TEST(StorePopupsWithoutStore, TheCoinStoreKeepsItsDesignedPricesWhenTheStoreIsNotReady) {
    Application::Reset();
    Engine e;
    e.SetPrefs(std::make_shared<MemoryKeyValueStore>());
    e.AddSystem<UiSystem>();
    content::RegisterStoreTemplates(e);
    auto economy = testing_economy::CreateEconomy(e);
    e.Build([&] { economy.Object->AddComponent<IAPManager>(); }); // no purchase service at all
    e.Step(1.0 / 60.0);
    GameObject* popup = e.Instantiate(content::CoinShopPath);
    e.Step(1.0 / 60.0);
    // The template's own text stays in place because there is no store price to put there.
    EXPECT_EQ(popup->GetComponent<CoineShopControll>()->BluePrice->GetText(), "Buy");
    Application::Reset();
}

} // namespace
} // namespace game
