// The play scene as built: the rifle rig and its cameras, one first-person rifle per catalogue rifle,
// the picture-in-picture and bullet cameras, the play screen with every field it is given, the HUD's
// controls bound to its operations, both end panels active, and the templates of the scene.
#include "content/scenes/PlayScene.h"

#include "content/Scenes.h"
#include "content/play/PlayHud.h"
#include "content/play/PlayTemplates.h"
#include "content/play/PlayWidgets.h"
#include "content/popups/EconomyPopups.h"
#include "content/scenes/LaunchScenes.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/render/Render.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "game/armory/WeaponsManager.h"
#include "game/campaign/LevelsManager.h"
#include "game/gameplay/Citizen.h"
#include "game/gameplay/CreateBullet.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayScreenController.h"
#include "game/gameplay/PlayerLook.h"
#include "game/gameplay/PlayerShooting.h"
#include "game/gameplay/TargetScript.h"
#include "game/localisation/LanguageManager.h"
#include "game/screens/Launch.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using namespace engine;

namespace content {
namespace {

// Names looked up with Find under each rifle of the rig, so a part renamed in the rifle's builder
// has to be renamed here too. The order carries no meaning.
const char* const RiflePartNames[] = {"Muzzle", "Ammo", "Body", "Grip", "Scope", "Clip"};

// The game's services, its scenes and templates; the play scene is built inside one build so that its
// state as built can be read before any behaviour's creation step has run.
class PlaySceneTest : public ::testing::Test {
protected:
    // Runs before each test and leaves an engine that has its systems, the registered scenes and
    // templates, and the services object, but no play scene. The tests choose for themselves
    // whether to build the whole scene or the HUD alone.
    void SetUp() override {
        Application::Reset();
        // These settings are one global object that the play scene's builder writes to, fog
        // included. The copy is taken before anything is built, so that TearDown can put back what
        // was there before the test.
        saved_ = WorldRenderSettings();
        // The systems of the game, in its order, so that the scene's behaviours find what they use.
        e.AddSystem<UiSystem>();
        e.AddSystem<CollisionWorld>();
        e.AddSystem<NavigationSystem>();
        e.AddSystem<AnimationSystem>();
        // Set before anything is built, because the target camera's viewport is worked out from
        // the screen size while the scene is being built. The pixel sums in the tests below count
        // on 1280 by 720 unless a test sets another size first.
        e.Input().SetScreenSize({1280, 720});
        RegisterAll(e);
        // The services get a build of their own, finished before the test's body begins, so that
        // managers such as WeaponsManager can be reached through Instance when the play scene is
        // built and looks up the rifles.
        e.Build([&] { BuildServicesObject(e); });
    }
    // Undoes what outlives the engine: the render settings and the resource overrides are global
    // and would otherwise carry over into the next test.
    void TearDown() override {
        WorldRenderSettings() = saved_;
        Resources::ClearOverrides();
        Application::Reset();
    }
    // Builds the scene and runs `inspect` on it as built.
    template <class F>
    void BuildAndInspect(F inspect) {
        // `inspect` runs within the same build as BuildPlayScene, where the new objects can
        // already be found by tag and path. An ASSERT that fails inside it returns from the lambda
        // only, so code after BuildAndInspect still runs; that is why a test using a pointer taken
        // in the lambda checks it again afterwards.
        e.Build([&] {
            BuildPlayScene(e);
            inspect();
        });
    }
    // Gives null when no object carries the tag, so a test checks the result before using it
    // unless another check already covers that object.
    GameObject* Tagged(const char* tag) { return e.FindWithTag(tag); }
    GameObject* Hud() { return e.FindByPath("PlayHud"); }

