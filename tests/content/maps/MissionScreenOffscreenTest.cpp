// The mission screen drawn at 1280x720: a city at rest, the closed city, a won mission with the damage
// warning, a map sliding in, and the notice of a mission that could not be loaded; each within the UI's
// draw-call budget. LONGSHOT_WRITE_SCREENSHOTS=1 writes the pictures as tests/content/maps/mission-*.png to
// look at.
#include "../../engine/render/RenderTestSupport.h"
#include "content/Scenes.h"
#include "content/scenes/LaunchScenes.h"
#include "engine/app/Application.h"
#include "engine/ui/UiSystem.h"
#include "game/campaign/LevelsManager.h"
#include "game/localisation/LanguageManager.h"
#include "game/screens/MissionScreenController.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace engine;

namespace content {
namespace {

// Draws the real mission screen into an offscreen picture and judges it by pixels, layout and draw
// calls. SetUp opens the window, attaches the renderer and UI, and only then registers the game
// and loads the scene; without a window or renderer it stops early and leaves screen_ null, which
// the tests check first. A test drives the screen through its controller, calls Draw to run frames
// and capture, and then reads colours from the captured pixels.
class MissionScreenOffscreenTest : public testing_render::OffscreenTest {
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
        engine_.Build([&] { BuildServicesObject(engine_); });
        engine_.Step(1.0 / 60);
        engine_.LoadSceneNow(MissionScreen);
        engine_.Step(1.0 / 60);
        levels_ = game::LevelsManager::Instance.Get();
        // Found only once the scene is loaded and has run a frame. Loading the scene again makes a
        // new controller, so the pointer must then be fetched anew.
        screen_ = engine_.FindObjectOfType<game::MissionScreenController>();
    }
    void TearDown() override {
        OffscreenTest::TearDown();
        Application::Reset();
    }

    // The frame count decides which moment is captured: at 60 frames a second the default 30 is
    // half a second, 90 lets a sliding map settle, and 6 catches it on its way.
    void Draw(const char* name, int frames = 30) {
        for (int i = 0; i < frames; ++i)
            engine_.Step(1.0 / 60.0);
        Capture(W, H, std::string("tests/content/maps/mission-") + name + ".png");
        EXPECT_LE(renderer_->LastFrameStats().UiDrawCalls, UiDrawCallBudget) << name;
    }
    testing_render::Rgb Px(int x, int y) const {
        // Takes y from the top while the captured rows run from the bottom, four bytes to a pixel.
        // The top left pixel (0, 0) is therefore in row 719, at index 719 * 1280 * 4 = 3681280.
        size_t i = (static_cast<size_t>(H - 1 - y) * W + static_cast<size_t>(x)) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
    }
    testing_render::Rgb Centre(const Ref<Button>& b) const {
        const UiRect& r = b->Rect()->ScreenRect();
        // Samples the middle of the width but 8 pixels below the top edge, on the button's face
        // and away from a caption in its middle.
        return Px(static_cast<int>(r.X + r.Width / 2), static_cast<int>(r.Y + 8));
    }

