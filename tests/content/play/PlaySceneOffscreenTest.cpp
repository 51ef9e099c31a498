// The whole play scene drawn at 1280x720 on the first mission of the first city: the scope up with the
// target's picture-in-picture over it, and the plain view with each rifle of the catalogue in the hands.
// LONGSHOT_WRITE_SCREENSHOTS=1 writes the pictures as tests/content/play/scene-*.png to look at.
#include "../../engine/render/RenderTestSupport.h"
#include "content/Scenes.h"
#include "content/play/ScopeOverlay.h"
#include "content/scenes/PlayScene.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/render/Visibility.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "game/armory/WeaponsManager.h"
#include "game/campaign/LevelsManager.h"
#include "game/flow/Tags.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayScreenController.h"
#include "game/gameplay/PlayerLook.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace engine;
using engine::testing_render::Rgb;

namespace content::play {
namespace {

class PlaySceneOffscreenTest : public testing_render::OffscreenTest {
protected:
    static constexpr int W = 1280, H = 720;

    // As the shared fixture, at the game's own size, with the game's systems, scenes and services.
    void SetUp() override {
        Application::Reset();
        Log::SetPrintLevel(LogLevel::Error);
        OpenWindow(W, H);
        if (!platform_) return;
        engine_.Input().SetScreenSize({W, H});
        UiSystem* ui = engine_.AddSystem<UiSystem>();
        engine_.AddSystem<CollisionWorld>();
        engine_.AddSystem<NavigationSystem>();
        engine_.AddSystem<AnimationSystem>();
        AttachRenderer();
        if (!renderer_) return;
        renderer_->SetUiSource([ui](Engine& e, Vec2 px) { return ui->BuildDrawList(e, px); });
        RegisterAll(engine_);
        engine_.LoadSceneNow(LoadingScene); // the services, which outlive every load once started
        Steps(2);
        game::LevelsManager* levels = game::LevelsManager::Instance.Get();
        ASSERT_NE(levels, nullptr);
        game::City* city = levels->GetCityWithId(0);
        ASSERT_NE(city, nullptr);
        ASSERT_FALSE(city->MissionGroups.empty());
        game::MissionGroup* group = city->MissionGroups.front().get();
        ASSERT_TRUE(group->ShowTarget) << "the first group shows its target";
        ASSERT_FALSE(group->Missions.empty());
        levels->SetActiveCity(city);
        levels->SetActiveMissionGroup(group);
        levels->SetActiveMission(group->Missions.front().get());
    }

    void TearDown() override {
        Time::SetScale(1);
        OffscreenTest::TearDown();
        Log::SetPrintLevel(LogLevel::Info);
        Application::Reset();
    }

    void Steps(int n) {
        for (int i = 0; i < n; ++i)
            engine_.Step(1.0 / 60.0);
    }

    // Loads the play scene and presses play, as a player would.
    void Play() {
        engine_.LoadSceneNow(PlayScene);
        Steps(20);
        GameObject* screen = engine_.FindWithTag(game::PlayScreenControllerTag);
        ASSERT_NE(screen, nullptr) << "the level was refused";
        screen_ = screen->GetComponent<game::PlayScreenController>();
        ASSERT_NE(screen_, nullptr);
        screen_->StartGame();
        Steps(30);
        ASSERT_TRUE(screen_->IsGameStarted);
    }

    void Draw(const std::string& name) {
        engine_.Step(1.0 / 60.0);
        Capture(W, H, "tests/content/play/scene-" + name + ".png");
    }
    // The pixel at x, y counted from the top-left corner, as in a screenshot.
    Rgb Px(int x, int y) const {
        size_t i = (static_cast<size_t>(y) * W + static_cast<size_t>(x)) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
    }
    static int Sum(Rgb c) { return c.R + c.G + c.B; }

