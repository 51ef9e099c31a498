/*
 * Checks what the energy popup's two buttons and the back key do to the points, the diamonds and
 * the popup itself. Each test uses Open to store the balances, create the managers that load them
 * and show the popup, then acts on it, steps the engine and reads the managers again. The popup is
 * held through a Ref, which compares equal to nullptr once the popup is gone.
 */
#include "game/economy/EnergyBuyPopupController.h"

#include "EconomyTestSupport.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"

#include <gtest/gtest.h>
#include <string>

using namespace engine;

namespace game {
namespace {

using testing_economy::CreateEconomy;
using testing_economy::Economy;
using testing_economy::FakeClock;

// Serves both as the template's name and as the text expected in the error when that template is
// not registered.
constexpr const char* StorePath = "Popups/StorePopup";

// The services with `energy` points and `diamonds`, and an open energy popup.
std::pair<Economy, Ref<EnergyBuyPopupController>> Open(Engine& e, int energy, int diamonds) {
    // Both balances must be stored before CreateEconomy, because the managers read them when they
    // are created. With no reference time stored, missing points start a fresh interval and none
    // is credited.
    e.Prefs().SetInt(EnergyManager::EnergyKey, energy);
    e.Prefs().SetInt(DiamondManager::DiamondKey, diamonds);
    Economy economy = CreateEconomy(e);
    EnergyBuyPopupController* popup = nullptr;
    e.Build([&] {
        popup = e.CreateObject("EnergyBuyPopup")->AddComponent<EnergyBuyPopupController>();
        popup->StorePopup = StorePath;
    });
    e.Step(1.0 / 60);
    return {economy, popup};
}

class EnergyBuyPopupTest : public ::testing::Test {
protected:
    void TearDown() override { Application::Reset(); }
    // As a fixture member it is installed before the test body creates an engine, and the few
    // frames run here are far too short to earn a point.
    FakeClock clock;
};

TEST_F(EnergyBuyPopupTest, TheRefillCostsOneHundredDiamondsAndShortDiamondsOpenTheStoreInstead) {
    struct Case {
        int Energy, Diamonds;
        int EnergyAfter, DiamondsAfter;
        bool Closed, Store;
    };
    // The price is the same however many points are missing: 0 and 4 points both become 5 for 100
    // diamonds. With full energy and enough diamonds nothing is bought and the popup stays open.
    const Case cases[] = {
        {0, 150, 5, 50, true, false}, {3, 100, 5, 0, true, false}, {4, 1000, 5, 900, true, false},
        {0, 99, 0, 99, true, true},   {-2, 0, -2, 0, true, true},  {5, 150, 5, 150, false, false},
        {5, 40, 5, 40, true, true}, // the diamonds are looked at first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Energy) + " points, " + std::to_string(c.Diamonds) + " diamonds");
        Engine e;
        e.RegisterTemplate(StorePath, [](Engine& en, GameObject*) { return en.CreateObject("Store"); });
        auto [economy, popup] = Open(e, c.Energy, c.Diamonds);

        popup->BuyEnergyClicked();
        // The popup is looked at only after this frame, which gives its closing time to take
        // effect.
        e.Step(1.0 / 60);
        EXPECT_EQ(economy.Energy->Energy(), c.EnergyAfter);
        EXPECT_EQ(economy.Diamonds->Diamond(), c.DiamondsAfter);
        EXPECT_EQ(e.Prefs().GetInt(DiamondManager::DiamondKey), c.DiamondsAfter);
        EXPECT_EQ(popup == nullptr, c.Closed);
        EXPECT_EQ(e.FindByPath("Store") != nullptr, c.Store);
    }
}

TEST_F(EnergyBuyPopupTest, AMissingStoreTemplateIsLoggedAndThePopupStillCloses) {
    Engine e;
    LogCapture log;
    auto [economy, popup] = Open(e, 1, 20);
    // 20 diamonds are too few, so this asks for the store, whose template was not registered in
    // this engine.
    popup->BuyEnergyClicked();
    e.Step(1.0 / 60);
    EXPECT_EQ(popup, nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, StorePath));
    EXPECT_EQ(economy.Energy->Energy(), 1);
    EXPECT_EQ(economy.Diamonds->Diamond(), 20);
}

TEST_F(EnergyBuyPopupTest, TheVideoLeavesThePopupOpenAndHoldingTheBackKeyClosesIt) {
    Engine e;
    auto [economy, popup] = Open(e, 2, 300);
    LogCapture log;
    popup->WatchVideoClicked();
    e.StepFrames(2);
    EXPECT_NE(popup, nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "video"));
    EXPECT_EQ(economy.Energy->Energy(), 2);

    // Closed while the key is down, without waiting for its release.
    e.Input().Queue({RawInputEvent::Type::KeyDown, 0, {}, Key::Back});
    // Only the key press was queued, so a popup that waited for the release would still be open
    // after this frame.
    e.Step(1.0 / 60);
    EXPECT_EQ(popup, nullptr);
    EXPECT_EQ(economy.Energy->Energy(), 2);
    EXPECT_EQ(economy.Diamonds->Diamond(), 300);
}

} // namespace
} // namespace game
