// Two fingers released together over a control that spends or grants: the game's real screens and popups
// act once. Before, Start and Retry spent two energy points for one mission and the exchange ran twice.
#include "../../engine/ui/UiTestSupport.h"
#include "../../game/economy/EconomyTestSupport.h"
#include "content/Scenes.h"
#include "content/popups/EconomyPopups.h"
#include "content/scenes/LaunchScenes.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/app/Application.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/CollisionWorld.h"
#include "game/armory/WeaponsManager.h"
#include "game/campaign/LevelsManager.h"
#include "game/economy/CoinManager.h"
#include "game/economy/DiamondManager.h"
#include "game/economy/EnergyManager.h"
#include "game/flow/MenuAds.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace engine;

namespace content {
namespace {

class TwoFingersTest : public testing_ui::UiTest {
public:
    void SetUp() override {
        Application::Reset();
        game::MenuAds::ShowInterstitial = [] {};
        // The play scene's systems, so that a mission entered here is built as in the game.
        engine_.AddSystem<CollisionWorld>();
        engine_.AddSystem<NavigationSystem>();
        engine_.AddSystem<AnimationSystem>();
        RegisterAll(engine_);
        engine_.Build([&] { BuildServicesObject(engine_); });
        Step();
    }
    void TearDown() override {
        game::MenuAds::ShowInterstitial = nullptr;
        Application::Reset();
    }

    // The one active object called `name` (under a parent called `parent`, when given).
    GameObject* Active(const std::string& name, const std::string& parent = "") const {
        GameObject* found = nullptr;
        for (const auto& o : engine_.Objects()) {
            if (o->IsDestroying() || !o->ActiveInHierarchy() || o->Name != name) continue;
            if (!parent.empty() && (!o->Parent() || o->Parent()->Name != parent)) continue;
            EXPECT_EQ(found, nullptr) << "two active objects called " << name;
            found = o.get();
        }
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void Press(const std::string& name, const std::string& parent = "") {
        if (GameObject* o = Active(name, parent)) Tap(PointOf(o));
    }
    // Two fingers down on the control in one frame and both up in the next.
    void TwoFingers(const std::string& name, const std::string& parent = "") {
        GameObject* o = Active(name, parent);
        ASSERT_NE(o, nullptr);
        const Vec2 at = PointOf(o);
        Down(at, 0);
        Down(at, 1);
        Step();
        Up(at, 0);
        Up(at, 1);
        Step();
        Step();
    }

    game::CoinManager& Coins() const { return *game::CoinManager::Instance.Get(); }
    game::DiamondManager& Diamonds() const { return *game::DiamondManager::instance.Get(); }
    game::EnergyManager& Energy() const { return *game::EnergyManager::Instance.Get(); }
    Engine& E() { return engine_; }
    void Load(SceneNumber scene) {
        engine_.LoadSceneNow(scene);
        Step();
    }
    void Open(const char* popup) {
        engine_.Build([&] { engine_.Instantiate(popup); });
        Step();
    }
    using UiTest::Step;

    game::testing_economy::FakeClock clock_;
};

struct Case {
    const char* Name;
    std::function<void(TwoFingersTest&)> Arrive; // to the screen or popup with the control on it
    const char* Control;
    const char* Parent;
    int Coins, Diamonds, Energy; // afterwards, from 1000, 500 and 5
    const char* Scene;           // the scene afterwards
    int SceneLoads;              // loads the two fingers caused
};

void TapWithTwoFingers(TwoFingersTest& t, const Case& c) {
    t.Coins().SetCoin(1000);
    t.Diamonds().SetDiamond(500);
    t.Energy().SetEnergy(5);
    c.Arrive(t);
    const std::uint64_t loads = t.E().SceneLoadCount();
    t.TwoFingers(c.Control, c.Parent);
    EXPECT_EQ(t.Coins().Coin(), c.Coins);
    EXPECT_EQ(t.Diamonds().Diamond(), c.Diamonds);
    EXPECT_EQ(t.Energy().Energy(), c.Energy);
    EXPECT_EQ(t.E().ActiveSceneName(), c.Scene);
    EXPECT_EQ(t.E().SceneLoadCount() - loads, static_cast<std::uint64_t>(c.SceneLoads));
}

TEST_F(TwoFingersTest, EachControlThatSpendsOrGrantsActsOnceForTwoFingersInOneFrame) {
    const Case cases[] = {
        {"the mission screen's start", [](TwoFingersTest& t) { t.Load(MissionScreen); }, "StartBtn", "Card",
         1000, 500, 4, "PlayScene", 1},
        {"a rifle's purchase",
         [](TwoFingersTest& t) {
             t.Load(WeaponScreen);
             t.Press("RiflesBtn");
             t.Press("Steyr Scout", "Entries");
             t.Coins().SetCoin(5000);
         },
         "BuyBtn", "RiflePanel", 3500, 500, 5, "WeaponScreen", 0},
        {"an upgrade",
         [](TwoFingersTest& t) {
             t.Load(WeaponScreen);
             t.Press("UpgradeBtn");
             t.Press("MuzzleBtn");
         },
         "BuyBtn", "UpgradePanel", 880, 500, 5, "WeaponScreen", 0}, // the Steyr's muzzle, 120
        {"the exchange",
         [](TwoFingersTest& t) {
             t.Load(MainMenu);
             t.Open(ExchangePopupPath);
             t.Active("DiamondIF")->GetComponent<InputField>()->SetText("10");
             t.Step();
         },
         "ConfirmBtn", "", 1050, 490, 5, "MainMenu", 0},
        {"the energy refill",
         [](TwoFingersTest& t) {
             t.Load(MainMenu);
             t.Energy().SetEnergy(1);
             t.Open(EnergyBuyPopupPath);
         },
         "RefillBtn", "", 1000, 400, 5, "MainMenu", 0},
        {"the retry after a failure",
         [](TwoFingersTest& t) {
             game::LevelsManager* levels = game::LevelsManager::Instance.Get();
             levels->SetActiveCity(levels->GetCityWithId(0));
             levels->SetActiveMissionGroup(levels->GetMissionGroupWithId(0));
             levels->SetActiveMission(levels->ActiveMissionGroup()->Missions[0].get());
             t.Load(PlayScene);
             // The fail panel as a failure shows it.
             t.E().FindByPath("PlayHud/FailedPanel")->SetActive(true);
             t.Step();
         },
         "RestartBtn", "FailedPanel", 1000, 500, 4, "PlayScene", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TapWithTwoFingers(*this, c);
    }
}

} // namespace
} // namespace content
