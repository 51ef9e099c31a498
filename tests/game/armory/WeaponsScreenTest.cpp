// The weapons screen as the game builds it, on the shipped catalogue: the rifle list's buttons, buying
// rifles and upgrades with the wallet's balances, the upgrade panel's part buttons, the stat previews,
// the camera's flight to a part and back, the panels and the ways out, and the damage alert popup.
#include "content/Scenes.h"
#include "content/popups/EconomyPopups.h"
#include "content/scenes/LaunchScenes.h"
#include "content/scenes/WeaponScreen.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Resources.h"
#include "engine/render/Render.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "game/armory/DamageAlertPopupScript.h"
#include "game/armory/UpgradeMenuControler.h"
#include "game/armory/WeaponListController.h"
#include "game/armory/WeaponStatHudController.h"
#include "game/armory/WeaponsManager.h"
#include "game/armory/WeaponsScreenController.h"
#include "game/economy/CoinManager.h"
#include "game/economy/DiamondManager.h"
#include "game/flow/MenuAds.h"
#include "game/screens/Launch.h"
#include "game/flow/MenuAds.h"
#include "tests/engine/core/AllocationCount.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace engine;

namespace game {
namespace {

// Fixture for the tests that drive the real scene. A test writes its preferences first, calls
// Open, then works through object paths with Press, Shown and TextAt. The four controller pointers
// are null until Open fills them and belong to the current engine, so after Fresh they must not be
// used until Open has run again.
class WeaponsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::Reset();
        // The render settings live outside the engine, so a copy is kept here and put back in
        // TearDown. Otherwise what one scene sets would still hold in the next test.
        saved_ = WorldRenderSettings();
        e->AddSystem<UiSystem>();
        e->Input().SetScreenSize({1280, 720});
        content::RegisterAll(*e);
        // The store's popup as a marker the tests can count, whatever the store will look like.
        e->RegisterTemplate(content::StorePopupPath, [](Engine& en, GameObject* parent) {
            // The name must stay the one StorePopups looks for.
            return en.CreateObject("StorePopup", parent);
        });
    }
    // A new engine with nothing built, for the next case of a table.
    void Fresh() {
        // TearDown has to come before SetUp here: it puts the render settings back, and SetUp then
        // saves them again. Without it, saved_ would take over whatever the previous case had
        // changed.
        TearDown();
        // Resetting first destroys the old engine before the new one is made. Assigning the result
        // of make_unique directly would have both alive for a moment.
        owner_.reset();
        owner_ = std::make_unique<Engine>();
        // SetUp and all helpers go through e, so it must point to the new engine before SetUp
        // runs.
        e = owner_.get();
        SetUp();
    }
    void TearDown() override {
        WorldRenderSettings() = saved_;
        Resources::ClearOverrides();
        Application::Reset();
    }
    // The services with these balances, then the screen after its first step.
    void Open(int coins = CoinManager::DefaultCoin, int diamonds = DiamondManager::DefaultDiamond) {
        // The balances go into the preferences before the services are built, so the managers
        // start from them instead of being changed afterwards.
        e->Prefs().SetInt(CoinManager::CoinKey, coins);
        e->Prefs().SetInt(DiamondManager::DiamondKey, diamonds);
        e->Build([&] { content::BuildServicesObject(*e); });
        e->StepFrames(1); // the services object becomes persistent at its start
        e->LoadSceneNow(content::WeaponScreen);
        e->StepFrames(1);
        screen = e->FindObjectOfType<WeaponsScreenController>();
        // The list and the upgrade menu are looked up with true because their panels are hidden
        // when the screen opens.
        list = e->FindObjectOfType<WeaponListController>(true);
        menu = e->FindObjectOfType<UpgradeMenuControler>(true);
        stats = e->FindObjectOfType<WeaponStatHudController>();
        ASSERT_TRUE(screen && list && menu && stats);
    }
    // The four accessors look the services object up by its tag on each call and keep no pointer,
    // so they stay right after Fresh. They dereference the result directly and therefore need Open
    // to have run.
    WeaponsManager& Armory() { return *e->FindWithTag(ServicesTag)->GetComponent<WeaponsManager>(); }
    CoinManager& Coins() { return *e->FindWithTag(ServicesTag)->GetComponent<CoinManager>(); }
    DiamondManager& Diamonds() { return *e->FindWithTag(ServicesTag)->GetComponent<DiamondManager>(); }
    ScreenManager& Screens() { return *e->FindWithTag(ServicesTag)->GetComponent<ScreenManager>(); }