    // Created with the fixture, so before SetUp, and destroyed after TearDown. GoogleTest makes a
    // new fixture object for each test, so objects built in one test are not seen by the next.
    Engine e;
    RenderSettings saved_;
};

TEST_F(PlaySceneTest, TheBuildListBuildsThePlaySceneAsNumberFive) {
    EXPECT_EQ(e.SceneNumber("PlayScene"), PlayScene);
    const SceneInfo& info = e.BuildList().at(PlayScene);
    // `target` gives the stored callable only if its type is exactly this function pointer.
    // Registering the builder through a lambda would give null here even if the lambda called
    // BuildPlayScene.
    auto* builder = info.Build.target<void (*)(Engine&)>();
    ASSERT_NE(builder, nullptr);
    EXPECT_EQ(*builder, &BuildPlayScene);
}

TEST_F(PlaySceneTest, TheRigHoldsTheCamerasTheBarrelAndOneHiddenRiflePerCatalogueRifle) {
    const std::vector<std::string> catalogue = CatalogueRifleNames();
    ASSERT_GE(catalogue.size(), 2u);
    ASSERT_NE(game::WeaponsManager::Instance, nullptr);
    // The names used to build the rig and the weapons held by the armory are read separately, so
    // their counts are compared before the rig is checked against the names.
    ASSERT_EQ(catalogue.size(), game::WeaponsManager::Instance->AllWeapons.size());
    BuildAndInspect([&] {
        GameObject* player = Tagged("Player");
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->Name, "Player");
        EXPECT_EQ(player->Parent(), nullptr);
        EXPECT_NE(player->GetComponent<game::PlayerLook>(), nullptr);
        EXPECT_NE(player->GetComponent<game::PlayerAnimations>(), nullptr);
        GameObject* sway = player->Find("Sway");
        ASSERT_NE(sway, nullptr);
        EXPECT_NE(sway->GetComponent<game::WeaponStability>(), nullptr);

        struct Child {
            const char* Name;
            const char* Tag;
        };
        // The object's name and its tag are separate: the holder is named WeaponHolder but tagged
        // Weapon. Looking each one up both ways shows that a search by tag reaches this very child
        // of Sway.
        for (const Child& c : {Child{"MainCamera", "MainCamera"}, Child{"ZoomCam", "ZoomCam"},
                               Child{"WeaponBarrel", "WeaponBarrel"}, Child{"WeaponHolder", "Weapon"}}) {
            SCOPED_TRACE(c.Name);
            GameObject* o = sway->Find(c.Name);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->Tag, c.Tag);
            EXPECT_EQ(Tagged(c.Tag), o) << "the one object so tagged";
        }
        GameObject* barrel = sway->Find("WeaponBarrel");
        EXPECT_NE(barrel->GetComponent<game::PlayerShooting>(), nullptr);
        // The shot leaves through the middle of the view: the barrel is where the cameras are, facing
        // the way they face.
        EXPECT_LT(glm::length(barrel->Position() - sway->Find("MainCamera")->Position()), 1e-4f);
        // For unit vectors the dot product is the cosine of the angle between them, so 0.99999
        // lets the directions differ by about a quarter of a degree.
        EXPECT_GT(glm::dot(barrel->Forward(), sway->Find("MainCamera")->Forward()), 0.99999f);
        EXPECT_GT(glm::dot(barrel->Forward(), sway->Forward()), 0.99999f);

        GameObject* holder = sway->Find("WeaponHolder");
        const Vec3 local = holder->LocalPosition();
        EXPECT_GT(local.x, 0) << "right of the view";
        EXPECT_LT(local.y, 0) << "below the view";
        // Must stop the test on a mismatch, since the loop below takes one child per catalogue
        // name by index. It also means the holder has no children other than the rifles.
        ASSERT_EQ(holder->ChildCount(), catalogue.size());
        for (size_t i = 0; i < catalogue.size(); ++i) {
            GameObject* rifle = holder->Child(i);
            SCOPED_TRACE(catalogue[i]);
            // The children are compared by position, so the rifles must be built in the
            // catalogue's order as well as under its names.
            EXPECT_EQ(rifle->Name, catalogue[i]);
            EXPECT_FALSE(rifle->ActiveSelf()) << "the play screen shows the selected one";
            for (const char* part : RiflePartNames)
                EXPECT_NE(rifle->Find(part), nullptr) << part;
            // The rifles are inactive at this point, so `true` asks for renderers on inactive
            // objects as well; without it the loop could find none and pass without checking a
            // layer.
            for (MeshRenderer* r : rifle->GetComponentsInChildren<MeshRenderer>(true))
                EXPECT_EQ(r->Object()->Layer, Layers::FirstPerson);
        }
    });
}

// Covers the four cameras together, because what matters is largely how they relate: which layers
// each one draws, which picture lies on top, and which are enabled at the start.
TEST_F(PlaySceneTest, TheCamerasAsBuilt) {
    BuildAndInspect([&] {
        Camera* main = Tagged("MainCamera")->GetComponent<Camera>();
        Camera* zoom = Tagged("ZoomCam")->GetComponent<Camera>();
        ASSERT_NE(main, nullptr);
        ASSERT_NE(zoom, nullptr);
        EXPECT_EQ(main->FieldOfView, 60);
        EXPECT_TRUE(main->Enabled);
        // The mask holds one bit per layer, so a non-zero result means the camera draws that layer
        // and zero means it leaves it out.
        EXPECT_NE(main->CullingMask & Layers::Bit(Layers::FirstPerson), 0u) << "the plain view shows the rifle";
        EXPECT_FALSE(zoom->Enabled);
        EXPECT_EQ(zoom->FieldOfView, 60);
        EXPECT_EQ(zoom->CullingMask & Layers::Bit(Layers::FirstPerson), 0u) << "the scope does not";
        EXPECT_NE(zoom->CullingMask & Layers::Bit(Layers::Default), 0u);
        EXPECT_NE(zoom->CullingMask & Layers::Bit(Layers::PossibleTarget), 0u) << "the bodies";

        GameObject* targetObject = Tagged("TargetCam");
        ASSERT_NE(targetObject, nullptr);
        EXPECT_EQ(targetObject->Parent(), nullptr);
        EXPECT_NE(targetObject->GetComponent<game::TargetCamScript>(), nullptr);
        Camera* pip = targetObject->GetComponent<Camera>();
        ASSERT_NE(pip, nullptr);
        // The target's picture covers only a corner, so it needs a greater depth than both the
        // plain view and the scope to lie over whichever of the two is showing.
        EXPECT_GT(pip->Depth, main->Depth);
        EXPECT_GT(pip->Depth, zoom->Depth);
        // At 0.28 of 1280 the picture is 358.4 pixels wide, and 16:9 then makes it 201.6 high,
        // which is again 0.28 of 720 because the screen has the same shape.
        EXPECT_NEAR(pip->Viewport.Width, 0.28f, 0.03f);
        // 16:9 on the 1280x720 screen, inside it, in the top-right corner.
        EXPECT_NEAR((pip->Viewport.Width * 1280) / (pip->Viewport.Height * 720), 16.0f / 9, 0.01f);
        EXPECT_LE(pip->Viewport.X + pip->Viewport.Width, 1.0f);
        EXPECT_LE(pip->Viewport.Y + pip->Viewport.Height, 1.0f);
        // X and Y give the lower left corner of the viewport as fractions of the screen, with Y
        // counted from the bottom, so a large Y puts the picture near the top.
        EXPECT_GT(pip->Viewport.X, 0.65f);
        EXPECT_GT(pip->Viewport.Y, 0.65f);
        EXPECT_EQ(pip->CullingMask & Layers::Bit(Layers::FirstPerson), 0u);
        // Where its script holds it (before a target at the origin facing +Z, 1 up, looking back), the
        // face and the feet are in the picture.
        const Vec3 kept = targetObject->Position();
        const Quat turned = targetObject->Rotation();
        targetObject->SetPosition({0, 1, 2.3f});
        targetObject->SetEulerAngles({0, 180, 0});
        const ViewRect& v = pip->Viewport;
        // The lowest point is 0.95 below the camera and 2.3 away from it, about 22.4 degrees off
        // its axis, so a vertical field of view under about 45 degrees would cut it off. The
        // highest, 0.8 above the camera, needs less.
        for (float height : {0.05f, 1.6f, 1.8f}) {
            const Vec3 p = pip->WorldToScreenPoint({0, height, 0}, {1280, 720});
            // Depth is checked first because a point behind the camera can still project to
            // coordinates inside the rectangle.
            EXPECT_GT(p.z, 0) << height;
            EXPECT_GT(p.y, v.Y * 720) << height;
            EXPECT_LT(p.y, (v.Y + v.Height) * 720) << height;
            // The points lie straight ahead of the camera in x, so they must fall on the middle
            // line of its own viewport, not of the screen. The result is in pixels of the whole
            // screen, which is why the fractions are scaled by 1280.
            EXPECT_NEAR(p.x, (v.X + v.Width / 2) * 1280, 1) << height;
        }
        // Puts the camera back where the builder left it, so that the checks below and the
        // creation steps that follow the build see the scene as built.
        targetObject->SetPosition(kept);
        targetObject->SetRotation(turned);

        GameObject* bulletObject = Tagged("BulletCam");
        ASSERT_NE(bulletObject, nullptr);
        EXPECT_EQ(bulletObject->Parent(), nullptr);
        ASSERT_NE(bulletObject->GetComponent<Camera>(), nullptr);
        EXPECT_FALSE(bulletObject->GetComponent<Camera>()->Enabled);

        auto* frame = Hud()->Find("TargetFrame")->GetComponent<play::CameraFrame>();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->Source.Get(), pip) << "the HUD frames the target camera's picture";
        // One sky colour for all four, so that the background does not change when another camera
        // takes over or where the target's picture lies over the view.
        for (Camera* c : {main, zoom, pip, bulletObject->GetComponent<Camera>()})
            EXPECT_EQ(c->Background, PlaySky);
        // The scope's overlay is the scope camera's alone.
        EXPECT_NE(zoom->CullingMask & Layers::Bit(Layers::ScopeOverlay), 0u);
        for (Camera* c : {main, pip, bulletObject->GetComponent<Camera>()})
            EXPECT_EQ(c->CullingMask & Layers::Bit(Layers::ScopeOverlay), 0u) << c->Object()->Name;
    });
}

