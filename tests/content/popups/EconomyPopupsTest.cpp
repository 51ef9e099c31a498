/*
 * Drives the exchange and energy popups through taps, typing and the back key, then checks the
 * wallet and energy they leave behind. Launch stores the starting balances, builds the services
 * object with its managers and registers the popup templates; Open then creates a popup by its
 * path. The tests read labels through Part and TextOf and balances through the manager accessors,
 * so both sides of a purchase are seen. Launch has to come before Open and the accessors.
 */
#include "content/popups/EconomyPopups.h"

#include "../../engine/ui/UiTestSupport.h"
#include "../../game/economy/EconomyTestSupport.h"
#include "engine/app/Application.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "game/economy/CoinManager.h"
#include "game/economy/DiamondManager.h"
#include "game/economy/EnergyManager.h"
#include "game/screens/Launch.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace engine;

namespace content {
namespace {

using game::testing_economy::FakeClock;

// The services object as the launch scene builds it, the economy's templates and the UI on a 1280x720
// screen, so popups are pressed where they are drawn.
class EconomyPopupsTest : public testing_ui::UiTest {
protected:
    void TearDown() override { Application::Reset(); }

    // Coins get no stored value here, so the tests start from the manager's own 1000.
    void Launch(int energy, int diamonds) {
        // Both values go into the store before the managers exist, so they start from these and
        // not from a new player's defaults.
        engine_.Prefs().SetInt(game::EnergyManager::EnergyKey, energy);
        engine_.Prefs().SetInt(game::DiamondManager::DiamondKey, diamonds);
        engine_.Build([&] {
            services_ = engine_.CreateObject("MainScripts");
            services_->Tag = game::ServicesTag;
            AddEconomyManagers(services_);
        });
        RegisterEconomyTemplates(engine_);
    }
    GameObject* Open(const char* path) {
        GameObject* popup = engine_.Instantiate(path);
        // One frame runs before the popup is handed back, so its labels can be read and its
        // buttons tapped.
        Step();
        return popup;
    }
    // Paths are relative to the panel, so "ConfirmBtn" is looked up as "Dim/Panel/ConfirmBtn".
    static GameObject* Part(GameObject* popup, const std::string& path) {
        return popup->Find("Dim/Panel/" + path);
    }
    // The path must lead to an object with a Text, as neither lookup is checked for null.
    static std::string TextOf(GameObject* popup, const std::string& path) {
        return Part(popup, path)->GetComponent<Text>()->GetText();
    }
    game::CoinManager& Coins() const { return *services_->GetComponent<game::CoinManager>(); }
    game::DiamondManager& Diamonds() const { return *services_->GetComponent<game::DiamondManager>(); }
    game::EnergyManager& Energy() const { return *services_->GetComponent<game::EnergyManager>(); }