    GameObject* At(const std::string& path) { return e->FindByPath(path); }
    // Null both when the path leads nowhere and when the object there has no Button.
    Button* ButtonAt(const std::string& path) {
        GameObject* o = At(path);
        return o ? o->GetComponent<Button>() : nullptr;
    }
    // Presses the control (it must be pressable) and lets a frame pass.
    void Press(const std::string& path) {
        Button* b = ButtonAt(path);
        ASSERT_NE(b, nullptr) << path;
        ASSERT_TRUE(b->Press()) << path << " cannot be pressed";
        e->StepFrames(1);
    }
    // Looks at the whole chain of parents, so a button that is active under a hidden panel counts
    // as not shown. A path that finds nothing also gives false.
    bool Shown(const std::string& path) {
        GameObject* o = At(path);
        return o && o->ActiveInHierarchy();
    }
    // A missing text gives a message with the path instead of an empty string, because some checks
    // expect an empty text and must not pass on a missing object.
    std::string TextAt(const std::string& path) {
        GameObject* o = At(path);
        Text* t = o ? o->GetComponent<Text>() : nullptr;
        return t ? t->GetText() : "<no text at " + path + ">";
    }
    // Counts root objects only, and skips those already marked for destruction, which may still be
    // listed.
    int StorePopups() {
        int n = 0;
        for (GameObject* root : e->RootObjects())
            if (!root->IsDestroying() && root->Name == "StorePopup") ++n;
        return n;
    }
    std::string Shown3D() { return screen->SelectedWeapon ? screen->SelectedWeapon->Name : "<none>"; }

    static constexpr const char* List = "Canvas/RiflePanel";
    // Entries and Parts end in a slash so that a name can be appended, while List does not and its
    // users add the slash. One side of each join has to be a std::string, since two C strings
    // cannot be added.
    static constexpr const char* Entries = "Canvas/RiflePanel/Entries/";
    static constexpr const char* Parts = "Canvas/UpgradePanel/Parts/";

    std::unique_ptr<Engine> owner_ = std::make_unique<Engine>();
    // Must stay declared after owner_: members are initialised in the order of declaration, and
    // this one reads owner_.
    Engine* e = owner_.get();
    RenderSettings saved_;
    WeaponsScreenController* screen = nullptr;
    WeaponListController* list = nullptr;
    UpgradeMenuControler* menu = nullptr;
    WeaponStatHudController* stats = nullptr;
};

TEST_F(WeaponsScreenTest, OpensOnTheSelectedRifleWithTheBottomMenuAndTheCameraAtRest) {
    Open();
    EXPECT_EQ(Screens().ActiveScreen, Enums::Screen::Weapon);
    // The test stores nothing about weapons, so this is the rifle the game selects by default.
    EXPECT_EQ(Shown3D(), "Dragunov SVD");
    EXPECT_TRUE(screen->SelectedWeapon->Find("Scope"));
    EXPECT_TRUE(Shown("Canvas/BottomMenu/PlayBtn"));
    EXPECT_FALSE(Shown("Canvas/UpgradePanel"));
    EXPECT_FALSE(Shown(List));
    EXPECT_EQ(TextAt("Canvas/StatPanel/Name"), "Dragunov SVD");
    EXPECT_EQ(TextAt("Canvas/StatPanel/DamageStat/Value"), "70");
    EXPECT_EQ(TextAt("Canvas/StatPanel/RangeStat/Value"), "1300ft");
    EXPECT_EQ(TextAt("Canvas/StatPanel/StabilityStat/Value"), "40%");
    EXPECT_EQ(TextAt("Canvas/StatPanel/MaxZoomStat/Value"), "4x");
    EXPECT_EQ(TextAt("Canvas/StatPanel/ClipSizeStat/Value"), "10");
    EXPECT_EQ(TextAt("Canvas/StatPanel/ReloadStat/Value"), "3.4s");
    const Vec3 cam = screen->Camera->Position();
    EXPECT_NEAR(glm::length(cam - WeaponsScreenController::RestPosition), 0.0f, 1e-3f);
    // One entry per catalogue rifle, named by it.
    for (const auto& w : Armory().AllWeapons)
        EXPECT_NE(ButtonAt(Entries + w->Name), nullptr) << w->Name;
}

TEST_F(WeaponsScreenTest, TheListShowsBuyForARifleNotOwnedSelectForAnotherOwnedAndNeitherForTheSelected) {
    // The Steyr owned too, the Dragunov selected.
    e->Prefs().SetString(WeaponsManager::UserUpgradesKey,
                        R"({"Weapons":[ {"Name":"Steyr Scout", "Ammo":"0", "Body":"0", "Clip":"0", "Grip":"0", )"
                        R"("Muzzle":"0", "Scope":"0", "Purchased":"true"} ]})");
    Open();
    Press("Canvas/BottomMenu/RiflesBtn");
    EXPECT_EQ(Screens().ActiveScreen, Enums::Screen::WeaponBuy);
    struct Case {
        const char* Rifle;
        bool Buy, Select;
        const char* Price;
    };
    // The Dragunov comes first and last. The first time both buttons have yet to be shown; the
    // last time the Barrett has just brought up Buy, so the tap has to hide it again. A null price
    // means the label is not checked.
    const Case cases[] = {
        {"Dragunov SVD", false, false, nullptr},
        {"Steyr Scout", false, true, nullptr},
        {"Remington M24", true, false, "3500"},
        {"Barrett M82A1", true, false, "150"},
        {"Dragunov SVD", false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Rifle);
        // Tapping only shows a rifle. The Steyr offers Select after its tap, and the Dragunov is
        // still the selected one at the end of the table.
        Press(Entries + std::string(c.Rifle));
        EXPECT_EQ(Shown(std::string(List) + "/BuyBtn"), c.Buy);
        EXPECT_EQ(Shown(std::string(List) + "/SelectBtn"), c.Select);
        if (c.Price) {
            EXPECT_EQ(TextAt(std::string(List) + "/BuyBtn/Text"), c.Price);
        }
        EXPECT_EQ(Shown3D(), c.Rifle) << "the tapped rifle's model";
        EXPECT_EQ(TextAt("Canvas/StatPanel/Name"), c.Rifle);
    }
    // An entry whose rifle the catalogue lacks hides both.
    Press(Entries + std::string("Barrett M82A1"));
    list->WeaponSelected("No such rifle");
    EXPECT_FALSE(Shown(std::string(List) + "/BuyBtn"));
    EXPECT_FALSE(Shown(std::string(List) + "/SelectBtn"));
}