TEST(PlaySceneCameras, ThePictureInPictureIs16By9OnAPhonesWideScreenToo) {
    // The three shapes are wider than 16:9, exactly 16:9 and narrower (4:3), so a height that is
    // right only on a 16:9 screen fails on the other two.
    for (Vec2 screen : {Vec2(2400, 1080), Vec2(1280, 720), Vec2(1024, 768)}) {
        SCOPED_TRACE(screen.x);
        const ViewRect v = TargetCamViewport(screen);
        EXPECT_NEAR(v.Width, 0.28f, 1e-6f);
        // On 2400 by 1080 the width is 672 pixels and the height 378, which is 0.35 of the screen.
        // On 1024 by 768 the width is 286.72 and the height 161.28, which is 0.21.
        EXPECT_NEAR((v.Width * screen.x) / (v.Height * screen.y), 16.0f / 9, 1e-3f);
        EXPECT_LE(v.Y + v.Height, 1.0f);
        // The margins are fractions of different lengths, so the top one is multiplied by the
        // height and divided by the width before it is compared with the right one.
        EXPECT_NEAR(1 - v.X - v.Width, (1 - v.Y - v.Height) * screen.y / screen.x, 1e-4f)
            << "as far from the right edge as from the top";
    }
    // A screen size of zero has no shape to work from and must not lead to a division by zero. The
    // result is the height a 16:9 screen would get.
    const ViewRect unknown = TargetCamViewport({0, 0});
    EXPECT_NEAR(unknown.Height, 0.28f, 1e-6f);
}

TEST_F(PlaySceneTest, TheTargetCamerasPictureIsPlacedForTheScreen) {
    // Replaces the fixture's size before the scene is built. A builder that assumed 1280 by 720
    // would give a height of 0.28 here, where 0.35 is wanted.
    e.Input().SetScreenSize({2400, 1080});
    BuildAndInspect([&] {
        const ViewRect v = Tagged("TargetCam")->GetComponent<Camera>()->Viewport;
        const ViewRect want = TargetCamViewport({2400, 1080});
        // Exact comparison is sound because both sides come from the same function with the same
        // input.
        EXPECT_EQ(v.X, want.X);
        EXPECT_EQ(v.Y, want.Y);
        EXPECT_EQ(v.Width, want.Width);
        EXPECT_EQ(v.Height, want.Height);
    });
}

TEST_F(PlaySceneTest, TheTargetCamerasPictureFollowsAResizedScreen) {
    e.Input().SetScreenSize({1280, 720});
    Camera* pip = nullptr;
    // The pointer is kept beyond the build because the engine owns the camera and nothing here
    // destroys it. The loop reads the same camera after each change of size.
    BuildAndInspect([&] { pip = Tagged("TargetCam")->GetComponent<Camera>(); });
    ASSERT_NE(pip, nullptr);
    // Starts with a size other than the one the scene was built for and ends back on that one, so
    // the picture has to be placed again each time. A single step must be enough.
    for (Vec2 screen : {Vec2(800, 600), Vec2(2400, 1080), Vec2(1280, 720)}) {
        e.Input().SetScreenSize(screen);
        e.Step(1.0 / 60);
        const ViewRect want = TargetCamViewport(screen);
        EXPECT_EQ(pip->Viewport.X, want.X) << screen.x << "x" << screen.y;
        EXPECT_EQ(pip->Viewport.Y, want.Y) << screen.x << "x" << screen.y;
        EXPECT_EQ(pip->Viewport.Width, want.Width) << screen.x << "x" << screen.y;
        EXPECT_EQ(pip->Viewport.Height, want.Height) << screen.x << "x" << screen.y;
    }
}

