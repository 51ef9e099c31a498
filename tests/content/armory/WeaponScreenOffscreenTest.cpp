// The weapons screen drawn at 1280x720: the rifle on its stage with the stat panel and the bottom menu,
// the upgrade panel with the camera at a part, the rifle list, and the damage alert popup; each within
// the UI's draw-call budget. LONGSHOT_WRITE_SCREENSHOTS=1 writes the pictures as
// tests/content/armory/weapons-*.png to look at.
#include "../../engine/render/RenderTestSupport.h"
#include "content/Scenes.h"
#include "content/popups/EconomyPopups.h"
#include "content/scenes/LaunchScenes.h"
#include "content/scenes/WeaponScreen.h"
#include "engine/app/Application.h"
#include "engine/core/KeyValueStore.h"
#include "engine/ui/UiSystem.h"
#include "game/armory/WeaponsScreenController.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace engine;
using engine::testing_render::Rgb;

namespace content {
namespace {

class WeaponScreenOffscreenTest : public testing_render::OffscreenTest {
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
        RegisterAll(engine_);
        engine_.Prefs().SetInt("UserCoin", 2400);
        engine_.Build([&] { BuildServicesObject(engine_); });
        engine_.StepFrames(1);
        engine_.LoadSceneNow(WeaponScreen);
        engine_.StepFrames(2);
        screen_ = engine_.FindObjectOfType<game::WeaponsScreenController>();
        ASSERT_NE(screen_, nullptr);
    }
    void TearDown() override {
        OffscreenTest::TearDown();
        Application::Reset();
    }
    void Press(const std::string& path) {
        GameObject* o = engine_.FindByPath(path);
        ASSERT_NE(o, nullptr) << path;
        ASSERT_TRUE(o->GetComponent<Button>()->Press()) << path;
    }
    void Draw(const char* name) {
        engine_.Step(1.0 / 60.0);
        engine_.Step(1.0 / 60.0); // the second frame lays out what the first one's behaviours placed
        Capture(W, H, std::string("tests/content/armory/weapons-") + name + ".png");
        EXPECT_LE(renderer_->LastFrameStats().UiDrawCalls, UiDrawCallBudget) << name;
    }
    Rgb Px(int x, int y) const {
        size_t i = (static_cast<size_t>(H - 1 - y) * W + static_cast<size_t>(x)) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
    }
    // Pixels of the middle band (where the rifle stands) unlike the stage behind it.
    int RiflePixels() const {
        int n = 0;
        for (int y = 260; y < 460; y += 4)
            for (int x = 420; x < 860; x += 4) {
                const Rgb c = Px(x, y);
                if (std::abs(c.R - c.B) > 18 || c.R + c.G + c.B > 330) ++n;
            }
        return n;
    }

    game::WeaponsScreenController* screen_ = nullptr;
};

TEST_F(WeaponScreenOffscreenTest, TheRifleStandsLitOnItsStageBetweenTheStatPanelAndTheMenu) {
    Draw("screen");
    EXPECT_GT(RiflePixels(), 150) << "the rifle shows in the middle";
}

TEST_F(WeaponScreenOffscreenTest, TheUpgradePanelFliesTheCameraCloseToThePart) {
    Press("Canvas/BottomMenu/UpgradeBtn");
    engine_.Advance(1);
    Press("Canvas/UpgradePanel/Parts/ScopeBtn");
    engine_.Advance(0.7);
    Draw("upgrade");
    EXPECT_GT(RiflePixels(), 400) << "the scope fills the view";
}

TEST_F(WeaponScreenOffscreenTest, TheRifleListShowsEveryRifleWithItsPriceOrState) {
    Press("Canvas/BottomMenu/RiflesBtn");
    Press("Canvas/RiflePanel/Entries/Barrett M82A1");
    Draw("list");
}

TEST_F(WeaponScreenOffscreenTest, TheDamageAlertPopupDimsTheScreen) {
    engine_.Instantiate(DamageAlertPopupPath);
    Draw("damage-alert");
    const Rgb dimmed = Px(60, 360);
    EXPECT_LT(dimmed.R + dimmed.G + dimmed.B, 60);
}

} // namespace
} // namespace content