TEST_F(WeaponsScreenTest, BuyingARifleTakesExactlyItsPriceInItsCurrencyAndOneShortOpensTheStore) {
    struct Case {
        const char* Rifle;
        int Coins, Diamonds;
        bool Bought;
        int CoinsAfter, DiamondsAfter;
    };
    // Each pair of rows sits on either side of a price: 150 diamonds for the Barrett, 1500 coins
    // for the Steyr. The other balance must come through unchanged, and in the last row 2000
    // diamonds do not make up for the one missing coin.
    const Case cases[] = {
        {"Barrett M82A1", 500, 150, true, 500, 0},
        {"Barrett M82A1", 500, 149, false, 500, 149},
        {"Steyr Scout", 1500, 7, true, 0, 7},
        {"Steyr Scout", 1499, 2000, false, 1499, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Rifle) + " with " + std::to_string(c.Coins) + " coins, " +
                     std::to_string(c.Diamonds) + " diamonds");
        Fresh();
        Open(c.Coins, c.Diamonds);
        Press("Canvas/BottomMenu/RiflesBtn");
        Press(Entries + std::string(c.Rifle));
        Press(std::string(List) + "/BuyBtn");
        EXPECT_EQ(Coins().Coin(), c.CoinsAfter);
        EXPECT_EQ(Diamonds().Diamond(), c.DiamondsAfter);
        // The stored balance is checked as well as the manager's. The default of -1 equals no
        // expected balance, so a key that was never written fails the check.
        EXPECT_EQ(e->Prefs().GetInt(CoinManager::CoinKey, -1), c.CoinsAfter);
        EXPECT_EQ(e->Prefs().GetInt(DiamondManager::DiamondKey, -1), c.DiamondsAfter);
        EXPECT_EQ(Armory().GetWeaponWithName(c.Rifle)->Purchased, c.Bought);
        // Buying also selects the rifle, with no press on Select. A refused purchase leaves the
        // Dragunov selected.
        EXPECT_EQ(Armory().SelectedWeapon->Name, c.Bought ? c.Rifle : "Dragunov SVD");
        // The default is an empty string, so the refused cases also require that the Dragunov's
        // name has been stored.
        EXPECT_EQ(e->Prefs().GetString(WeaponsManager::SelectedWeaponNameKey, ""), c.Bought ? c.Rifle : "Dragunov SVD");
        EXPECT_EQ(StorePopups(), c.Bought ? 0 : 1);
        // After a refusal the Buy button stays, so the player can try again after a visit to the
        // store.
        EXPECT_EQ(Shown(std::string(List) + "/BuyBtn"), !c.Bought);
        EXPECT_EQ(Shown(std::string(Entries) + c.Rifle + "/Selected"), c.Bought) << "the entry reads Selected";
        EXPECT_EQ(Shown(std::string(Entries) + c.Rifle + "/Price"), !c.Bought);
    }
}

// A second press that reaches the controller once the purchase is made (pressed in the same frame from
// code, or through another path than its hidden button) charges nothing more.
TEST_F(WeaponsScreenTest, ARifleOrAnUpgradeBoughtIsNotChargedAgainByASecondPress) {
    Open(5000, 10);
    Press("Canvas/BottomMenu/RiflesBtn");
    Press(Entries + std::string("Steyr Scout"));
    list->BuySelectedWeapon();
    list->BuySelectedWeapon();
    EXPECT_EQ(Coins().Coin(), 3500);
    EXPECT_TRUE(Armory().GetWeaponWithName("Steyr Scout")->Purchased);

    Fresh();
    Open(1000, 10);
    Press("Canvas/BottomMenu/UpgradeBtn");
    Press(std::string(Parts) + "MuzzleBtn");
    menu->BuyUpgrade();
    menu->BuyUpgrade();
    EXPECT_EQ(Coins().Coin(), 920);
    EXPECT_EQ(Armory().SelectedWeapon->LevelOf(Enums::Upgrade::Muzzle), 1);
    EXPECT_EQ(e->Prefs().GetInt(CoinManager::CoinKey, -1), 920);
}