TEST_F(PlaySceneTest, ThePlayScreenHasEveryFieldTheSceneGivesIt) {
    BuildAndInspect([&] {
        GameObject* o = Tagged("PlayScreenController");
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->Name, "PlayScreenController");
        auto* screen = o->GetComponent<game::PlayScreenController>();
        ASSERT_NE(screen, nullptr);
        GameObject* hud = Hud();
        ASSERT_NE(hud, nullptr);
        // One row per reference: the name for the failure message, the object the play screen
        // really holds, and the path under the HUD where that object must be. Component references
        // are turned into their objects with a null check, so that a missing one fails in the loop
        // instead of crashing while the table is filled.
        struct Field {
            const char* Name;
            GameObject* Value;
            const char* Path;
        };
        const Field fields[] = {
            {"SucceedPanel", screen->SucceedPanel.Get(), "SucceedPanel"},
            {"FailedPanel", screen->FailedPanel.Get(), "FailedPanel"},
            {"InfoPanel", screen->InfoPanel.Get(), "InfoPanel"},
            {"BackBtn", screen->BackBtn.Get(), "BackBtn"},
            {"Fade", screen->Fade.Get(), "Fade"},
            {"BulletBaseContainer", screen->BulletBaseContainer.Get(), "BulletBaseContainer"},
            {"InfoButton", screen->InfoButton.Get(), "InfoButton"},
            {"ZoomSlider", screen->ZoomSlider ? screen->ZoomSlider->Object() : nullptr, "ZoomSlider"},
            {"InfoPanelPlayButtonText",
             screen->InfoPanelPlayButtonText ? screen->InfoPanelPlayButtonText->Object() : nullptr,
             "InfoPanel/PlayBtn/Text"},
        };
        for (const Field& f : fields) {
            SCOPED_TRACE(f.Name);
            ASSERT_NE(f.Value, nullptr);
            // Compares identity and not just presence, since two references given to each other's
            // fields would both be set.
            EXPECT_EQ(f.Value, hud->Find(f.Path));
        }
        // Kept out of the table because the overlay hangs under the scope's camera, not under the
        // HUD.
        EXPECT_EQ(screen->ZoomImage.Get(), Tagged("ZoomCam")->Find("ZoomImage")) << "the scope's overlay";
        EXPECT_EQ(screen->InfoPanelPlayButtonText->GetText(), "Play");
        EXPECT_EQ(screen->EnergyBuyPopup.Path, EnergyBuyPopupPath);
        // The path is only a string, so the matching text above does not show that anything can be
        // created from it; the template must also be registered.
        EXPECT_TRUE(e.HasTemplate(screen->EnergyBuyPopup.Path));

        Slider* zoom = screen->ZoomSlider.Get();
        EXPECT_EQ(zoom->MinValue, 1);
        // The field of view aimed for is 60 less 10 times the slider's value, so 5.5 gives 5
        // degrees. A maximum of 6 would bring it down to 0, which no camera can draw.
        EXPECT_EQ(zoom->MaxValue, 5.5f);
        EXPECT_EQ(zoom->Value(), 1) << "no magnification at first";
        EXPECT_EQ(zoom->OnValueChanged.Count(), 1u) << "UpdateZoom";

        // The panels' texts.
        auto* success = screen->SucceedPanel->GetComponent<game::SuccessHud>();
        ASSERT_NE(success, nullptr);
        // The text is compared with the one at its path in the panel, because with labels swapped
        // the fields would still be set but the amounts would show beside the wrong captions.
        EXPECT_EQ(success->SuccessMessage.Get(), hud->Find("SucceedPanel/Message")->GetComponent<Text>());
        EXPECT_EQ(success->RewardText.Get(), hud->Find("SucceedPanel/Rewards/RewardText")->GetComponent<Text>());
        EXPECT_EQ(success->HeadShotRewardText.Get(),
                  hud->Find("SucceedPanel/Rewards/HeadShotRewardText")->GetComponent<Text>());
        EXPECT_EQ(success->TotalRewardText.Get(),
                  hud->Find("SucceedPanel/Rewards/TotalRewardText")->GetComponent<Text>());
        auto* fail = screen->FailedPanel->GetComponent<game::FailHud>();
        ASSERT_NE(fail, nullptr);
        EXPECT_EQ(fail->FailMessage.Get(), hud->Find("FailedPanel/Message")->GetComponent<Text>());
        EXPECT_EQ(fail->FailReasonText.Get(), hud->Find("FailedPanel/Reason/FailReasonText")->GetComponent<Text>());
        auto* briefing = screen->InfoPanel->GetComponent<game::BeforeGameInfoHud>();
        ASSERT_NE(briefing, nullptr);
        EXPECT_EQ(briefing->MainHeader.Get(), hud->Find("InfoPanel/MissionName")->GetComponent<Text>());
        EXPECT_EQ(briefing->DescriptionText.Get(), hud->Find("InfoPanel/Description")->GetComponent<Text>());
        EXPECT_EQ(briefing->SumText.Get(), hud->Find("InfoPanel/GoalBox/Goal")->GetComponent<Text>());
        for (Text* t : {success->SuccessMessage.Get(), success->RewardText.Get(), success->HeadShotRewardText.Get(),
                        success->TotalRewardText.Get(), fail->FailMessage.Get(), fail->FailReasonText.Get(),
                        briefing->MainHeader.Get(), briefing->DescriptionText.Get(), briefing->SumText.Get()})
            EXPECT_GE(t->FontSize, 18) << t->Object()->Path() << " is readable at 1280x720";
    });
}