    game::LevelsManager* levels_ = nullptr;
    game::MissionScreenController* screen_ = nullptr;
};

TEST_F(MissionScreenOffscreenTest, TheFirstCityShowsItsMapAndTheFirstMissionReadyToStart) {
    ASSERT_NE(screen_, nullptr);
    Draw("city");
    EXPECT_TRUE(
        testing_render::Near(Centre(screen_->StartBtn), testing_render::ToRgb({0.149f, 0.616f, 0.584f}), 6))
        << "the start button in the accent";
}

TEST_F(MissionScreenOffscreenTest, ALockedMissionGreysItsStartButton) {
    ASSERT_NE(screen_, nullptr);
    screen_->NextMission();
    Draw("locked");
    const testing_render::Rgb start = Centre(screen_->StartBtn);
    // The accent's green of 0.616 is 157 of 255, so a value under 120 cannot be the undimmed
    // button.
    EXPECT_LT(start.G, 120) << "dimmed: " << start;
}

TEST_F(MissionScreenOffscreenTest, TheClosedCityShowsItsMapUnderTheSoonBandWithoutDetails) {
    ASSERT_NE(screen_, nullptr);
    screen_->NextCity();
    Draw("soon", 90);
    // A band 100 high around the middle of the screen spans y 310 to 410, so 318 is just inside
    // its top edge, and x = 1100 is far to the right.
    const testing_render::Rgb band = Px(1100, 360 - 42);
    EXPECT_GT(band.R, 150) << "the band reaches across the screen: " << band;
}

TEST_F(MissionScreenOffscreenTest, AWonMissionWithAStrongTargetShowsTheMarkAndTheWarning) {
    ASSERT_NE(screen_, nullptr);
    screen_->NextCity();
    screen_->NextCity();
    // Changes the live mission directly, so OnMissionChanged must follow for the screen to show
    // the new values.
    levels_->ActiveMission()->Completed = true;
    levels_->ActiveMission()->Health = 100000;
    levels_->OnMissionChanged();
    Draw("warning", 90);
    EXPECT_TRUE(screen_->DamageRecommendedBtn->Object()->ActiveInHierarchy());
}

TEST_F(MissionScreenOffscreenTest, AMapSlidesInFromTheRight) {
    ASSERT_NE(screen_, nullptr);
    Draw("before", 2);
    screen_->NextCity();
    screen_->NextCity();
    Draw("slide", 6);
    // One map for each city visited: the maps passed on the way stay in the list.
    EXPECT_EQ(screen_->Maps.size(), 3u);
}

// After a refused level the screen tells the player, in the player's language, over the map and below
// the city bar, leaving the controls clear.
TEST_F(MissionScreenOffscreenTest, AMissionThatCouldNotBeLoadedIsToldOverTheMap) {
    ASSERT_NE(screen_, nullptr);
    game::LanguageManager* languages = game::LanguageManager::Instance.Get();
    ASSERT_NE(languages, nullptr);
    // Checked for every language, though only two are drawn, so a missing translation is reported
    // by the language's name.
    for (const game::Language& language : languages->Languages)
        EXPECT_TRUE(language.Words.count("MissionNotLoaded")) << language.Name;
    for (const char* language : {"English", "Español"}) {
        SCOPED_TRACE(language);
        for (const game::Language& l : languages->Languages)
            if (l.Name == language) languages->ChangeLanguage(l.Id);
        // Set before the scene loads, because the newly built screen reads it to decide whether to
        // show the notice.
        levels_->MissionRefused = true;
        engine_.LoadSceneNow(MissionScreen);
        engine_.Step(1.0 / 60);
        screen_ = engine_.FindObjectOfType<game::MissionScreenController>();
        Draw(std::string(language) == "English" ? "refused" : "refused-es");
        GameObject* notice = screen_->MissionRefusedNotice.Get();
        ASSERT_TRUE(notice && notice->ActiveInHierarchy());
        const Text* text = notice->Find("MissionRefusedText")->GetComponent<Text>();
        EXPECT_EQ(text->GetText(), languages->ActiveLanguage->Words.at("MissionNotLoaded"));
        // Beside the red accent, on the notice's dark card.
        const UiRect& r = notice->GetComponent<RectTransform>()->ScreenRect();
        // Eight pixels in from the left edge at half height, where the accent strip runs; the two
        // checks below ask for strong red and little green.
        const testing_render::Rgb accent =
            Px(static_cast<int>(r.X + 8), static_cast<int>(r.Y + r.Height / 2));
        EXPECT_GT(accent.R, 180) << accent;
        EXPECT_LT(accent.G, 110) << accent;
        const UiRect& detail = screen_->MissionDetail->GetComponent<RectTransform>()->ScreenRect();
        EXPECT_LE(r.X + r.Width, detail.X) << "clear of the mission's details";
    }
}

} // namespace
} // namespace content