TEST_F(WeaponsScreenTest, SelectingAnOwnedRifleStoresItAndBackShowsTheSelectedRifleAgain) {
    e->Prefs().SetString(WeaponsManager::UserUpgradesKey,
                        R"({"Weapons":[ {"Name":"Steyr Scout", "Ammo":"0", "Body":"0", "Clip":"0", "Grip":"0", )"
                        R"("Muzzle":"0", "Scope":"0", "Purchased":"true"} ]})");
    Open();
    Press("Canvas/BottomMenu/RiflesBtn");
    // The Remington is not owned, so the tap changes the model, the stats and the Buy button, and
    // Back has to undo all three.
    Press(Entries + std::string("Remington M24"));
    Press("Canvas/BackBtn");
    EXPECT_EQ(Shown3D(), "Dragunov SVD") << "leaving the list shows the selected rifle";
    EXPECT_EQ(TextAt("Canvas/StatPanel/Name"), "Dragunov SVD");
    EXPECT_EQ(TextAt("Canvas/StatPanel/DamageStat/Value"), "70");
    EXPECT_FALSE(Shown(std::string(List) + "/BuyBtn"));
    EXPECT_FALSE(At(std::string(List) + "/BuyBtn")->ActiveSelf()) << "hidden, not only with its panel";
    EXPECT_TRUE(Shown("Canvas/BottomMenu"));

    Press("Canvas/BottomMenu/RiflesBtn");
    Press(Entries + std::string("Steyr Scout"));
    Press(std::string(List) + "/SelectBtn");
    EXPECT_EQ(Armory().SelectedWeapon->Name, "Steyr Scout");
    EXPECT_EQ(e->Prefs().GetString(WeaponsManager::SelectedWeaponNameKey, ""), "Steyr Scout");
    EXPECT_FALSE(Shown(std::string(List) + "/SelectBtn"));
    EXPECT_TRUE(Shown(std::string(Entries) + "Steyr Scout/Selected"));
    // The rifle selected before falls back to the Owned label.
    EXPECT_TRUE(Shown(std::string(Entries) + "Dragunov SVD/Owned"));
    Press("Canvas/BackBtn");
    EXPECT_EQ(Shown3D(), "Steyr Scout");
}

TEST_F(WeaponsScreenTest, BuyingAnUpgradeTakesExactlyItsPriceAndOneShortOpensTheStore) {
    // The Dragunov's first muzzle level costs 80 coins.
    for (int coins : {80, 79}) {
        SCOPED_TRACE(coins);
        Fresh();
        Open(coins, 3);
        Press("Canvas/BottomMenu/UpgradeBtn");
        EXPECT_EQ(Screens().ActiveScreen, Enums::Screen::WeaponUpgrade);
        Press(Parts + std::string("MuzzleBtn"));
        ASSERT_TRUE(Shown("Canvas/UpgradePanel/BuyBtn"));
        EXPECT_EQ(TextAt("Canvas/UpgradePanel/BuyBtn/Text"), "80");
        // The previews are differences, not totals: +2 on the base damage of 70 gives the 72
        // checked after the purchase.
        EXPECT_EQ(TextAt("Canvas/StatPanel/DamageStat/UpgradeValue"), "+2");
        EXPECT_EQ(TextAt("Canvas/StatPanel/RangeStat/UpgradeValue"), "+60ft");
        Press("Canvas/UpgradePanel/BuyBtn");
        const bool bought = coins == 80;
        EXPECT_EQ(Coins().Coin(), bought ? 0 : 79);
        EXPECT_EQ(e->Prefs().GetInt(CoinManager::CoinKey, -1), bought ? 0 : 79);
        EXPECT_EQ(Diamonds().Diamond(), 3);
        EXPECT_EQ(Armory().SelectedWeapon->LevelOf(Enums::Upgrade::Muzzle), bought ? 1 : 0);
        // Looks for the level as it is written in the saved text, a quoted number: "Muzzle":"1"
        // after buying. The text must also be there after a refusal, then with "0".
        EXPECT_NE(e->Prefs().GetString(WeaponsManager::UserUpgradesKey, "").find(R"("Muzzle":")" + std::string(bought ? "1" : "0")),
                  std::string::npos);
        EXPECT_EQ(StorePopups(), bought ? 0 : 1);
        EXPECT_EQ(Shown("Canvas/UpgradePanel/BuyBtn"), !bought);
        if (bought) {
            EXPECT_EQ(TextAt("Canvas/StatPanel/DamageStat/Value"), "72");
            // With the level bought the preview is emptied, not set to a zero difference.
            EXPECT_EQ(TextAt("Canvas/StatPanel/DamageStat/UpgradeValue"), "");
            EXPECT_EQ(TextAt(Parts + std::string("MuzzleBtn/Level")), "1/5");
        }
    }
}

