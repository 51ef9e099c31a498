/*
 * Drives the game's menus as a player would, with simulated taps and back key events, then checks
 * what comes of it: open popups, label texts, the active scene and a quit request. The fixture
 * builds the services object before the main menu, and its helpers find active objects by name and
 * tap where they are drawn. Economy values are set through the manager singletons and read back
 * from the labels, which ties the game state to the screen. Frames pass only through Step and
 * Advance, so the tests choose when a delayed change may happen.
 */
#include "../../engine/core/AllocationCount.h"
#include "../../engine/ui/UiTestSupport.h"
#include "../../game/economy/EconomyTestSupport.h"
#include "content/Scenes.h"
#include "content/menus/MenuPopups.h"
#include "content/menus/TopBar.h"
#include "content/popups/EconomyPopups.h"
#include "content/scenes/LaunchScenes.h"
#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "game/economy/EnergyBuyPopupController.h"
#include "game/economy/EnergyManager.h"
#include "game/flow/MenuAds.h"
#include "game/localisation/LanguageItem.h"
#include "game/localisation/LanguageManager.h"
#include "game/screens/TopBarController.h"
#include "game/settings/SettingsPopupController.h"
#include "game/store/StorePopups.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace engine;

namespace content {
namespace {

using game::testing_economy::FakeClock;

// The game's scenes and templates with the services object started, then the main menu on a 1280x720
// screen, so its buttons are pressed where they are drawn.
class MenuScreensTest : public testing_ui::UiTest {
protected:
    void SetUp() override {
        Application::Reset();
        // An empty function stands in for the hook, so a request for an interstitial made through
        // it does nothing here.
        game::MenuAds::ShowInterstitial = [] {};
        RegisterAll(engine_);
        engine_.Build([&] { BuildServicesObject(engine_); });
        Step(); // the services keep through loads once started
        engine_.LoadSceneNow(MainMenu);
        Step();
    }
    void TearDown() override {
        // The hook is not part of the fixture and would outlive it, so it is put back to null
        // before the next test.
        game::MenuAds::ShowInterstitial = nullptr;
        Application::Reset();
    }

    // The active objects of that name.
    std::vector<GameObject*> Active(const std::string& name) const {
        // An object marked for destruction can still be in the engine's list, so it is skipped
        // like an inactive one. The engine keeps ownership: the pointers are for immediate use,
        // not for keeping across steps.
        std::vector<GameObject*> found;
        for (const auto& o : engine_.Objects())
            if (!o->IsDestroying() && o->ActiveInHierarchy() && o->Name == name) found.push_back(o.get());
        return found;
    }
    // A count other than one records a failure but does not stop the test: none gives null,
    // duplicates give the first. Callers that go on to dereference the result need their own
    // check.
    GameObject* One(const std::string& name) const {
        auto found = Active(name);
        EXPECT_EQ(found.size(), 1u) << name;
        return found.empty() ? nullptr : found.front();
    }
    // The assertion leaves only this helper. The calling test continues after a missing button,
    // without the tap.
    void Press(const std::string& name) {
        GameObject* o = One(name);
        ASSERT_NE(o, nullptr) << name;
        Tap(PointOf(o));
    }
    // Key down and key up go into separate frames, so one call is one complete press and takes two
    // steps.
    void ReleaseBack() {
        engine_.Input().Queue({RawInputEvent::Type::KeyDown, 0, {}, Key::Back});
        Step();
        engine_.Input().Queue({RawInputEvent::Type::KeyUp, 0, {}, Key::Back});
        Step();
    }
    // A missing object also reads as "", but One has recorded a failure by then, so a check for an
    // empty label can't pass because the label is gone. The object must have a Text component.
    std::string TextOf(const std::string& name) const {
        GameObject* o = One(name);
        return o ? o->GetComponent<Text>()->GetText() : "";
    }
    game::EnergyManager& Energy() const { return *game::EnergyManager::Instance.Get(); }

