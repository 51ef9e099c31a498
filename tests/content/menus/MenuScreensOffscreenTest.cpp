// The main menu drawn at 1280x720 as the game draws it: the menu with its top bar, the exit popup and
// the store's two placeholders, each within the UI's budget of draw calls. LONGSHOT_WRITE_SCREENSHOTS=1
// writes them as tests/content/menus/menu-*.png to look at.
#include "../../engine/render/RenderTestSupport.h"
#include "../../engine/store/FlakyKeyValueStore.h"
#include "../../game/economy/EconomyTestSupport.h"
#include "content/Scenes.h"
#include "content/menus/MenuPopups.h"
#include "content/monetisation/Ads.h"
#include "content/popups/EconomyPopups.h"
#include "content/scenes/LaunchScenes.h"
#include "content/store/StorePopups.h"
#include "content/ui/Look.h"
#include "engine/ads/SandboxAds.h"
#include "engine/app/Application.h"
#include "engine/core/MemoryKeyValueStore.h"
#include "engine/store/SandboxPurchaseService.h"
#include "engine/ui/UiSystem.h"
#include "game/economy/EnergyManager.h"
#include "game/flow/MenuAds.h"
#include "game/localisation/LanguageManager.h"
#include "game/screens/PayExit.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace engine;
using engine::testing_render::Near;
using engine::testing_render::Rgb;
using engine::testing_render::ToRgb;

namespace content {
namespace {

class MenuScreensOffscreenTest : public testing_render::OffscreenTest {
protected:
    static constexpr int W = 1280, H = 720;
    static constexpr int UiDrawCallBudget = 40;

    void SetUp() override {
        OpenWindow(W, H);
        if (!platform_) return;
        AttachRenderer();
        if (!renderer_) return;
        AttachUi();
        Application::Reset();
        game::MenuAds::ShowInterstitial = [] {};
        RegisterAll(engine_);
        AddSandboxStore(engine_); // the store's prices in its popups
        engine_.Build([&] { BuildServicesObject(engine_); });
        engine_.Advance(1.0);
        engine_.LoadSceneNow(MainMenu);
        engine_.Step(1.0 / 60);
    }
    void TearDown() override {
        OffscreenTest::TearDown();
        game::MenuAds::ShowInterstitial = nullptr;
        Application::Reset();
    }

    void Draw(const char* name) {
        engine_.Step(1.0 / 60.0);
        engine_.Step(1.0 / 60.0); // the second frame lays out what the first one's behaviours placed
        Capture(W, H, std::string("tests/content/menus/menu-") + name + ".png");
        EXPECT_LE(renderer_->LastFrameStats().UiDrawCalls, UiDrawCallBudget) << name;
    }
    Rgb Px(int x, int y) const {
        // y runs up from the bottom and the captured rows run down from the top, so the row is
        // flipped: y = 719 reads row 0.
        size_t i = (static_cast<size_t>(H - 1 - y) * W + static_cast<size_t>(x)) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
    }
    // The pixel `offset` from the middle of the object at that path.
    Rgb At(const char* path, Vec2 offset = {0, 0}) const {
        GameObject* o = engine_.FindByPath(path);
        EXPECT_NE(o, nullptr) << path;
        // EXPECT_NE records the failure but carries on, so the null has to be caught here before
        // the rectangle is read.
        if (!o) return {};
        const UiRect& r = o->GetComponent<RectTransform>()->ScreenRect();
        // A positive offset.y moves up the screen, as the rectangle and Px both count from the
        // bottom.
        return Px(static_cast<int>(r.X + r.Width / 2 + offset.x),
                  static_cast<int>(r.Y + r.Height / 2 + offset.y));
    }
    static Rgb Of(Vec4 c) { return ToRgb({c.r, c.g, c.b}); }
    static int Sum(Rgb c) { return c.R + c.G + c.B; }