TEST_F(WeaponsScreenTest, BuyingThePartsLastLevelMakesItsButtonUnusable) {
    // Muzzle at level 4 of 5: one left.
    e->Prefs().SetString(WeaponsManager::UserUpgradesKey,
                        R"({"Weapons":[ {"Name":"Dragunov SVD", "Ammo":"0", "Body":"0", "Clip":"0", "Grip":"0", )"
                        R"("Muzzle":"4", "Scope":"0", "Purchased":"true"} ]})");
    // Enough coins that the price cannot be what stops the purchase, and no diamonds, so the level
    // has to be payable in coins alone.
    Open(100000, 0);
    Press("Canvas/BottomMenu/UpgradeBtn");
    for (const char* part : {"MuzzleBtn", "AmmoBtn", "BodyBtn", "GripBtn", "ScopeBtn", "ClipBtn"})
        EXPECT_TRUE(ButtonAt(Parts + std::string(part))->Interactable) << part;
    EXPECT_EQ(TextAt(Parts + std::string("MuzzleBtn/Level")), "4/5");
    Press(Parts + std::string("MuzzleBtn"));
    Press("Canvas/UpgradePanel/BuyBtn");
    EXPECT_EQ(Armory().SelectedWeapon->LevelOf(Enums::Upgrade::Muzzle), 5);
    EXPECT_FALSE(ButtonAt(Parts + std::string("MuzzleBtn"))->Interactable);
    // A button that is not interactable refuses the press and returns false, which is also what
    // makes the Press helper fail on it.
    EXPECT_FALSE(ButtonAt(Parts + std::string("MuzzleBtn"))->Press());
    EXPECT_TRUE(ButtonAt(Parts + std::string("AmmoBtn"))->Interactable);
    EXPECT_TRUE(Shown(Parts + std::string("MuzzleBtn/Max")));
    EXPECT_FALSE(Shown(Parts + std::string("MuzzleBtn/Level")));
    // A part without a next level offers nothing.
    menu->ShowUpgradeInfo(Enums::Upgrade::Muzzle);
    EXPECT_FALSE(Shown("Canvas/UpgradePanel/BuyBtn"));
}

TEST_F(WeaponsScreenTest, TheUpgradePanelJudgesThePartsOfTheRifleSelectedWhenItOpens) {
    // Every Steyr part fully upgraded, the Dragunov not at all.
    std::string full = R"({"Name":"Steyr Scout", "Ammo":"9", "Body":"9", "Clip":"9", "Grip":"9", "Muzzle":"9", )"
                       R"("Scope":"9", "Purchased":"true"})";
    // The levels are stored as 9, and the last check needs that to leave the Steyr's muzzle
    // without a next level. The Dragunov is not in the list and keeps its parts at the start.
    e->Prefs().SetString(WeaponsManager::UserUpgradesKey, R"({"Weapons":[ )" + full + " ]}");
    Open();
    Press("Canvas/BottomMenu/UpgradeBtn");
    // This first opening matters: it sets the buttons for the Dragunov, so the second opening
    // fails if it keeps their state instead of judging the Steyr anew.
    EXPECT_TRUE(ButtonAt(Parts + std::string("MuzzleBtn"))->Interactable);
    Press("Canvas/BackBtn");
    Press("Canvas/BottomMenu/RiflesBtn");
    Press(Entries + std::string("Steyr Scout"));
    Press(std::string(List) + "/SelectBtn");
    Press("Canvas/BackBtn");
    Press("Canvas/BottomMenu/UpgradeBtn");
    EXPECT_FALSE(ButtonAt(Parts + std::string("MuzzleBtn"))->Interactable);
}

// The stat panel alone, with the game's slider ranges.
class WeaponStatPreviewTest : public WeaponsScreenTest {};

TEST_F(WeaponStatPreviewTest, ADamageUpgradeDrawsItsBarToTheNewValueAndTheReloadBarKeepsTheOldLength) {
    Open();
    // A local rifle with round numbers keeps the expected lengths independent of the catalogue.
    // The controller only gets a pointer to it, so the rifle has to outlive that use.
    Weapon rifle;
    rifle.Name = "Test rifle";
    rifle.BaseDamage = 100;
    rifle.BaseReloadTime = 3;
    stats->ShownWeapon = &rifle;
    // The ranges are fixed here because the bar lengths below are fractions of them.
    stats->DamageSlider->MaxValue = 500;
    stats->ReloadSlider->MaxValue = 5;
    WeaponUpgrade up;
    up.Damage = 10;
    up.ReloadTime = -0.5f;
    stats->ShowUpgradeInfo(up);
    // The bar is 190 wide at full range, and the new damage is 100 + 10 = 110, so 110 / 500 * 190
    // = 41.8.
    EXPECT_FLOAT_EQ(stats->DamageUpgrade->SizeDelta.x, 41.8f);
    EXPECT_FLOAT_EQ(stats->DamageUpgrade->SizeDelta.y, 6);
    EXPECT_EQ(stats->DamageUpgradeText->GetText(), "+10");
    // Less time is better, so the roles are swapped: the slider itself drops to the new 3 - 0.5 =
    // 2.5, and the upgrade bar stays at the old 3 / 5 * 190 = 114 and shows beyond it.
    EXPECT_FLOAT_EQ(stats->ReloadSlider->Value(), 2.5f);
    EXPECT_FLOAT_EQ(stats->ReloadUpgrade->SizeDelta.x, 3.0f / 5 * 190);
    EXPECT_EQ(stats->ReloadUpgradeText->GetText(), "-0.5s");
    EXPECT_EQ(stats->RangeUpgradeText->GetText(), "") << "no delta, no preview";
    stats->ResetWeaponData();
    EXPECT_FLOAT_EQ(stats->DamageUpgrade->SizeDelta.x, 0);
    EXPECT_FLOAT_EQ(stats->ReloadSlider->Value(), 3);
    EXPECT_EQ(stats->DamageUpgradeText->GetText(), "");
    EXPECT_EQ(stats->ReloadText->GetText(), "3s");
    // The rifle dies at the end of this body while the engine lives on in the fixture, so the
    // pointer has to be cleared first.
    stats->ShownWeapon = nullptr;
}