    FakeClock clock_;
};

TEST_F(MenuScreensTest, TheControlsCarryTheirNamesOnceAmongTheActiveObjects) {
    for (const char* name :
         {"PlayBtn", "SettingsBtn", "StoreBtn", "EnergyBtn", "CoinText", "DiamondText", "TopBar"})
        EXPECT_NE(One(name), nullptr) << name;
    for (const char* hidden : {"BackBtn", "YesBtn", "NoBtn"})
        EXPECT_TRUE(Active(hidden).empty()) << hidden;
    // The path lookup finds inactive objects too: the back button exists and is merely hidden.
    EXPECT_NE(engine_.FindByPath("Canvas/BackBtn"), nullptr);

    // No two buttons on screen share a name, with the exit popup open too.
    ReleaseBack();
    ReleaseBack();
    ASSERT_NE(One("YesBtn"), nullptr);
    ASSERT_NE(One("NoBtn"), nullptr);
    std::map<std::string, int> buttons;
    for (const auto& o : engine_.Objects())
        if (!o->IsDestroying() && o->ActiveInHierarchy() && o->GetComponent<Button>()) ++buttons[o->Name];
    for (const auto& [name, count] : buttons)
        EXPECT_EQ(count, 1) << name;
}

TEST_F(MenuScreensTest, TheMainMenusButtonsOpenTheirPopupsAndPlayGoesOnToTheWeaponsScreen) {
    Press("SettingsBtn");
    auto* settings = engine_.FindObjectOfType<game::SettingsPopupController>();
    ASSERT_NE(settings, nullptr);
    engine_.Destroy(settings->Object());
    // The step lets the destruction finish before the next button is tapped.
    Step();

    // The store's popups: by the panel's button, the corner's cross and the back key.
    struct Case {
        const char* Button;
        const char* Popup;
        const char* Close; // nullptr: the back key
    };
    const Case cases[] = {{"ShopBtn", "StorePopup", "CloseBtn"},
                          {"PacksBtn", "ShopPanel", "CloseBtn"},
                          {"StoreBtn", "StorePopup", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Button);
        Press(c.Button);
        // A Ref compares equal to null once its object is destroyed, which the check after closing
        // relies on. A raw pointer would keep its old value.
        Ref<GameObject> popup = One(c.Popup);
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->GetComponent<game::StorePopupController>() || popup->GetComponent<game::ShopingPanal>());
        if (c.Close)
            Press(c.Close);
        else
            ReleaseBack();
        EXPECT_EQ(popup, nullptr);
    }

    // The energy popup opens only when a point is missing.
    Press("EnergyBtn");
    EXPECT_EQ(engine_.FindObjectOfType<game::EnergyBuyPopupController>(), nullptr);
    // Energy starts at 5 of 5, so the tap above opened nothing. At 4 one point is missing and the
    // same tap opens the popup.
    Energy().SetEnergy(4);
    Press("EnergyBtn");
    EXPECT_NE(engine_.FindObjectOfType<game::EnergyBuyPopupController>(), nullptr);
    engine_.Destroy(engine_.FindObjectOfType<game::EnergyBuyPopupController>()->Object());
    Step();

