/*
 * Builds a top bar beside a real wallet and steps the engine a sixtieth of a second at a time to
 * check its labels, energy slider, popup buttons and the double press of the back key. Launch
 * creates the wallet, the bar and the exit popup over the saved preferences, so a test that wants
 * particular balances writes them first. The tests then change the wallet, call the bar's button
 * methods or queue key events, and read the result from the labels, the popup's active state or
 * the object tree. The advertisement hook is static, so set-up and tear-down handle it around the
 * tests.
 */
#include "../economy/EconomyTestSupport.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/ui/Widgets.h"
#include "game/flow/MenuAds.h"
#include "game/screens/PayExit.h"
#include "game/screens/TopBarController.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace engine;

namespace game {
namespace {

using testing_economy::CreateEconomy;
using testing_economy::Economy;
using testing_economy::FakeClock;

// The services object's wallet and energy, a top bar with its labels and energy slider, and the exit
// popup made after the bar, so that the popup's behaviour runs after the bar's in each frame.
class TopBarTest : public ::testing::Test {
protected:
    static constexpr double Frame = 1.0 / 60;

    void SetUp() override {
        // Both popups are bare root objects here, so a test can tell by path whether one was
        // opened. The slider made in Launch is also called Energy, but it sits under TopBar and
        // the path "Energy" does not reach it.
        Application::Reset();
        e.RegisterTemplate("Test/EnergyPopup",
                           [](Engine& en, GameObject*) { return en.CreateObject("Energy"); });
        e.RegisterTemplate("Test/StorePopup",
                           [](Engine& en, GameObject*) { return en.CreateObject("Store"); });
        MenuAds::ShowInterstitial = [this] { ++interstitials; };
    }
    void TearDown() override {
        // The hook captures this fixture, so it must not outlive it.
        MenuAds::ShowInterstitial = nullptr;
        Application::Reset();
    }

    void Launch(int energy = 5) {
        // Saved before the economy is created, so that the energy manager starts from this value.
        e.Prefs().SetInt(EnergyManager::EnergyKey, energy);
        economy = CreateEconomy(e);
        e.Build([&] {
            economy.Object->AddComponent<ScreenManager>();
            GameObject* bar = e.CreateObject("TopBar");
            top = bar->AddComponent<TopBarController>();
            top->CoinText = e.CreateObject("CoinText", bar)->AddComponent<Text>();
            top->DiamondText = e.CreateObject("DiamondText", bar)->AddComponent<Text>();
            top->EnergyText = e.CreateObject("EnergyText", bar)->AddComponent<Text>();
            top->Energy = e.CreateObject("Energy", bar)->AddComponent<Slider>();
            top->EnergyPopup = "Test/EnergyPopup";
            top->StorePopup = "Test/StorePopup";
            popup = e.CreateObject("ExitPopup");
            popup->AddComponent<PayExit>()->Exitfalse = popup;
            top->Exitpopup = popup;
        });
        // By the end of this frame the labels are filled and the exit popup is hidden.
        e.Step(Frame);
    }

    // Releases the back key at each of the given times (seconds from now), stepping frames until `until`;
    // returns how many times the exit popup appeared.
    int ReleasesAt(const std::vector<double>& times, double until) {
        const auto start = e.Time().Frame;
        std::vector<std::uint64_t> frames;
        // Times become frame numbers: 0.3 s is 18 frames, so its release falls on start + 20. The
        // offset of 2 leaves room for the key-down one frame ahead: a release at 0.0 falls on
        // start + 2 and its key-down on start + 1, the first frame stepped below.
        for (double t : times)
            frames.push_back(start + 2 + static_cast<std::uint64_t>(std::lround(t / Frame)));
        int shows = 0;
        bool shown = popup->ActiveSelf();
        while (e.Time().Frame < start + 2 + static_cast<std::uint64_t>(std::lround(until / Frame))) {
            const auto next = e.Time().Frame + 1;
            for (auto f : frames) {
                if (f == next + 1) e.Input().Queue({RawInputEvent::Type::KeyDown, 0, {}, Key::Back});
                if (f == next) e.Input().Queue({RawInputEvent::Type::KeyUp, 0, {}, Key::Back});
            }
            e.Step(Frame);
            // Counts changes from hidden to shown, compared between frame ends, so a popup that
            // stays open counts once.
            if (popup->ActiveSelf() && !shown) ++shows;
            shown = popup->ActiveSelf();
        }
        return shows;
    }