TEST(WeaponStatFormatTest, TimesHaveUpTo7SignificantDigitsAndNoTrailingZeros) {
    // In float, 3.4 - 0.3 comes out a little above 3.1, about 3.1000001. Seven digits round that
    // to 3.100000, and dropping the zeros leaves 3.1. The last case shows that the seventh digit
    // is rounded, not cut off.
    const std::pair<float, const char*> cases[] = {{3.5f, "3.5"}, {2, "2"}, {3.4f - 0.3f, "3.1"}, {0.3f, "0.3"},
                                                   {2.65f, "2.65"}, {1.2345678f, "1.234568"}};
    for (auto [v, text] : cases)
        EXPECT_EQ(WeaponStatHudController::FormatTime(v), text) << v;
}

TEST_F(WeaponsScreenTest, APartButtonFliesTheCameraToThePartIn0_6SecondsAndBackFlightTakesAsLong) {
    Open();
    Press("Canvas/BottomMenu/UpgradeBtn");
    e->Advance(1.0); // the model turned to face front
    // Read after the wait above, since a part's place moves with the turning model and the checks
    // below compare against these stored points.
    const Vec3 scope = screen->PartPosition(Enums::Upgrade::Scope);
    const Vec3 muzzle = screen->PartPosition(Enums::Upgrade::Muzzle);
    EXPECT_GT(glm::length(scope - muzzle), 100.0f) << "parts have places of their own";
    const Vec3 target = scope + WeaponsScreenController::PartViewOffset;
    const Vec3 rest = WeaponsScreenController::RestPosition;
    // Pressed without the helper, which would let a frame pass before the start time is taken.
    ASSERT_TRUE(ButtonAt(Parts + std::string("ScopeBtn"))->Press());
    const double began = e->Time().GameTime;
    EXPECT_NEAR(glm::length(screen->TargetPos - target), 0.0f, 1e-3f);
    e->StepFrames(18); // 0.3 s
    // The share of the flight is taken from the game time that really passed: 18 frames at 60 a
    // second are 0.3 s, and 0.3 / 0.6 = 0.5. The camera must then be halfway along a straight line
    // at even speed.
    const float half = static_cast<float>((e->Time().GameTime - began) / 0.6);
    EXPECT_NEAR(glm::length(screen->Camera->Position() - (rest + (target - rest) * half)), 0.0f, 0.05f);
    // Another 18 frames make 36, the full 0.6 s.
    e->StepFrames(18);
    EXPECT_NEAR(glm::length(screen->Camera->Position() - target), 0.0f, 1e-2f);
    const Quat down = Math::FromEuler({25, 0, 0});
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(std::abs(glm::dot(screen->Camera->Rotation(), down)), 1.0f, 1e-5f);
    e->StepFrames(30);
    EXPECT_NEAR(glm::length(screen->Camera->Position() - target), 0.0f, 1e-2f) << "it stays at the part";

    Press("Canvas/BackBtn");
    EXPECT_EQ(Screens().ActiveScreen, Enums::Screen::Weapon);
    EXPECT_FALSE(Shown("Canvas/UpgradePanel"));
    // The helper has already stepped one frame, so this makes 35, about 0.583 s and just short of
    // the flight's end. The two frames after the check make 37 and pass it.
    e->StepFrames(34);
    EXPECT_GT(glm::length(screen->Camera->Position() - rest), 1.0f) << "still on its way back";
    e->StepFrames(2);
    EXPECT_NEAR(glm::length(screen->Camera->Position() - rest), 0.0f, 1e-2f);
    EXPECT_NEAR(std::abs(glm::dot(screen->Camera->Rotation(), Math::Identity())), 1.0f, 1e-5f);
}