TEST_F(PlaySceneTest, TheRigTheShootingAndTheBulletScriptKnowThePlayScreen) {
    BuildAndInspect([&] {
        auto* screen = Tagged("PlayScreenController")->GetComponent<game::PlayScreenController>();
        GameObject* player = Tagged("Player");
        auto* look = player->GetComponent<game::PlayerLook>();
        EXPECT_EQ(look->PlayScreenCtrl.Get(), screen);
        // Both scripts must hold the same slider, or the one would read a value that the other's
        // control never changes.
        EXPECT_EQ(look->ZoomSlider.Get(), screen->ZoomSlider.Get());

        auto* shooting = Tagged("WeaponBarrel")->GetComponent<game::PlayerShooting>();
        EXPECT_EQ(shooting->PlayScreenCtrl.Get(), screen);
        EXPECT_EQ(shooting->PlayerAnimController.Get(), player->GetComponent<game::PlayerAnimations>());
        EXPECT_EQ(shooting->BulletHolder.Get(), Hud()->Find("BulletBaseContainer/BulletHolder"));
        EXPECT_EQ(shooting->Bullet.Path, play::ClipIconTemplatePath);
        EXPECT_EQ(shooting->Blood.Path, play::BloodTemplatePath);
        EXPECT_TRUE(e.HasTemplate(shooting->Bullet.Path));
        EXPECT_TRUE(e.HasTemplate(shooting->Blood.Path));

        GameObject* bulletScript = Tagged("BulletScript");
        ASSERT_NE(bulletScript, nullptr);
        EXPECT_EQ(bulletScript->Name, "BulletScript");
        auto* bullet = bulletScript->GetComponent<game::CreateBullet>();
        ASSERT_NE(bullet, nullptr);
        EXPECT_EQ(bullet->PlayScreenCtrl.Get(), screen);
        // The scene does not hand these two paths to any field checked here; they are constants of
        // the game's code, so what the scene's side has to provide is their registration.
        EXPECT_TRUE(e.HasTemplate(game::BulletTemplate));
        EXPECT_TRUE(e.HasTemplate(game::CitizenTemplate));
    });
}

TEST_F(PlaySceneTest, TheGameControllerHasEightDistinctLitClothingColours) {
    BuildAndInspect([&] {
        GameObject* o = e.FindByPath("GameController");
        ASSERT_NE(o, nullptr);
        auto* setUp = o->GetComponent<game::GameController>();
        ASSERT_NE(setUp, nullptr);
        // Stops the test on a different count, as the loop below indexes eight entries.
        ASSERT_EQ(setUp->Materials.size(), 8u);
        for (size_t i = 0; i < 8; ++i) {
            const auto& m = setUp->Materials[i];
            ASSERT_NE(m, nullptr);
            EXPECT_TRUE(m->Lit);
            EXPECT_FALSE(m->Transparent);
            EXPECT_EQ(m->Color.a, 1);
            // Comparing only with earlier entries covers each pair once, 28 in all.
            for (size_t j = 0; j < i; ++j) {
                const Vec4 d = m->Color - setUp->Materials[j]->Color;
                // The differences of the three channels are added up. Two greys at 0.5 and 0.6
                // differ by 0.3 and pass, while 0.5 and 0.55 differ by 0.15 and fail.
                EXPECT_GT(std::abs(d.r) + std::abs(d.g) + std::abs(d.b), 0.25f)
                    << "colours " << i << " and " << j << " are told apart";
            }
        }
    });
}

TEST_F(PlaySceneTest, EveryControlOfTheHudCallsItsPlayScreenOperation) {
    using Screen = game::PlayScreenController;
    // Pairs a control's path under the HUD with the member function it has to call.
    struct Expected {
        const char* Path;
        void (Screen::*Operation)();
    };
    const Expected expected[] = {
        {"InfoPanel/PlayBtn", &Screen::StartGame},
        {"BulletBaseContainer/FireBtn", &Screen::AttemptShoot},
        {"BulletBaseContainer/PauseBtn", &Screen::PauseMenu},
        {"SucceedPanel/RestartBtn", &Screen::RestartMissions},
        {"SucceedPanel/MissionsBtn", &Screen::GoToMissionsScreen},
        {"SucceedPanel/WeaponsBtn", &Screen::GoToWeaponsScreen},
        {"FailedPanel/RestartBtn", &Screen::RestartMissions},
        {"FailedPanel/MissionsBtn", &Screen::GoToMissionsScreen},
        {"FailedPanel/WeaponsBtn", &Screen::GoToWeaponsScreen},
    };
    // Checked in two parts. The table of bindings is first searched for the expected pairs, and
    // then each entry of it is looked up in the built HUD. A button's handler count cannot tell
    // which operation it calls, so the table shows the operation and the count shows that
    // something is connected.
    const auto& bindings = PlayControlBindings();
    for (const Expected& x : expected) {
        SCOPED_TRACE(x.Path);
        auto found = std::find_if(bindings.begin(), bindings.end(),
                                  [&](const PlayControlBinding& b) { return std::string(b.Path) == x.Path; });
        ASSERT_NE(found, bindings.end());
        EXPECT_TRUE(found->Operation == x.Operation);
    }
    BuildAndInspect([&] {
        std::set<std::string> seen;
        for (const PlayControlBinding& b : bindings) {
            SCOPED_TRACE(b.Path);
            // `insert` reports false for a path already in the set, so a control bound twice in
            // the table is caught here.
            EXPECT_TRUE(seen.insert(b.Path).second) << "one operation per control";
            GameObject* control = Hud()->Find(b.Path);
            ASSERT_NE(control, nullptr);
            auto* button = control->GetComponent<Button>();
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->OnClick.Count(), 1u);
        }
    });
}