    game::PlayScreenController* screen_ = nullptr;
};

// The player's eye's visibility is worked out beside the first frames and then given to both cameras at
// the eye, which draw fewer triangles with it than without.
TEST_F(PlaySceneOffscreenTest, TheCamerasAtTheEyeTakeItsVisibilityAndDrawLessWithIt) {
    if (!renderer_) GTEST_SKIP() << "no GL context";
    Play();
    auto* controller = engine_.FindObjectOfType<game::GameController>();
    ASSERT_NE(controller, nullptr);
    controller->WaitForEyeVisibility();
    const EyeVisibility* visibility = controller->EyeVisibilityGiven();
    ASSERT_NE(visibility, nullptr);
    EXPECT_FALSE(visibility->Hidden.empty());
    EXPECT_FALSE(visibility->Trimmed.empty());
    Camera* main = nullptr;
    for (const char* tag : {game::MainCameraTag, game::ZoomCamTag}) {
        GameObject* o = engine_.FindWithTag(tag);
        ASSERT_NE(o, nullptr) << tag;
        Camera* camera = o->GetComponent<Camera>();
        ASSERT_NE(camera, nullptr) << tag;
        EXPECT_EQ(camera->Visibility.get(), visibility) << tag;
        if (camera->Enabled && !main) main = camera;
    }
    ASSERT_NE(main, nullptr);
    Steps(1);
    const int with = renderer_->LastFrameStats().Triangles;
    const auto kept = main->Visibility;
    main->Visibility = nullptr;
    Steps(1);
    const int without = renderer_->LastFrameStats().Triangles;
    main->Visibility = kept;
    EXPECT_LT(with, without);
}

TEST_F(PlaySceneOffscreenTest, TheTargetsPictureShowsOverTheScopeAndTheScopesBlackSurroundsTheRest) {
    ASSERT_NO_FATAL_FAILURE(Play());
    Camera* pip = engine_.FindWithTag(game::TargetCamTag)->GetComponent<Camera>();
    ASSERT_TRUE(pip->Enabled);
    screen_->ZoomSlider->SetValue(4);
    Steps(60);
    Camera* scope = engine_.FindWithTag(game::ZoomCamTag)->GetComponent<Camera>();
    ASSERT_TRUE(scope->Enabled);
    ASSERT_TRUE(screen_->ZoomImage->ActiveInHierarchy());
    Draw("scope");

    // The picture-in-picture (top-right, in screenshot rows) shows the street around the target.
    const ViewRect v = pip->Viewport;
    const int x0 = static_cast<int>(v.X * W) + 4, x1 = static_cast<int>((v.X + v.Width) * W) - 4;
    const int y0 = static_cast<int>((1 - v.Y - v.Height) * H) + 4, y1 = static_cast<int>((1 - v.Y) * H) - 4;
    int dark = 0, all = 0;
    for (int y = y0; y < y1; y += 6)
        for (int x = x0; x < x1; x += 6) {
            ++all;
            dark += Sum(Px(x, y)) < 40;
        }
    EXPECT_LT(dark, all / 10) << "the target's picture, not the scope's black, fills its corner";
    // The scope's black beside the glass and in the corners of its square, the street in the middle.
    for (auto [x, y] : {std::pair{220, 360}, std::pair{1060, 400}, std::pair{300, 25}, std::pair{985, 700},
                        std::pair{290, 690}})
        EXPECT_LT(Sum(Px(x, y)), 12) << x << "," << y << " is black";
    EXPECT_GT(Sum(Px(640 + 150, 360 - 110)), 120) << "the street through the glass";
}

TEST_F(PlaySceneOffscreenTest, TheScopesOverlayFillsTheViewHeightAsTheFieldOfViewEases) {
    ASSERT_NO_FATAL_FAILURE(Play());
    Camera* scope = engine_.FindWithTag(game::ZoomCamTag)->GetComponent<Camera>();
    GameObject* overlay = screen_->ZoomImage.Get();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->Parent(), scope->Object());
    for (GameObject* part : {overlay->Find("Scope"), overlay->Find("LeftBar"), overlay->Find("RightBar")}) {
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->Layer, Layers::ScopeOverlay);
        EXPECT_NE(part->GetComponent<MeshRenderer>(), nullptr);
    }
    EXPECT_EQ(overlay->Find("Scope")->GetComponent<MeshRenderer>()->MaterialData->MainTexture,
              ScopeOverlayPicture());
    screen_->ZoomSlider->SetValue(5.5f);
    // While the field of view eases from 60 towards 5, every frame's overlay spans the view's height
    // from its bottom edge to its top, and its square sits in the middle.
    float last = 60;
    for (int frame = 0; frame < 40; ++frame) {
        engine_.Step(1.0 / 60.0);
        ASSERT_TRUE(scope->Enabled);
        EXPECT_LT(scope->FieldOfView, last) << "easing in";
        last = scope->FieldOfView;
        GameObject* glass = overlay->Find("Scope");
        const Vec3 top = scope->WorldToScreenPoint(glass->TransformPoint({0.5f, 0.5f, 0}), {W, H});
        const Vec3 bottom = scope->WorldToScreenPoint(glass->TransformPoint({-0.5f, -0.5f, 0}), {W, H});
        EXPECT_NEAR(top.y, H, 0.5f) << frame;
        EXPECT_NEAR(bottom.y, 0, 0.5f) << frame;
        EXPECT_NEAR(top.x - bottom.x, H, 0.5f) << "square";
        EXPECT_NEAR((top.x + bottom.x) / 2, W / 2.0f, 0.5f);
        EXPECT_GT(top.z, scope->NearClip) << "beyond the near clip";
        EXPECT_LT(top.z, scope->NearClip * 2);
    }
    EXPECT_LT(last, 10);
}