TEST_F(WeaponsScreenTest, TheModelTurnsWithTheHorizontalAxisAndADragButFacesFrontOnTheUpgradePanel) {
    Open();
    RawInputEvent right{RawInputEvent::Type::KeyDown};
    right.KeyCode = Key::Right;
    e->Input().Queue(right);
    // The key counts as held until its release is queued, so the angle grows for half a second:
    // 200 * 0.5 = 100 degrees. The tolerance of 4 leaves room for one more frame, which adds about
    // 3.3.
    e->Advance(0.5);
    right.Kind = RawInputEvent::Type::KeyUp;
    e->Input().Queue(right);
    e->StepFrames(1);
    EXPECT_NEAR(screen->weaponTargetAngle, 100.0f, 4.0f) << "200 degrees a second";
    const float afterKeys = screen->weaponTargetAngle;
    RawInputEvent down{RawInputEvent::Type::FingerDown};
    // The touch starts in the middle of the 1280 by 720 screen and gets a frame of its own, so the
    // next event is a movement of exactly 10 pixels.
    down.Position = {640, 360};
    e->Input().Queue(down);
    e->StepFrames(1);
    RawInputEvent move{RawInputEvent::Type::FingerMove};
    move.Position = {650, 360};
    e->Input().Queue(move);
    e->StepFrames(1);
    // A drag turns the model by -30 degrees a second for each pixel moved in the frame: 10 * -30 /
    // 60 = -5 degrees. Dragging right therefore turns it against the right key.
    EXPECT_NEAR(screen->weaponTargetAngle, afterKeys + 10 * -30.0f / 60, 1e-3f);
    RawInputEvent up{RawInputEvent::Type::FingerUp};
    up.Position = {650, 360};
    e->Input().Queue(up);
    // The model follows its target angle over time, so it gets two seconds before the two are
    // compared.
    e->Advance(2);
    const float turned = Math::ToEuler(screen->SelectedWeapon->LocalRotation()).y;
    // The angle read back from a rotation may differ from the target by a full turn, so the
    // shortest difference is compared.
    EXPECT_NEAR(Math::DeltaAngle(turned, screen->weaponTargetAngle), 0.0f, 1.0f);
    Press("Canvas/BottomMenu/UpgradeBtn");
    e->Advance(3);
    EXPECT_EQ(screen->weaponTargetAngle, 0);
    EXPECT_NEAR(std::abs(glm::dot(screen->SelectedWeapon->LocalRotation(), Math::Identity())), 1.0f, 1e-3f);
}

TEST_F(WeaponsScreenTest, PlayLeavesForTheMissionScreenAndBackForTheMainMenuHalfASecondLater) {
    for (const char* control : {"Canvas/BottomMenu/PlayBtn", "Canvas/BackBtn"}) {
        SCOPED_TRACE(control);
        const bool play = std::string(control).ends_with("PlayBtn");
        Fresh();
        Open();
        int interstitials = 0;
        MenuAds::ShowInterstitial = [&] { ++interstitials; };
        Press(control);
        EXPECT_FALSE(Shown("Canvas/BottomMenu"));
        e->StepFrames(27);
        EXPECT_EQ(e->ActiveSceneName(), "WeaponScreen");
        EXPECT_EQ(interstitials, 0) << "the mission screen's interstitial is asked for on arrival";
        e->StepFrames(4);
        EXPECT_EQ(e->ActiveSceneName(), play ? "MissionScreen" : "MainMenu");
        EXPECT_EQ(interstitials, play ? 1 : 0);
        MenuAds::ShowInterstitial = nullptr;
    }
}

TEST_F(WeaponsScreenTest, TheUpgradeAndRiflePanelsAskForAnInterstitialAndBackDoesNot) {
    Open();
    int interstitials = 0;
    MenuAds::ShowInterstitial = [&] { ++interstitials; };
    Press("Canvas/BottomMenu/UpgradeBtn");
    EXPECT_EQ(interstitials, 1);
    Press("Canvas/BackBtn");
    Press("Canvas/BottomMenu/RiflesBtn");
    EXPECT_EQ(interstitials, 2);
    Press("Canvas/BackBtn");
    EXPECT_EQ(interstitials, 2);
    MenuAds::ShowInterstitial = nullptr;
}

TEST_F(WeaponsScreenTest, TheDamageAlertPopupLeadsToTheArmoryOrClosesWithItsButtonsAndTheBackKey) {
    Open();
    // The popup is tried on another scene, because a case that leads to the armory could not be
    // told from one that stays if it started there. The controllers found by Open belong to the
    // weapons screen and are not used from here on.
    e->LoadSceneNow(content::MissionScreen);
    struct Case {
        const char* Control; // null: the back key
        bool Leaves;
    };
    // The armory button comes last because it changes the scene, and the other three must end on
    // the mission screen.
    for (const Case c : {Case{"LaterBtn", false}, Case{"CloseBtn", false}, Case{nullptr, false}, Case{"ArmoryBtn", true}}) {
        SCOPED_TRACE(c.Control ? c.Control : "back key");
        GameObject* popup = e->Instantiate(content::DamageAlertPopupPath);
        ASSERT_NE(popup, nullptr);
        ASSERT_NE(popup->GetComponent<DamageAlertPopupScript>(), nullptr);
        e->StepFrames(1);
        if (c.Control) {
            ASSERT_TRUE(popup->Find(std::string("Dim/Panel/") + c.Control)->GetComponent<Button>()->Press());
        } else {
            // The key code keeps its default, which stands for the back key here.
            RawInputEvent key{RawInputEvent::Type::KeyDown};
            e->Input().Queue(key);
            // The press gets a frame of its own, so the popup has a chance to close too early. The
            // release queued below is handled by the frame all cases share.
            e->StepFrames(1);
            EXPECT_NE(e->FindByPath("DamageAlertPopup"), nullptr) << "the release closes it, not the press";
            key.Kind = RawInputEvent::Type::KeyUp;
            e->Input().Queue(key);
        }
        e->StepFrames(1);
        EXPECT_EQ(e->FindByPath("DamageAlertPopup"), nullptr);
        EXPECT_EQ(e->ActiveSceneName(), c.Leaves ? "WeaponScreen" : "MissionScreen");
    }
}