// Once the play screen is created the slider still has the one handler the scene gave it, so that
// UpdateZoom runs once per change; none is left once the screen has gone.
TEST_F(PlaySceneTest, AChangeOfTheZoomSliderReachesUpdateZoomOnce) {
    // Built without an inspector and then stepped, so that the play screen's creation has run: had
    // it connected a second handler of its own, the count below would be 2.
    e.Build([&] { BuildPlayScene(e); });
    e.Step(1.0 / 60);
    GameObject* tagged = Tagged(game::PlayScreenControllerTag);
    ASSERT_NE(tagged, nullptr);
    auto* screen = tagged->GetComponent<game::PlayScreenController>();
    ASSERT_NE(screen, nullptr);
    Slider* zoom = screen->ZoomSlider.Get();
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->OnValueChanged.Count(), 1u);
    int calls = 0;
    // The probe is itself a handler, so it is added after the first count and released before the
    // last one. It shows that one SetValue raises one change, and that this happens during the
    // call, with no step in between.
    ScopedConnection probe = zoom->OnValueChanged.GetSink().Connect([&](float) { ++calls; });
    zoom->SetValue(3);
    EXPECT_EQ(calls, 1);
    // A value of 3 must give 60 - 30 = 30 degrees, which shows that the scene's handler ran as
    // well as the probe.
    EXPECT_FLOAT_EQ(screen->targetZoom, 60 - 10 * 3);
    probe.Reset();
    e.Destroy(screen->Object());
    // Destruction takes effect in the step. The slider belongs to the HUD and not to the destroyed
    // object, so it can still be read afterwards, and a handler left on it would call into a
    // screen that has gone.
    e.Step(1.0 / 60);
    EXPECT_EQ(zoom->OnValueChanged.Count(), 0u);
}

TEST_F(PlaySceneTest, BothEndPanelsAndTheBriefingAreActiveAsBuiltAndTheControlsOfPlayAreNot) {
    BuildAndInspect([&] {
        GameObject* hud = Hud();
        for (const char* shown : {"SucceedPanel", "FailedPanel", "InfoPanel", "Fade"})
            EXPECT_TRUE(hud->Find(shown)->ActiveInHierarchy()) << shown;
        // ActiveSelf reads the object's own switch, so these are hidden in their own right and not
        // merely because a parent is.
        for (const char* hidden : {"ZoomSlider", "BulletBaseContainer", "InfoButton", "BackBtn"})
            EXPECT_FALSE(hud->Find(hidden)->ActiveSelf()) << hidden;
        EXPECT_FALSE(Tagged("ZoomCam")->Find("ZoomImage")->ActiveSelf());
        // The controls the scripts press by name are unique among the active objects once the play
        // screen has hidden one of the end panels.
        hud->Find("FailedPanel")->SetActive(false);
        // Without this the fire and pause buttons and the bullet holder would be switched on under
        // a hidden parent, which the count below leaves out, and they would be counted 0 times.
        hud->Find("BulletBaseContainer")->SetActive(true);
        for (const char* name : {"InfoPanel", "PlayBtn", "ZoomSlider", "FireBtn", "PauseBtn", "BulletHolder",
                                 "InfoButton", "Fade", "ZoomImage", "SucceedPanel", "RewardText",
                                 "HeadShotRewardText", "TotalRewardText", "RestartBtn", "MissionsBtn",
                                 "WeaponsBtn", "BulletBaseContainer"}) {
            int count = 0;
            for (const auto& o : e.Objects())
                if (o->Name == name && (o->ActiveInHierarchy() || !o->ActiveSelf())) ++count;
            EXPECT_EQ(count, 1) << name;
        }
    });
}

// The HUD alone from here on: the scene's behaviours would go on to load the level, which is not the
// HUD's business.
TEST_F(PlaySceneTest, TheHudLayoutAt1280x720) {
    e.Build([&] { play::BuildPlayHud(e); });
    GameObject* hud = Hud();
    // These are hidden as built, so they are switched on before the step that lays out the HUD and
    // gives the rectangles read below.
    for (const char* show : {"ZoomSlider", "BulletBaseContainer", "InfoButton"})
        hud->Find(show)->SetActive(true);
    e.Step(1.0 / 60);
    auto rect = [&](const char* path) { return hud->Find(path)->GetComponent<RectTransform>()->ScreenRect(); };
    const UiRect slider = rect("ZoomSlider");
    EXPECT_LE(slider.X + slider.Width, 1280 * 0.2f) << "in the left fifth, where a finger zooms";
    EXPECT_GT(slider.Height, 3 * slider.Width) << "tall";
    EXPECT_GT(slider.Height, 300);
    const UiRect fire = rect("BulletBaseContainer/FireBtn");
    // Rectangles are measured from the lower left corner, so the button starts right of 960 and
    // below 216, in the lower right, where the right thumb rests.
    EXPECT_GT(fire.X, 1280 * 0.75f);
    EXPECT_LT(fire.Y, 720 * 0.3f);
    EXPECT_GE(fire.Width, 140);
    EXPECT_EQ(hud->Find("BulletBaseContainer/FireBtn")->GetComponent<Image>()->Shape, ImageShape::Circle);
    const UiRect pause = rect("BulletBaseContainer/PauseBtn");
    // Left of 128 and above 576, which is the upper left corner because Y grows upwards.
    EXPECT_LT(pause.X, 1280 * 0.1f);
    EXPECT_GT(pause.Y, 720 * 0.8f);
    const UiRect clip = rect("BulletBaseContainer/BulletHolder");
    EXPECT_LT(clip.X + clip.Width, fire.X) << "left of the fire button";
    // Together with the check above, the clip's right edge must lie in the 80 units just left of
    // the fire button, so it can neither overlap the button nor drift away from it.
    EXPECT_GT(clip.X + clip.Width, fire.X - 80) << "beside it";
    EXPECT_LT(clip.Y, 720 * 0.25f);
    const UiRect info = rect("InfoPanel");
    EXPECT_NEAR(info.X + info.Width / 2, 640, 1);
    EXPECT_NEAR(info.Y + info.Height / 2, 360, 1);
    EXPECT_GE(rect("InfoPanel/PlayBtn").Height, 72) << "a big play button";
}