    Engine e;
    FakeClock clock;
    Economy economy;
    TopBarController* top = nullptr;
    GameObject* popup = nullptr;
    int interstitials = 0;
};

TEST_F(TopBarTest, AtStartItHidesTheExitPopupAndShowsTheBalancesAndTheEnergy) {
    e.Prefs().SetInt(CoinManager::CoinKey, 1234);
    e.Prefs().SetInt(DiamondManager::DiamondKey, 56);
    Launch(3);
    EXPECT_FALSE(popup->ActiveSelf());
    EXPECT_EQ(top->CoinText->GetText(), "1234");
    EXPECT_EQ(top->DiamondText->GetText(), "56");
    EXPECT_FLOAT_EQ(top->Energy->MaxValue, 5);
    EXPECT_FLOAT_EQ(top->Energy->Value(), 3);
    EXPECT_EQ(top->EnergyText->GetText(), "3/5");
    // Launch assigns none of these references; the bar has to find them itself.
    EXPECT_EQ(top->CoinMngr.Get(), economy.Coins);
    EXPECT_EQ(top->EnergyMngr.Get(), economy.Energy);
    EXPECT_EQ(top->DiamondMngr.Get(), economy.Diamonds);
    EXPECT_NE(top->ScreenMngr.Get(), nullptr);
    EXPECT_EQ(TopBarController::Instance.Get(), top);
}

TEST_F(TopBarTest, ItFollowsTheWalletAndTheEnergyUntilItIsDestroyed) {
    Launch(5);
    economy.Coins->SetCoin(40);
    economy.Diamonds->SetDiamond(-3);
    economy.Energy->SetEnergy(2);
    // No frame is stepped after the changes: the labels follow the managers' events at once. A
    // negative balance is shown as it is.
    EXPECT_EQ(top->CoinText->GetText(), "40");
    EXPECT_EQ(top->DiamondText->GetText(), "-3");
    EXPECT_FLOAT_EQ(top->Energy->Value(), 2);
    EXPECT_EQ(top->EnergyText->GetText(), "2/5");

    e.Destroy(top->Object());
    e.Step(Frame);
    // The bar was the sole listener, so a count above zero would mean a subscription that outlived
    // it.
    EXPECT_EQ(economy.Coins->CoinChanged().Count(), 0u);
    EXPECT_EQ(economy.Diamonds->DiamondChanged().Count(), 0u);
    EXPECT_EQ(economy.Energy->EnergyChanged().Count(), 0u);
    economy.Coins->SetCoin(41); // nobody left to tell
    EXPECT_EQ(TopBarController::Instance.Get(), nullptr);
}

TEST_F(TopBarTest, TwoBackReleasesWithinHalfASecondOfTheFirstOpenTheExitPopup) {
    struct Case {
        std::vector<double> Times;
        int Shows;
        bool ShownAtEnd;
        const char* Why;
    };
    // The half second is counted from the first release of a pair, and a release while the popup
    // is open hides it and counts as a first one. In the last case 0.0 and 0.45 open it, 0.55
    // hides it and opens a window up to 1.05, and 1.2 comes too late.
    const Case cases[] = {
        {{0.0}, 0, false, "one release does nothing"},
        {{0.0, 0.3}, 1, true, "a double press"},
        {{0.0, 0.6}, 0, false, "0.6 s apart"},
        {{0.0, 0.6, 1.2}, 0, false, "three presses 0.6 s apart"},
        {{0.0, 0.2, 0.4}, 1, false, "the third hides it and starts a new pair"},
        {{0.0, 0.2, 0.4, 0.6}, 2, true, "the third and the fourth are a pair of their own"},
        {{0.0, 0.45, 0.55, 1.2}, 1, false, "the third's window runs from the third"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // A new bar (and wallet) for each case, so no count or window carries over.
        if (top) {
            e.Destroy(top->Object());
            e.Destroy(popup);
            e.Destroy(economy.Object);
            e.Step(Frame);
        }
        Launch();
        // Running a full second past the last release lets an open window expire, which is why the
        // count must be back at zero afterwards.
        EXPECT_EQ(ReleasesAt(c.Times, c.Times.back() + 1.0), c.Shows);
        EXPECT_EQ(popup->ActiveSelf(), c.ShownAtEnd);
        EXPECT_EQ(top->exitCount, 0u);
    }
}

TEST_F(TopBarTest, TheEnergyButtonOpensThePopupOnlyBelowTheMaximumAndAlwaysAsksForAnInterstitial) {
    Launch(5);
    top->OpenEnergyBuyPopup();
    // With 5 of 5 there is nothing to buy and no popup opens, yet the advertisement is still
    // requested.
    EXPECT_EQ(e.FindByPath("Energy"), nullptr);
    EXPECT_EQ(interstitials, 1);
    economy.Energy->SetEnergy(4);
    top->OpenEnergyBuyPopup();
    EXPECT_NE(e.FindByPath("Energy"), nullptr);
    EXPECT_EQ(interstitials, 2);

    top->OpenStorePopup();
    EXPECT_NE(e.FindByPath("Store"), nullptr);
    // The store button asks for no advertisement, so the count stays where the energy button left
    // it.
    EXPECT_EQ(interstitials, 2);
}

TEST_F(TopBarTest, WithoutTheAdHookTheInterstitialRequestIsLogged) {
    // SetUp has installed a hook, so it is removed again to reach the fallback.
    MenuAds::ShowInterstitial = nullptr;
    Launch(5);
    LogCapture log;
    top->OpenEnergyBuyPopup();
    EXPECT_TRUE(log.Contains(LogLevel::Info, "interstitial requested"));
}

} // namespace
} // namespace game