TEST_F(WeaponsScreenTest, ASteadyFrameOfTheScreenAllocatesNothing) {
    Open();
    // The model turning and the camera on its way to a part.
    RawInputEvent right{RawInputEvent::Type::KeyDown};
    right.KeyCode = Key::Right;
    // The key is never released, so the model keeps turning through the counted frames.
    e->Input().Queue(right);
    e->StepFrames(30);
    // The flight lasts 36 frames. One passes before counting and ten are counted, so the camera is
    // moving the whole time.
    screen->SetCameraTarget(Enums::Upgrade::Scope);
    e->StepFrames(1);
    UiSystem* ui = e->GetSystem<UiSystem>();
    // Drawing once before counting lets storage that is kept between frames grow to its size, so
    // only what each further frame allocates is measured.
    ui->BuildDrawList(*e, {1280, 720});
    testing_core::AllocationCount count;
    for (int i = 0; i < 10; ++i) {
        e->Step(1.0 / 60);
        ui->BuildDrawList(*e, {1280, 720});
    }
    EXPECT_EQ(count.Stop(), 0u);
}

// What `press **/NAME` needs: in each of the screen's states, every control is the only active object
// of its name under its parent's name, and the plain names the automation uses are unique outright.
TEST_F(WeaponsScreenTest, EveryControlIsReachableByItsNameInEachPanel) {
    Open();
    auto check = [&](const char* state, std::initializer_list<const char*> plain) {
        SCOPED_TRACE(state);
        // The count includes the object itself, so 1 means the name is unique. With withParent, an
        // object without a parent matches nothing and gives 0, so a button at the root would fail
        // too.
        auto activeNamed = [&](const GameObject& like, bool withParent) {
            int n = 0;
            for (const auto& o : e->Objects()) {
                if (o->IsDestroying() || !o->ActiveInHierarchy() || o->Name != like.Name) continue;
                if (withParent && (!o->Parent() || !like.Parent() || o->Parent()->Name != like.Parent()->Name))
                    continue;
                ++n;
            }
            return n;
        };
        for (const auto& o : e->Objects()) {
            if (!o->IsDestroying() && o->ActiveInHierarchy() && o->GetComponent<Button>()) {
                EXPECT_EQ(activeNamed(*o, true), 1) << o->Path();
            }
        }
        for (const char* name : plain) {
            int n = 0;
            for (const auto& o : e->Objects())
                n += !o->IsDestroying() && o->ActiveInHierarchy() && o->Name == name;
            EXPECT_EQ(n, 1) << name;
        }
    };
    check("bottom menu", {"BackBtn", "SettingsBtn", "UpgradeBtn", "RiflesBtn", "PlayBtn"});
    Press("Canvas/BottomMenu/UpgradeBtn");
    // A part has to be chosen before the panel offers its Buy button.
    Press(Parts + std::string("GripBtn"));
    check("upgrade panel", {"BackBtn", "MuzzleBtn", "AmmoBtn", "BodyBtn", "GripBtn", "ScopeBtn", "ClipBtn", "BuyBtn"});
    Press("Canvas/BackBtn");
    Press("Canvas/BottomMenu/RiflesBtn");
    // The Steyr is not owned here, so the tap brings up Buy. Both panels have a control of that
    // name, and it is unique only because one panel is shown at a time.
    Press(Entries + std::string("Steyr Scout"));
    check("rifle list", {"BackBtn", "BuyBtn"});
}

TEST_F(WeaponsScreenTest, TheSettingsButtonOpensTheSettingsPopupOnEveryPanel) {
    Open();
    // The empty string stands for the bottom menu, where the screen already is.
    for (const char* panel : {"", "Canvas/BottomMenu/UpgradeBtn", "Canvas/BottomMenu/RiflesBtn"}) {
        SCOPED_TRACE(panel);
        if (*panel) Press(panel);
        Press("Canvas/SettingsBtn");
        GameObject* popup = e->FindByPath("SettingsPopup");
        ASSERT_NE(popup, nullptr);
        // The popup is removed and a frame passes, so the next round cannot find this one by its
        // path.
        e->Destroy(popup);
        e->StepFrames(1);
        // Only needed when a panel was opened. On the bottom menu, Back would leave for the main
        // menu.
        if (*panel) Press("Canvas/BackBtn");
        EXPECT_EQ(Screens().ActiveScreen, Enums::Screen::Weapon);
    }
}

} // namespace
} // namespace game