TEST_F(PlaySceneTest, TheZoomSlidersHandleCoversNeitherItsCaptionNorItsReadoutAtEitherEnd) {
    e.Build([&] { play::BuildPlayHud(e); });
    GameObject* slider = Hud()->Find("ZoomSlider");
    slider->SetActive(true);
    auto rect = [&](const char* path) { return slider->Find(path)->GetComponent<RectTransform>()->ScreenRect(); };
    // The ends of the range are the places where the handle comes closest to the caption below it
    // and to the readout above it.
    for (float value : {play::ZoomMin, play::ZoomMax}) {
        SCOPED_TRACE(value);
        slider->GetComponent<Slider>()->SetValue(value);
        // The rectangles are read only after the steps, so that the handle has been moved for the
        // new value and the layout has followed.
        e.Step(1.0 / 60);
        e.Step(1.0 / 60);
        const UiRect handle = rect("Handle Slide Area/Handle");
        const UiRect caption = rect("Caption");
        const UiRect readout = rect("Readout");
        EXPECT_GE(handle.Y, caption.Y + caption.Height + 2) << "above the caption";
        EXPECT_LE(handle.Y + handle.Height, readout.Y - 2) << "below the readout";
        EXPECT_GE(caption.Y, slider->GetComponent<RectTransform>()->ScreenRect().Y) << "inside the slider";
    }
}

TEST_F(PlaySceneTest, TheHudsOwnLabelsSpeakThePlayersLanguage) {
    e.Build([&] { play::BuildPlayHud(e); });
    // As during play: the controls of play shown.
    Hud()->Find("BulletBaseContainer")->SetActive(true);
    Hud()->Find("ZoomSlider")->SetActive(true);
    e.Step(1.0 / 60);
    auto* languages = game::LanguageManager::Instance.Get();
    ASSERT_NE(languages, nullptr);
    ASSERT_GE(languages->Languages.size(), 2u);
    // Word is the key into the language's word table, not the text shown.
    struct Label {
        const char* Path;
        const char* Word;
    };
    const Label labels[] = {
        {"InfoPanel/PlayBtn/Text", "Play"},           {"InfoPanel/Kicker", "Briefing"},
        {"InfoPanel/GoalBox/GoalLabel", "Goal"},      {"SucceedPanel/Title", "MissionComplete"},
        {"FailedPanel/Title", "MissionFailed"},       {"SucceedPanel/RestartBtn/Text", "Retry"},
        {"FailedPanel/MissionsBtn/Text", "Missions"}, {"FailedPanel/WeaponsBtn/Text", "Rifles"},
        {"SucceedPanel/Rewards/HeadShotRewardTextCaption", "HeadShot"},
        {"SucceedPanel/Rewards/TotalRewardTextCaption", "Total"},
        {"BulletBaseContainer/FireBtn/Text", "Fire"}, {"ZoomSlider/Caption", "Zoom"},
    };
    // These are indexes into Languages, and the Id passed on is read from the entry. Going to the
    // second language and back to the first shows that the labels change again after a first
    // translation.
    for (int id : {1, 0}) {
        SCOPED_TRACE(id);
        languages->ChangeLanguage(languages->Languages[static_cast<size_t>(id)].Id);
        e.Step(1.0 / 60);
        // Taken anew in each pass, after the change, because the active language is then another
        // one.
        const auto& words = languages->ActiveLanguage->Words;
        for (const Label& l : labels) {
            SCOPED_TRACE(l.Path);
            GameObject* o = Hud()->Find(l.Path);
            ASSERT_NE(o, nullptr);
            // Must stop the test when the key is missing, since `at` below would throw.
            ASSERT_TRUE(words.count(l.Word));
            EXPECT_EQ(o->GetComponent<Text>()->GetText(), words.at(l.Word));
        }
    }
}

TEST_F(PlaySceneTest, TheSceneLightsTheStreetWithAWarmSunAndHaze) {
    // Nothing is inspected during the build, so what follows reads the scene after the build has
    // finished.
    BuildAndInspect([] {});
    GameObject* sun = e.FindByPath("Sun");
    ASSERT_NE(sun, nullptr);
    auto* light = sun->GetComponent<DirectionalLight>();
    ASSERT_NE(light, nullptr);
    EXPECT_GT(light->Color.r, light->Color.b) << "warm";
    // The y of a unit direction is the sine of its angle to the ground. The two limits keep the
    // sun between about 17 and 53 degrees above the horizon.
    EXPECT_LT(sun->Forward().y, -0.3f) << "shining down";
    EXPECT_GT(sun->Forward().y, -0.8f) << "from low in the sky";
    EXPECT_GT(sun->Forward().z, 0) << "along the street, from behind the shooter";
    const RenderSettings& world = WorldRenderSettings();
    EXPECT_TRUE(world.Fog);
    EXPECT_GT(world.FogStart, 20);
    EXPECT_GT(world.FogEnd, 200) << "the harbour's end of the street still shows";
    EXPECT_GT(world.FogEnd, world.FogStart);
}