    Press("PlayBtn");
    // The tap alone doesn't change the scene; the load comes within the next half second.
    EXPECT_EQ(engine_.ActiveSceneName(), "MainMenu");
    engine_.Advance(0.5);
    EXPECT_EQ(engine_.ActiveSceneName(), "WeaponScreen");
}

TEST_F(MenuScreensTest, TheExitPopupComesWithADoubleBackPressAndItsYesQuitsTheMainMenu) {
    ReleaseBack();
    EXPECT_TRUE(Active("YesBtn").empty());
    ReleaseBack();
    ASSERT_NE(One("YesBtn"), nullptr);
    EXPECT_EQ(TextOf("Question"), "Are you sure you want to leave?");
    Press("NoBtn");
    EXPECT_TRUE(Active("YesBtn").empty());

    // Time passes here so that the presses above stay apart from the next pair.
    engine_.Advance(1.0);
    ReleaseBack();
    ReleaseBack();
    ReleaseBack(); // hides it again
    EXPECT_TRUE(Active("YesBtn").empty());
    // With no pause after the press that hid the popup, one more press is enough to open it,
    // unlike the first press of the test.
    ReleaseBack();
    ASSERT_NE(One("YesBtn"), nullptr);
    // Opening the popup must not request the quit by itself; only the Yes button does.
    EXPECT_FALSE(Application::QuitRequested());
    Press("YesBtn");
    EXPECT_TRUE(Application::QuitRequested());
    EXPECT_EQ(engine_.ActiveSceneName(), "MainMenu");
}

TEST_F(MenuScreensTest, TheTopBarShowsTheWalletAndTheEnergyWithTheTimeToTheNextPoint) {
    EXPECT_EQ(TextOf("CoinText"), "1000");
    EXPECT_EQ(TextOf("DiamondText"), "10");
    EXPECT_EQ(TextOf("EnergyText"), "5/5");
    EXPECT_EQ(TextOf("EnergyTimer"), "");
    // The slider holds points, not a fraction: full is 5, not 1.
    auto* energyBar = One("Energy")->GetComponent<Slider>();
    EXPECT_FLOAT_EQ(energyBar->Value(), 5);

    // Spends one point, 5 to 4, which also starts the countdown. The labels below are read without
    // a step in between, so they must change within the setter calls.
    Energy().PlayGame();
    game::CoinManager::Instance->SetCoin(1250);
    game::DiamondManager::instance->SetDiamond(3);
    EXPECT_EQ(TextOf("CoinText"), "1250");
    EXPECT_EQ(TextOf("DiamondText"), "3");
    EXPECT_EQ(TextOf("EnergyText"), "4/5");
    EXPECT_FLOAT_EQ(energyBar->Value(), 4);
    engine_.Advance(1.0);
    const std::string first = TextOf("EnergyTimer");
    // One second in, the label may read either value depending on how the frames round. The next
    // check therefore counts from this reading: two seconds after 5:00 is 4:58, after 4:59 it is
    // 4:57.
    EXPECT_TRUE(first == "5:00" || first == "4:59") << first;
    engine_.Advance(2.0);
    EXPECT_EQ(TextOf("EnergyTimer"), first == "5:00" ? "4:58" : "4:57");
}

TEST_F(MenuScreensTest, EveryWordOfTheMenuScreensIsInEveryLanguageAndAChoiceChangesThem) {
    ReleaseBack();
    ReleaseBack(); // the exit popup open
    for (const char* path : {StorePopupPath, menus::ShopPanelPath})
        engine_.Instantiate(path);
    Step();
    // Inactive objects are scanned as well, so hidden labels need their words too. The set keeps
    // one entry for an id shared by several labels.
    std::set<std::string> ids;
    for (const auto& o : engine_.Objects())
        if (auto* item = o->GetComponent<game::LanguageItem>()) ids.insert(item->Id);
    // Without this list, a scan that found no labels would let the language loop below pass with
    // nothing checked.
    for (const char* expected :
         {"Play", "Settings", "Store", "Packs", "Diamonds", "Facebook", "Twitter", "MoreGames", "RateUs",
          "Back", "ExitTitle", "ExitQuestion", "Yes", "No", "DiamondPacks", "ChooseStore", "Exchange",
          "WatchVideo"})
        EXPECT_TRUE(ids.count(expected)) << expected;
    auto* languages = game::LanguageManager::Instance.Get();
    ASSERT_NE(languages, nullptr);
    ASSERT_GE(languages->Languages.size(), 3u);
    for (const auto& language : languages->Languages)
        for (const std::string& id : ids)
            EXPECT_TRUE(language.Words.count(id)) << language.Name << " has no " << id;

    ASSERT_TRUE(languages->SetLanguage(languages->Languages[1].Id));
    Step();
    const auto& words = languages->Languages[1].Words;
    EXPECT_EQ(One("PlayBtn")->Find("Text")->GetComponent<Text>()->GetText(), words.at("Play"));
    EXPECT_EQ(One("YesBtn")->Find("Text")->GetComponent<Text>()->GetText(), words.at("Yes"));
    // If the translation equalled the id, the label check above could pass without any translation
    // taking place.
    EXPECT_NE(words.at("Play"), "Play");
}

TEST_F(MenuScreensTest, ASteadyFrameOfTheMainMenuAllocatesNothingWhileTheEnergyTimerRuns) {
    // Offline from here: the configuration fetch, once a run, is over or waits for a connection.
    Application::SetNetworkOverride(false);
    // A spent point keeps the countdown running, so its text changes during the measured seconds.
    Energy().PlayGame();
    engine_.Advance(3.0); // every label and the timer have shown their first values
    testing_core::AllocationCount count;
    engine_.Advance(3.0);
    // The count stops before the label is read below, since building those strings may allocate.
    EXPECT_EQ(count.Stop(), 0u);
    // About six seconds of the five minutes are gone, near 4:54. Comparing three characters
    // accepts 4:50 to 4:59, so frame rounding doesn't matter.
    EXPECT_EQ(TextOf("EnergyTimer").substr(0, 3), "4:5");
}

} // namespace
} // namespace content