    FakeClock clock_;
    // Null until a test builds the services; the three accessors dereference it unchecked.
    GameObject* services_ = nullptr;
};

TEST_F(EconomyPopupsTest, TheManagersComeWalletFirstAndANewPlayerStoresOnlyTheEnergy) {
    engine_.Build([&] {
        services_ = engine_.CreateObject("MainScripts");
        AddEconomyManagers(services_);
    });
    const auto& parts = services_->Components();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_NE(dynamic_cast<game::CoinManager*>(parts[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<game::DiamondManager*>(parts[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<game::EnergyManager*>(parts[2].get()), nullptr);
    Step();
    // Coins and diamonds at their starting amounts leave no key behind after the first frame.
    EXPECT_EQ(engine_.Prefs().Keys(), std::vector<std::string>{game::EnergyManager::EnergyKey});
}

TEST_F(EconomyPopupsTest, TheExchangeTakesTypingClampsItToTheBalanceAndConfirms) {
    Launch(5, 7);
    // A Ref compares equal to null once its object is destroyed, which is how the tests see a
    // popup close; a raw pointer would dangle.
    Ref<GameObject> popup = Open(ExchangePopupPath);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(TextOf(popup.Get(), "TitleBand/Title"), "Exchange");
    EXPECT_EQ(TextOf(popup.Get(), "Balance/DiamondText"), "7");
    EXPECT_EQ(TextOf(popup.Get(), "Preview/CoinText"), "0");

    Tap(PointOf(Part(popup.Get(), "DiamondIF")));
    // 20 is more than the 7 diamonds held, so the field falls back to 7 and the preview shows 7 *
    // 5 = 35 coins.
    Type("20");
    Step();
    EXPECT_EQ(Part(popup.Get(), "DiamondIF")->GetComponent<InputField>()->GetText(), "7");
    EXPECT_EQ(TextOf(popup.Get(), "DiamondIF/Text"), "7");
    EXPECT_EQ(TextOf(popup.Get(), "Preview/CoinText"), "35");

    Tap(PointOf(Part(popup.Get(), "ConfirmBtn")));
    EXPECT_EQ(popup, nullptr);
    EXPECT_EQ(Diamonds().Diamond(), 0);
    // The 1000 starting coins plus the 35 bought.
    EXPECT_EQ(Coins().Coin(), 1035);
}

TEST_F(EconomyPopupsTest, BothPopupsCloseByTheirCloseButtonOrTheBackKeyWithoutAnyChange) {
    // With 300 diamonds and energy at 2 of 5 a refill at 100 would be possible, so unchanged
    // figures show that closing bought nothing.
    Launch(2, 300);
    for (const char* path : {ExchangePopupPath, EnergyBuyPopupPath}) {
        // All four passes share one engine and one set of managers, so each must leave the popup
        // closed and the balances untouched for the next.
        for (bool byBackKey : {false, true}) {
            SCOPED_TRACE(std::string(path) + (byBackKey ? ", back key" : ", close button"));
            Ref<GameObject> popup = Open(path);
            ASSERT_NE(popup, nullptr);
            if (byBackKey) {
                // Held for a frame, then released: the energy popup goes while it is held, the exchange
                // popup at the release.
                engine_.Input().Queue({RawInputEvent::Type::KeyDown, 0, {}, Key::Back});
                Step();
                engine_.Input().Queue({RawInputEvent::Type::KeyUp, 0, {}, Key::Back});
                Step();
                Step();
            } else {
                Tap(PointOf(Part(popup.Get(), "CloseBtn")));
            }
            EXPECT_EQ(popup, nullptr);
            EXPECT_EQ(Diamonds().Diamond(), 300);
            EXPECT_EQ(Coins().Coin(), 1000);
            EXPECT_EQ(Energy().Energy(), 2);
        }
    }
}

TEST_F(EconomyPopupsTest, TheEnergyPopupShowsEnergyTimerAndPriceAndItsButtonsReachTheController) {
    Launch(3, 150);
    Ref<GameObject> popup = Open(EnergyBuyPopupPath);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(TextOf(popup.Get(), "TitleBand/Title"), "Energy");
    EXPECT_EQ(TextOf(popup.Get(), "Status/EnergyText"), "3 / 5");
    EXPECT_EQ(TextOf(popup.Get(), "Status/TimerText"), "5:00");
    EXPECT_EQ(TextOf(popup.Get(), "Refill/Price"), "100");
    engine_.Advance(2.0);
    EXPECT_EQ(TextOf(popup.Get(), "Status/TimerText"), "4:58");
    // No frame is stepped before the next check: the label has to follow the change within the
    // call itself.
    Energy().SetEnergy(4);
    EXPECT_EQ(TextOf(popup.Get(), "Status/EnergyText"), "4 / 5");

    // The capture must exist before the tap to hear what it logs.
    LogCapture log;
    Tap(PointOf(Part(popup.Get(), "Video/VideoBtn")));
    // The video button leaves the popup open, which the refill tap below relies on.
    EXPECT_NE(popup, nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "video"));

    Tap(PointOf(Part(popup.Get(), "Refill/RefillBtn")));
    EXPECT_EQ(popup, nullptr);
    EXPECT_EQ(Energy().Energy(), 5);
    // The refill takes its price of 100 from 150 and lifts the energy from 4 to the full 5.
    EXPECT_EQ(Diamonds().Diamond(), 50);
}

} // namespace
} // namespace content