TEST_F(PlaySceneTest, TheScopesOverlayIsTheScopeCamerasOwnAndItsPictureIsMadeOncePerRun) {
    // Holding the first texture across both loads also keeps its memory in use, so a new texture
    // cannot turn up at the same address and pass for the old one.
    std::shared_ptr<Texture> first;
    for (int load = 0; load < 2; ++load) {
        BuildAndInspect([&] {
            GameObject* scope = Tagged("ZoomCam");
            GameObject* overlay = scope->Find("ZoomImage");
            ASSERT_NE(overlay, nullptr);
            EXPECT_FALSE(overlay->ActiveSelf()) << "shown with the scope";
            GameObject* glass = overlay->Find("Scope");
            ASSERT_NE(glass, nullptr);
            const std::shared_ptr<Material>& m = glass->GetComponent<MeshRenderer>()->MaterialData;
            // Unlit, so that the sun cannot tint the scope's black, and transparent, so that the
            // street shows through the glass.
            EXPECT_FALSE(m->Lit);
            EXPECT_TRUE(m->Transparent);
            ASSERT_NE(m->MainTexture, nullptr);
            EXPECT_EQ(m->MainTexture->Width, 1024);
            if (load == 0) first = m->MainTexture;
            else EXPECT_EQ(m->MainTexture, first) << "the second load reuses the first one's picture";
            for (const char* bar : {"LeftBar", "RightBar"}) {
                const std::shared_ptr<Material>& b = overlay->Find(bar)->GetComponent<MeshRenderer>()->MaterialData;
                EXPECT_EQ(b->Color, Vec4(0, 0, 0, 1)) << bar;
                EXPECT_FALSE(b->Lit) << bar;
            }
        });
        // The scene goes as a load takes it; the services stay.
        std::vector<GameObject*> roots;
        for (const auto& o : e.Objects())
            if (!o->Parent() && o->Tag != game::ServicesTag) roots.push_back(o.get());
        // The roots are gathered first and destroyed afterwards, so the engine's list of objects
        // is not changed while it is being walked. Destroying a root takes its children along.
        for (GameObject* o : roots)
            e.Destroy(o);
        e.Step(1.0 / 60);
        // Makes sure the old scene has gone before the next pass, where a search by tag could
        // otherwise find the first load's camera and compare its picture with itself.
        ASSERT_EQ(Tagged("ZoomCam"), nullptr);
    }
}

// The numbers are written out so that renumbering a layer shows up here, and the names are checked
// in both directions because the two lookups could disagree.
TEST_F(PlaySceneTest, TheFirstPersonLayerIsNamedTenAndTheScopeOverlayEleven) {
    EXPECT_EQ(Layers::FirstPerson, 10);
    EXPECT_EQ(Layers::NameToLayer("FirstPerson"), 10);
    EXPECT_EQ(Layers::LayerToName(10), "FirstPerson");
    EXPECT_EQ(Layers::ScopeOverlay, 11);
    EXPECT_EQ(Layers::NameToLayer("ScopeOverlay"), 11);
    EXPECT_EQ(Layers::LayerToName(11), "ScopeOverlay");
}

// Every mission of the first city, entered as the mission screen enters it, plays: its level is accepted
// whole (every marker on the street's own navigation mesh) and the scene stays.
TEST(PlaySceneLevels, EveryMissionOfTheFirstCityIsPlayable) {
    // Does without the fixture, because the scenes are loaded here through the build list as in
    // the game, with the level read and checked, and not just built.
    Application::Reset();
    Engine e;
    e.AddSystem<UiSystem>();
    e.AddSystem<CollisionWorld>();
    e.AddSystem<NavigationSystem>();
    e.AddSystem<AnimationSystem>();
    e.Input().SetScreenSize({1280, 720});
    RegisterAll(e);
    // Starts the services that the play scene needs; the manager fetched below is used for all the
    // missions, so it has to survive the loads.
    e.LoadSceneNow(LoadingScene);
    for (int i = 0; i < 2; ++i)
        e.Step(1.0 / 60.0);
    game::LevelsManager* levels = game::LevelsManager::Instance.Get();
    ASSERT_NE(levels, nullptr);
    game::City* city = levels->GetCityWithId(0);
    ASSERT_NE(city, nullptr);
    int played = 0;
    for (const auto& group : city->MissionGroups)
        for (const auto& mission : group->Missions) {
            SCOPED_TRACE("mission " + std::to_string(group->Id) + "/" + std::to_string(mission->Id));
            // The selection must be complete before the load, since the play scene takes its level
            // from the active mission.
            levels->SetActiveCity(city);
            levels->SetActiveMissionGroup(group.get());
            levels->SetActiveMission(mission.get());
            // Made anew for each mission before its load and gone at the end of the pass, so
            // errors are counted for that mission alone.
            LogCapture log;
            e.LoadSceneNow(PlayScene);
            for (int i = 0; i < 3; ++i)
                e.Step(1.0 / 60.0);
            // A refused level logs why and leaves for the mission screen.
            EXPECT_EQ(log.Count(LogLevel::Error), 0u) << (log.Lines().empty() ? "" : log.Lines().back().Text);
            // The checks in this loop are EXPECTs, so one refused mission is reported under its
            // trace and the remaining ones are still tried.
            EXPECT_EQ(e.ActiveSceneName(), "PlayScene");
            auto* controller = e.FindObjectOfType<game::GameController>();
            EXPECT_TRUE(controller && !controller->Refused());
            EXPECT_NE(e.FindWithTag(game::PlayScreenControllerTag), nullptr);
            ++played;
        }
    // Guards against passing on empty lists, in which case the loops would check nothing. Adding a
    // mission to the first city means changing this number.
    EXPECT_EQ(played, 6);
    Application::Reset();
}

TEST(PlaySceneRifles, WithoutTheArmoryTheNamesComeFromTheCatalogueResourceInItsOrder) {
    // The names are deliberately out of alphabetical order, so a sorted result would fail, and two
    // entries have no price, so a name alone must be enough.
    Resources::SetOverride(game::WeaponsManager::Catalogue,
                           R"({"Weapons":[{"Name":"Beta","Price":1},{"Name":"Alpha"},{"Name":"Gamma"}]})");
    // With an armory present the names could come from it and not from the resource, so the test
    // only makes sense while there is none.
    ASSERT_EQ(game::WeaponsManager::Instance, nullptr);
    EXPECT_EQ(CatalogueRifleNames(), (std::vector<std::string>{"Beta", "Alpha", "Gamma"}));
    Resources::SetOverride(game::WeaponsManager::Catalogue, "not json");
    // A catalogue that cannot be parsed gives an empty list, not an exception or the names read
    // before.
    EXPECT_TRUE(CatalogueRifleNames().empty());
    // The override is global, and this test has no fixture to clear it.
    Resources::ClearOverrides();
}

} // namespace
} // namespace content