// Each rifle of the catalogue as the player holds it in the plain view: drawn once with it and once
// without it (time stopped in between, so nothing else moves), the pixels it changes are the rifle's.
TEST_F(PlaySceneOffscreenTest, EveryRifleSitsLowerRightPointingIntoTheViewClearOfTheMiddle) {
    game::WeaponsManager* armory = game::WeaponsManager::Instance.Get();
    ASSERT_NE(armory, nullptr);
    ASSERT_GE(armory->AllWeapons.size(), 6u);
    std::vector<std::string> names;
    for (const auto& w : armory->AllWeapons)
        names.push_back(w->Name);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        armory->SelectWeapon(name);
        ASSERT_NO_FATAL_FAILURE(Play());
        GameObject* holder = engine_.FindWithTag(game::WeaponTag);
        ASSERT_NE(holder, nullptr);
        GameObject* rifle = holder->Find(name);
        ASSERT_NE(rifle, nullptr);
        ASSERT_TRUE(rifle->ActiveInHierarchy());
        Camera* view = engine_.FindWithTag(game::MainCameraTag)->GetComponent<Camera>();
        ASSERT_TRUE(view->Enabled);
        // The barrel points the way the shot goes, turned in by a few degrees at most.
        const float along = glm::dot(rifle->Forward(), view->Object()->Forward());
        EXPECT_GT(along, std::cos(8 * Math::Deg2Rad));
        Time::SetScale(0);
        std::string file;
        for (char c : name)
            file += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
        Draw("rifle-" + file);
        const std::vector<std::uint8_t> with = pixels_;
        rifle->SetActive(false);
        engine_.Step(1.0 / 60.0);
        Draw("without");
        rifle->SetActive(true);
        Time::SetScale(1);

        // Where it shows, leaving out the HUD's controls at the edges (which draw over both pictures).
        int covered = 0, middle = 0;
        double sx = 0, sy = 0;
        for (int y = 0; y < H; y += 2)
            for (int x = 0; x < W; x += 2) {
                const size_t i = (static_cast<size_t>(y) * W + static_cast<size_t>(x)) * 4;
                const int d = std::abs(with[i] - pixels_[i]) + std::abs(with[i + 1] - pixels_[i + 1]) +
                              std::abs(with[i + 2] - pixels_[i + 2]);
                if (d <= 24) continue;
                ++covered;
                sx += x;
                sy += y;
                // The middle, where the aim is: a quarter of the width and a third of the height
                // around the centre of the view.
                if (std::abs(x - W / 2) < W / 8 && std::abs(y - H / 2) < H / 6) ++middle;
            }
        const int all = (W / 2) * (H / 2);
        EXPECT_GT(covered, all / 40) << "the rifle shows";
        EXPECT_LT(covered, all / 5) << "without filling the view";
        EXPECT_EQ(middle, 0) << "the middle of the view is the street's";
        if (covered > 0) {
            EXPECT_GT(sx / covered, W * 0.6) << "on the right";
            EXPECT_GT(sy / covered, H * 0.6) << "low (screenshot rows)";
        }
    }
}

} // namespace
} // namespace content::play
