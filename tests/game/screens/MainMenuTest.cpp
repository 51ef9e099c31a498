/*
 * Presses the main menu's operations directly and checks what each one leaves behind: a popup
 * object, an ad request, an opened address, a scene change or a spent energy point. The fixture
 * routes the ad hooks and the address opener into two lists, and gives the popups templates whose
 * objects can be found by name. A test calls Open first, since the menu pointer is null until
 * scene 2 has been built. TearDown clears the hooks because they capture the fixture and would
 * outlive it.
 */
#include "game/screens/MainMenu.h"

#include "../economy/EconomyTestSupport.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "game/flow/MenuAds.h"
#include "game/screens/Launch.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace engine;

namespace game {
namespace {

using testing_economy::CreateEconomy;
using testing_economy::FakeClock;

// The main menu's controller in scene 2 of a build list of the game's names, with templates that only
// make an object named after themselves.
class MainMenuTest : public ::testing::Test {
protected:
    static constexpr double Frame = 1.0 / 60;

    void SetUp() override {
        Application::Reset();
        Application::SetUrlOpener([this](const std::string& url) { opened.push_back(url); });
        MenuAds::ShowInterstitial = [this] { asked.push_back("interstitial"); };
        MenuAds::ShowWebAds = [this] { asked.push_back("web"); };
        for (const char* name : {"Settings", "Store", "Shop"})
            e.RegisterTemplate(std::string("Test/") + name,
                               [name](Engine& en, GameObject*) { return en.CreateObject(name); });
        const char* names[] = {"Loading",      "SplashScreen",  "MainMenu",
                               "WeaponScreen", "MissionScreen", "PlayScene"};
        std::vector<SceneInfo> list;
        for (int i = 0; i < 6; ++i)
            list.push_back({i, names[i], [](Engine&) {}});
        // Only the main menu gets content; the other five scenes stay empty, so a change of scene
        // shows in the active name alone.
        list[2].Build = [this](Engine& en) {
            GameObject* canvas = en.CreateObject("Canvas");
            menu = canvas->AddComponent<MainMenuController>();
            menu->SettingsPopup = "Test/Settings";
            menu->StorePopup = "Test/Store";
            menu->Shoppanal = "Test/Shop";
            menu->BackBtn = en.CreateObject("BackBtn", canvas);
        };
        e.SetBuildList(list);
    }
    void TearDown() override {
        MenuAds::ShowInterstitial = nullptr;
        MenuAds::ShowWebAds = nullptr;
        Application::Reset();
    }

    // The step after the load lets the controller's start run, which resets the time scale and
    // hides the back button.
    void Open() {
        e.LoadSceneNow(2);
        e.Step(Frame);
    }

    Engine e;
    FakeClock clock;
    MainMenuController* menu = nullptr;
    std::vector<std::string> opened, asked;
};

TEST_F(MainMenuTest, AtStartTheTimeRunsAgainAndTheBackButtonIsHidden) {
    e.SetTimeScale(0);
    Open();
    EXPECT_FLOAT_EQ(e.Time().Scale, 1);
    EXPECT_FALSE(menu->BackBtn->ActiveSelf());
}

TEST_F(MainMenuTest, PlayGoesToTheWeaponsScreenHalfASecondLater) {
    Open();
    const double pressed = e.Time().GameTime;
    menu->WeaponScreenBtnClicked();
    while (e.ActiveSceneName() == "MainMenu" && e.Time().GameTime - pressed < 2)
        e.Step(Frame);
    EXPECT_EQ(e.ActiveSceneName(), "WeaponScreen");
    const double waited = e.Time().GameTime - pressed;
    // The change can land only on a frame boundary, so up to one frame beyond the half second is
    // accepted; 1e-9 absorbs the rounding of the summed frame times.
    EXPECT_GE(waited, 0.5 - 1e-9);
    EXPECT_LE(waited, 0.5 + Frame + 1e-9);
}

TEST_F(MainMenuTest, EachButtonDoesWhatItsOperationSays) {
    Open();
    auto economy = CreateEconomy(e);
    e.Step(Frame);

    menu->OpenSettingsPopup();
    EXPECT_NE(e.FindByPath("Settings"), nullptr);
    EXPECT_EQ(asked, std::vector<std::string>{"interstitial"});
    // Emptied so that the later check shows that neither the shop nor the store popup asked for an
    // ad.
    asked.clear();

    menu->PackageBtn();
    EXPECT_NE(e.FindByPath("Shop"), nullptr);
    menu->OpenStorePopup();
    EXPECT_NE(e.FindByPath("Store"), nullptr);
    EXPECT_TRUE(asked.empty());

    // The social buttons each ask for a web banner and nothing else.
    menu->Facebook();
    menu->Twitter();
    menu->MoreGame();
    EXPECT_EQ(asked, (std::vector<std::string>{"web", "web", "web"}));
    EXPECT_TRUE(opened.empty());

    menu->RateClick();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], Loading1::RateAddress());

    // Nothing at all, and the hidden test control takes an energy point.
    const auto objects = e.Objects().size();
    // The object count is taken just before this call, so a popup made by it would show as a
    // difference.
    menu->WatchVideoClicked();
    EXPECT_EQ(e.Objects().size(), objects);
    EXPECT_EQ(economy.Energy->Energy(), 5);
    menu->RemoveCoinTest();
    EXPECT_EQ(economy.Energy->Energy(), 4);
    e.Step(Frame);
    EXPECT_EQ(e.ActiveSceneName(), "MainMenu");
}

TEST_F(MainMenuTest, WithoutTheAdHookTheWebBannerRequestIsLogged) {
    // Takes away the hook that SetUp installed, so the request has to end in the log; the capture
    // starts after Open to leave out lines from the start.
    MenuAds::ShowWebAds = nullptr;
    Open();
    LogCapture log;
    menu->Twitter();
    EXPECT_TRUE(log.Contains(LogLevel::Info, "web ads requested"));
}

} // namespace
} // namespace game