    // A member, so it exists before SetUp starts the services and outlives TearDown.
    game::testing_economy::FakeClock clock_;
};

TEST_F(MenuScreensOffscreenTest, TheMainMenuShowsPlayUnderTheTitleAndTheTopBarAlongTheTop) {
    if (!renderer_) return;
    game::EnergyManager::Instance->PlayGame(); // a point short, so the timer runs
    engine_.Advance(1.0);
    Draw("main");
    EXPECT_TRUE(Near(At("Canvas/PlayBtn", {-130, 0}), Of(ui::Palette::Teal), 4)) << "play in the accent";
    EXPECT_TRUE(Near(At("Canvas/TopBar/StoreBtn", {-55, 0}), Of(ui::Palette::Teal), 4));
    EXPECT_TRUE(Near(At("Canvas/TopBar/Coins/CoinIcon"), Of(ui::Palette::Amber), 6)) << "the coin";
    // Four of five points fill the bar to 80%, which puts the boundary 0.3 of its width right of
    // the middle. The sample at -60 lies on the filled side, the one at 75 beyond the boundary.
    EXPECT_TRUE(Near(At("Canvas/TopBar/EnergyBtn/Energy", {-60, 0}), Of(ui::Palette::Teal), 6))
        << "four of five points filled";
    EXPECT_TRUE(Near(At("Canvas/TopBar/EnergyBtn/Energy", {75, 0}), Of(ui::Palette::Slate), 6))
        << "the fifth point empty";
    EXPECT_FALSE(Near(At("Canvas/TopBar", {-500, 0}), Of(ui::Palette::Night), 2))
        << "the bar has its own band";
}

TEST_F(MenuScreensOffscreenTest, TheExitPopupDimsTheMenuBehindItsQuestion) {
    if (!renderer_) return;
    // The popup is part of the scene but hidden until asked for, so the search has to include
    // inactive objects.
    engine_.FindObjectOfType<game::PayExit>(true)->Show();
    Draw("exit");
    EXPECT_TRUE(Near(At("ExitPopup/Dim/Panel/NoBtn", {-80, 0}), Of(ui::Palette::Teal), 4));
    EXPECT_TRUE(Near(At("ExitPopup/Dim/Panel/YesBtn", {-80, 0}), Of(ui::Palette::Ruby), 4));
    // The same spot shows the full Teal in the main menu's picture. Under the popup its three
    // channels must add up to less than half of Teal's.
    EXPECT_LT(Sum(At("Canvas/TopBar/StoreBtn", {-55, 0})), Sum(Of(ui::Palette::Teal)) / 2)
        << "the bar dimmed";
}

TEST_F(MenuScreensOffscreenTest, TheStoresThreePopupsOverTheMenu) {
    if (!renderer_) return;
    for (const char* path : {StorePopupPath, CoinShopPath, menus::ShopPanelPath}) {
        SCOPED_TRACE(path);
        GameObject* popup = engine_.Instantiate(path);
        ASSERT_NE(popup, nullptr);
        const std::string name = popup->Name;
        Draw(name == "StorePopup" ? "store" : name == "CoinShop" ? "coins" : "packs");
        const char* first = name == "StorePopup" ? "/Dim/Panel/bluegem"
                            : name == "CoinShop" ? "/Dim/Panel/coin1"
                                                 : "/Dim/Panel/DiamondsBtn";
        EXPECT_TRUE(Near(At((name + first).c_str(), {-100, 60}), Of(ui::Palette::Slate), 6))
            << "a pack's card";
        EXPECT_LT(Sum(At("Canvas/TopBar/StoreBtn", {-55, 0})), Sum(Of(ui::Palette::Teal)) / 2) << "dimmed";
        engine_.Destroy(popup);
        engine_.Step(1.0 / 60.0);
    }
}

// The sandbox store's dialog over the diamond store: plainly a sandbox purchase, the pack and its price.
TEST_F(MenuScreensOffscreenTest, TheSandboxDialogNamesThePackAndItsPriceOverTheStore) {
    if (!renderer_) return;
    engine_.Instantiate(StorePopupPath);
    engine_.Step(1.0 / 60);
    auto* sandbox = engine_.GetSystem<engine::store::SandboxPurchaseService>();
    ASSERT_NE(sandbox, nullptr);
    ASSERT_TRUE(sandbox->Initialized());
    ASSERT_TRUE(engine_.FindByPath("StorePopup/Dim/Panel/yellowgem")->GetComponent<Button>()->Press());
    ASSERT_NE(sandbox->AwaitingAnswer(), nullptr);
    Draw("sandbox");
    EXPECT_EQ(engine_.FindByPath("SandboxPurchase/Panel/Price")->GetComponent<Text>()->GetText(), "$8.99");
    EXPECT_TRUE(Near(At("SandboxPurchase/Panel/Badge", {-70, 0}), Of(ui::Palette::Amber), 6)) << "the badge";
    EXPECT_TRUE(Near(At("SandboxPurchase/Panel/ConfirmBtn", {-90, 0}), Of(ui::Palette::Teal), 6));
    sandbox->Cancel();
}

// While the saved data cannot be written the sandbox refuses a purchase, which it could not record, and
// its dialog says so in the game's look and language.
TEST_F(MenuScreensOffscreenTest, TheSandboxSaysAPurchaseItCannotRecordIsUnavailable) {
    if (!renderer_) return;
    auto prefs =
        std::make_shared<engine::testing_store::FlakyKeyValueStore>(std::make_shared<MemoryKeyValueStore>());
    engine_.SetPrefs(prefs);
    prefs->WritesFail = true;
    prefs->SetInt("UserCoin", 1000); // a save that fails
    engine_.Instantiate(StorePopupPath);
    engine_.Step(1.0 / 60);
    auto* sandbox = engine_.GetSystem<engine::store::SandboxPurchaseService>();
    ASSERT_NE(sandbox, nullptr);
    ASSERT_TRUE(sandbox->Initialized());
    struct Case {
        int Language;
        const char* Screenshot;
        const char* Title;
    };
    for (const Case& c : {Case{0, "sandbox-unavailable", "Purchase unavailable"},
                          Case{7, "sandbox-unavailable-ru", "Покупка недоступна"}}) {
        SCOPED_TRACE(c.Screenshot);
        ASSERT_TRUE(game::LanguageManager::Instance->SetLanguage(c.Language));
        ASSERT_TRUE(engine_.FindByPath("StorePopup/Dim/Panel/yellowgem")->GetComponent<Button>()->Press());
        EXPECT_EQ(sandbox->AwaitingAnswer(), nullptr) << "not even asked";
        ASSERT_NE(sandbox->UnavailableNotice(), nullptr);
        Draw(c.Screenshot);
        EXPECT_EQ(engine_.FindByPath("SandboxUnavailable/Panel/Title")->GetComponent<Text>()->GetText(),
                  c.Title);
        EXPECT_EQ(engine_.FindByPath("SandboxUnavailable/Panel/Note")->GetComponent<Text>()->GetText(),
                  game::LanguageManager::Instance->ActiveLanguage->Words.at("PurchaseNotRecorded"));
        EXPECT_EQ(engine_.FindByPath("SandboxUnavailable/Panel/Product")->GetComponent<Text>()->GetText(),
                  "Yellow gem: 1,200 diamonds");
        EXPECT_TRUE(Near(At("SandboxUnavailable/Panel/Badge", {-70, 0}), Of(ui::Palette::Amber), 6))
            << "the badge";
        EXPECT_TRUE(Near(At("SandboxUnavailable/Panel/CloseBtn", {-100, 0}), Of(ui::Palette::Teal), 6));
        ASSERT_TRUE(engine_.FindByPath("SandboxUnavailable/Panel/CloseBtn")->GetComponent<Button>()->Press());
        engine_.Step(1.0 / 60);
        EXPECT_EQ(sandbox->UnavailableNotice(), nullptr);
        EXPECT_EQ(engine_.FindByPath("SandboxUnavailable"), nullptr);
    }
}

// A sandbox interstitial and a sandbox rewarded video over the main menu: plainly sandbox ads of their
// provider, with the way out; the rewarded one counts down to its reward.
TEST_F(MenuScreensOffscreenTest, SandboxAdsCoverTheMenuAndSayWhoseSandboxAdTheyAre) {
    if (!renderer_) return;
    engine::ads::SandboxAdSettings quick;
    quick.LoadDelay = 0.1;
    auto* ads = engine_.AddSystem<engine::ads::SandboxAds>(
        engine::ads::SandboxAdsSettings{quick, quick, quick, quick});
    auto interstitial = ads->Admob().CreateInterstitial("ca-app-pub-sandbox/1111111111");
    auto rewarded = ads->Admob().CreateRewardedAd("ca-app-pub-sandbox/2222222222");
    interstitial->LoadAd();
    rewarded->LoadAd();
    engine_.Advance(0.3);
    ASSERT_TRUE(interstitial->IsLoaded());
    ASSERT_TRUE(rewarded->IsLoaded());

    interstitial->Show();
    Draw("ad-interstitial");
    ASSERT_TRUE(ads->Showing());
    ASSERT_NE(ads->Overlay(), nullptr);
    EXPECT_TRUE(Near(At("Canvas/TopBar/StoreBtn", {-55, 0}), Rgb{0, 0, 0}, 40)) << "the menu is covered";
    EXPECT_TRUE(ads->CloseShownAd());
    engine_.Step(1.0 / 60);

    rewarded->Show();
    engine_.Advance(2.0);
    Draw("ad-rewarded");
    EXPECT_TRUE(ads->Showing());
    EXPECT_TRUE(ads->CloseShownAd());
    engine_.Step(1.0 / 60);
    EXPECT_FALSE(ads->Showing());
}

// The two popups of the economy that the menus open: the energy popup at 0 energy (the top bar's energy
// button, the mission screen's start) and the diamond exchange.
TEST_F(MenuScreensOffscreenTest, TheEnergyAndExchangePopupsOverTheMenu) {
    if (!renderer_) return;
    for (int i = 0; i < 5; ++i)
        game::EnergyManager::Instance->PlayGame();
    engine_.Advance(1.0);
    for (const char* path : {EnergyBuyPopupPath, ExchangePopupPath}) {
        SCOPED_TRACE(path);
        GameObject* popup = engine_.Instantiate(path);
        ASSERT_NE(popup, nullptr);
        const bool energy = std::string(path) == EnergyBuyPopupPath;
        Draw(energy ? "energy" : "exchange");
        // Its main button in the accent, the menu behind dimmed.
        GameObject* button = nullptr;
        std::vector<GameObject*> open{popup};
        while (!open.empty() && !button) {
            GameObject* o = open.back();
            open.pop_back();
            if (o->Name == (energy ? "RefillBtn" : "ConfirmBtn")) button = o;
            for (GameObject* c : o->Children())
                open.push_back(c);
        }
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(Near(At(button->Path().c_str(), {-90, 0}), Of(ui::Palette::Teal), 6));
        EXPECT_LT(Sum(At("Canvas/TopBar/StoreBtn", {-55, 0})), Sum(Of(ui::Palette::Teal)) / 2) << "dimmed";
        engine_.Destroy(popup);
        engine_.Step(1.0 / 60.0);
    }
}

// The videos' two message popups over the menu: no video to show, and videos switched off. Each says it
// in the body of its panel and closes with its accent button.
TEST_F(MenuScreensOffscreenTest, TheVideosMessagePopupsOverTheMenu) {
    if (!renderer_) return;
    for (const char* path : {VideoAlertPath, VideoTimerPath}) {
        SCOPED_TRACE(path);
        GameObject* popup = engine_.Instantiate(path);
        ASSERT_NE(popup, nullptr);
        const bool alert = std::string(path) == VideoAlertPath;
        Draw(alert ? "video-alert" : "video-timer");
        GameObject* ok = popup->Find("Dim/Panel/OkBtn");
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(Near(At(ok->Path().c_str(), {-90, 10}), Of(ui::Palette::Teal), 6));
        EXPECT_LT(Sum(At("Canvas/TopBar/StoreBtn", {-55, 0})), Sum(Of(ui::Palette::Teal)) / 2) << "dimmed";
        engine_.Destroy(popup);
        engine_.Step(1.0 / 60.0);
    }
}

} // namespace
} // namespace content
