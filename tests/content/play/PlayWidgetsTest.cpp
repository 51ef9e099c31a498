// The play HUD's own pieces and the play scene's templates: the zoom slider moved along its height, the
// clip icons' rows, the blood splash that fades out on game time, the body, bullet and clip-icon
// templates.
#include "content/play/PlayHud.h"
#include "content/play/PlayTemplates.h"
#include "content/play/PlayWidgets.h"
#include "content/play/ScopeOverlay.h"

#include "../../engine/ui/UiTestSupport.h"
#include "content/bodies/Body.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/CollisionWorld.h"
#include "game/gameplay/Citizen.h"
#include "game/gameplay/CreateBullet.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerShooting.h"
#include "tests/engine/core/AllocationCount.h"

#include <gtest/gtest.h>

using namespace engine;

namespace content::play {
namespace {

// Fixture for the HUD pieces and templates. The inherited `engine_` gets its systems and the play
// templates in the constructor, so a test can instantiate by path at once. Only tests that need
// the HUD call `BuildHud`; the template tests leave `hud_` unfilled and must not touch it.
class PlayWidgetsTest : public testing_ui::UiTest {
protected:
    PlayWidgetsTest() {
        engine_.AddSystem<AnimationSystem>();
        engine_.AddSystem<CollisionWorld>();
        RegisterPlayTemplates(engine_);
    }
    // The HUD with its play-time controls shown, laid out.
    void BuildHud() {
        // `hud_` is filled inside the build callback, so its pointers may be used only after
        // `Build` returns. The closing `Step` gives the newly shown controls their screen
        // rectangles, which `Track` and `OnTrack` read.
        engine_.Build([&] { hud_ = BuildPlayHud(engine_); });
        hud_.ZoomSlider->Object()->SetActive(true);
        hud_.BulletBaseContainer->SetActive(true);
        Step();
    }
    // Returns the handle's slide area, not the whole slider, because that is the stretch over
    // which a finger's height maps to the value.
    const UiRect& Track() const {
        return hud_.ZoomSlider->Object()->Find("Handle Slide Area")->GetComponent<RectTransform>()->ScreenRect();
    }
    // Y grows upwards, so fraction 0 is the bottom of the track and 1 its top. Fractions outside
    // 0..1 are allowed and give points beyond the ends; `dx` moves the point sideways from the
    // centre line.
    Vec2 OnTrack(float fraction, float dx = 0) const {
        const UiRect& r = Track();
        return {r.X + r.Width / 2 + dx, r.Y + r.Height * fraction};
    }
    RectTransform* SliderPart(const char* path) const {
        return hud_.ZoomSlider->Object()->Find(path)->GetComponent<RectTransform>();
    }

    PlayHud hud_;
};

TEST_F(PlayWidgetsTest, AFingerOnTheZoomSliderSetsTheValueByItsHeightUntilItIsLifted) {
    BuildHud();
    Slider* s = hud_.ZoomSlider;
    int changes = 0;
    s->OnValueChanged.Subscribe([&](float) { ++changes; });
    struct Case {
        float Fraction; // of the track's height, from its bottom
        float Expected;
    };
    // The slider runs from 1 to 5.5, so a height maps to 1 + 4.5 * fraction: 0.5 gives 3.25 and
    // 0.2 gives 1.9. The last two cases drag past the ends, where the value stops at 5.5 or 1
    // while the finger keeps its hold.
    const Case cases[] = {{0.5f, 3.25f}, {1, 5.5f}, {0, 1}, {0.2f, 1.9f}, {1.4f, 5.5f}, {-0.5f, 1}};
    // The press alone already sets 3.25. The first case then moves to the same height and raises
    // no event, which matters for the count after the loop.
    Down(OnTrack(0.5f));
    Step();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fraction);
        Move(OnTrack(c.Fraction));
        Step();
        EXPECT_NEAR(s->Value(), c.Expected, 1e-3f);
        // The handle sits at the value and the fill reaches it.
        EXPECT_NEAR(SliderPart("Handle Slide Area/Handle")->AnchorMin.y, s->NormalizedValue(), 1e-5f);
        EXPECT_NEAR(SliderPart("Fill Area/Fill")->AnchorMax.y, s->NormalizedValue(), 1e-5f);
        EXPECT_EQ(SliderPart("Fill Area/Fill")->AnchorMax.x, 1) << "the fill spans the track's width";
    }
    // The press counts one, the move to 0.5 none, and the moves to 5.5, 1, 1.9, 5.5 and 1 count
    // five, so six in all.
    EXPECT_EQ(changes, 6) << "the press, then one event per move to a new value";
    // Sideways at one height: no change (the slider does not read the horizontal).
    Move(OnTrack(0.5f, -20));
    Step();
    // The two sideways moves share one height, so the values are compared exactly, with no
    // tolerance.
    const float middle = s->Value();
    Move(OnTrack(0.5f, 20));
    Step();
    EXPECT_EQ(s->Value(), middle);
    // The readout has one decimal, and the middle value of about 3.25 reads as 3.2, not 3.3.
    EXPECT_EQ(hud_.ZoomSlider->Object()->Find("Readout")->GetComponent<Text>()->GetText(), "3.2x");
    Up(OnTrack(0.5f, 20));
    Step();
    // Lifted: a finger that lands elsewhere and moves over the slider does not zoom.
    Down({640, 360}, 1);
    Step();
    Move(OnTrack(0.9f), 1);
    Step();
    // Finger 1 went down at the middle of the screen, off the slider, so passing over the track
    // later gives it no hold: a drag has to begin on the slider.
    EXPECT_EQ(s->Value(), middle);
    Up(OnTrack(0.9f), 1);
    Step();
}

TEST_F(PlayWidgetsTest, TheSliderShowsAValueSetFromElsewhereAndMovingItAllocatesNothing) {
    BuildHud();
    Slider* s = hud_.ZoomSlider;
    s->SetValue(5.5f); // the wheel, a script
    Step();
    EXPECT_NEAR(SliderPart("Handle Slide Area/Handle")->AnchorMin.y, 1, 1e-6f);
    EXPECT_EQ(hud_.ZoomSlider->Object()->Find("Readout")->GetComponent<Text>()->GetText(), "5.5x");

    // The behaviour is fetched before counting starts, so that its own update can be called
    // without a whole engine frame around it.
    auto* drive = hud_.ZoomSlider->Object()->GetComponent<VerticalSlider>();
    Down(OnTrack(0.3f));
    Step();
    EXPECT_EQ(drive->Finger(), 0);
    Move(OnTrack(0.7f));
    // `BeginFrame` is called directly instead of `Step`, so that the count covers just the two
    // `OnUpdate` calls: one with a moved finger, one with the finger still.
    engine_.Input().BeginFrame(); // the move, as this frame's input
    testing_core::AllocationCount count;
    drive->OnUpdate();
    drive->OnUpdate(); // held still
    EXPECT_EQ(count.Stop(), 0u);
    EXPECT_NEAR(s->NormalizedValue(), 0.7f, 1e-3f);
    // A disabled slider does not follow the finger.
    s->Interactable = false;
    // Finger 0 is still down from the earlier press, so this checks that disabling the slider
    // stops a drag already under way, leaving the value at 0.7.
    Move(OnTrack(0.1f));
    Step();
    EXPECT_NEAR(s->NormalizedValue(), 0.7f, 1e-3f);
}

TEST_F(PlayWidgetsTest, ClipIconsStandInRowsToTheLeftOfTheFireButton) {
    struct Case {
        int Icons, Rows;
    };
    // A row holds 15 icons and the count rounds up: 15 fill one row, 20 make 15 + 5, and 31 make
    // 15 + 15 + 1. The cases sit on both sides of that limit.
    for (const Case c : {Case{1, 1}, Case{10, 1}, Case{15, 1}, Case{20, 2}, Case{31, 3}}) {
        SCOPED_TRACE(c.Icons);
        // The HUD is built anew for each count and destroyed at the end of the round, so icons of
        // one case never add to the rows of the next.
        BuildHud();
        std::vector<GameObject*> icons;
        for (int i = 0; i < c.Icons; ++i)
            icons.push_back(engine_.Instantiate(ClipIconTemplatePath, hud_.BulletHolder));
        // Two frames pass before anything is measured, so the checks see the settled rows and not
        // the frame in which the icons arrive.
        Step();
        Step();
        const UiRect holder = hud_.BulletHolder->GetComponent<RectTransform>()->ScreenRect();
        const UiRect fire = hud_.FireBtn->Rect()->ScreenRect();
        // The set compares floats exactly, so icons of one row must have the very same Y; a tiny
        // difference would count as another row.
        std::set<float> rows;
        for (int i = 0; i < c.Icons; ++i) {
            const UiRect r = icons[static_cast<size_t>(i)]->GetComponent<RectTransform>()->ScreenRect();
            EXPECT_NEAR(r.Width, ClipIconSize.x, 1e-3f);
            EXPECT_NEAR(r.Height, ClipIconSize.y, 1e-3f);
            EXPECT_LE(r.X + r.Width, holder.X + holder.Width + 1e-3f);
            EXPECT_LT(r.X + r.Width, fire.X) << "clear of the fire button";
            rows.insert(r.Y);
            // The first icon of a row is skipped, since the icon before it ends the previous row.
            // With 20 icons, index 15 starts row two and is not compared with index 14.
            if (i % 15 != 0) {
                const UiRect before = icons[static_cast<size_t>(i - 1)]->GetComponent<RectTransform>()->ScreenRect();
                EXPECT_GT(r.X, before.X + before.Width) << "left to right, apart";
                EXPECT_EQ(r.Y, before.Y);
            }
        }
        EXPECT_EQ(static_cast<int>(rows.size()), c.Rows);
        const UiRect first = icons[0]->GetComponent<RectTransform>()->ScreenRect();
        // This is the last icon of the first row: index 9 for 10 icons, index 14 for 31. A short
        // row must also end at the holder's right edge, so it is aligned right rather than left.
        const UiRect last = icons[static_cast<size_t>(std::min(c.Icons, 15) - 1)]->GetComponent<RectTransform>()->ScreenRect();
        EXPECT_NEAR(last.X + last.Width, holder.X + holder.Width, 1e-3f) << "the row ends at the right";
        // Even a full row of 15, which reaches furthest left, has to stay on the screen.
        EXPECT_GE(first.X, 0);
        engine_.Destroy(hud_.Canvas);
        Step();
    }
}

TEST_F(PlayWidgetsTest, TheClipTrayFitsTheRowsAndGoesWithTheLastIcon) {
    BuildHud();
    GameObject* tray = hud_.BulletBaseContainer->Find("ClipTray");
    ASSERT_NE(tray, nullptr);
    EXPECT_FALSE(tray->ActiveSelf()) << "no clip yet";
    std::vector<GameObject*> icons;
    for (int i = 0; i < 20; ++i)
        icons.push_back(engine_.Instantiate(ClipIconTemplatePath, hud_.BulletHolder));
    Step();
    Step();
    ASSERT_TRUE(tray->ActiveSelf());
    const UiRect t = tray->GetComponent<RectTransform>()->ScreenRect();
    for (GameObject* icon : icons) {
        const UiRect r = icon->GetComponent<RectTransform>()->ScreenRect();
        // The tray leaves 12 units around the icons; 11.9 allows for rounding.
        EXPECT_GE(r.X, t.X + 11.9f);
        EXPECT_LE(r.X + r.Width, t.X + t.Width - 11.9f);
        EXPECT_GE(r.Y, t.Y + 11.9f);
        EXPECT_LE(r.Y + r.Height, t.Y + t.Height - 11.9f);
    }
    // Fifteen icons of 16, fourteen gaps of 6 and 12 of padding on both sides: 240 + 84 + 24 =
    // 348.
    EXPECT_NEAR(t.Width, 15 * 16 + 14 * 6 + 24, 1e-3f);
    // Twenty icons need two rows of 48 with one gap of 6 and the same padding: 96 + 6 + 24 = 126.
    EXPECT_NEAR(t.Height, 2 * 48 + 6 + 24, 1e-3f);
    for (GameObject* icon : icons)
        engine_.Destroy(icon);
    Step();
    Step();
    EXPECT_FALSE(tray->ActiveSelf());
}

TEST_F(PlayWidgetsTest, TheTargetFrameFollowsItsCameraAndShowsOnlyWhileItDraws) {
    BuildHud();
    GameObject* camObject = engine_.CreateObject("pip");
    auto* cam = camObject->AddComponent<Camera>();
    // The viewport is in fractions of the 1280x720 screen, with its origin at the bottom left like
    // the UI rectangles compared below.
    cam->Viewport = {0.7f, 0.6f, 0.25f, 0.3f};
    cam->Enabled = false;
    auto* frame = hud_.TargetFrame->GetComponent<CameraFrame>();
    ASSERT_NE(frame, nullptr);
    Step();
    // The test watches the `Border` child, the part that goes on and off with the camera, while
    // the rectangle is read from its parent.
    GameObject* border = hud_.TargetFrame->Find("Border");
    EXPECT_FALSE(border->ActiveSelf()) << "no camera";
    frame->Source = cam;
    Step();
    EXPECT_FALSE(border->ActiveSelf()) << "a disabled camera";
    cam->Enabled = true;
    Step();
    Step();
    EXPECT_TRUE(border->ActiveSelf());
    const UiRect r = hud_.TargetFrame->GetComponent<RectTransform>()->ScreenRect();
    // The frame lies 3 pixels outside the camera's picture on all sides. X is 896 - 3 = 893 and Y
    // is 432 - 3 = 429; the sizes grow by 3 at both ends, to 326 and 222.
    EXPECT_NEAR(r.X, 0.7f * 1280 - 3, 1e-2f);
    EXPECT_NEAR(r.Y, 0.6f * 720 - 3, 1e-2f);
    EXPECT_NEAR(r.Width, 0.25f * 1280 + 6, 1e-2f);
    EXPECT_NEAR(r.Height, 0.3f * 720 + 6, 1e-2f);
    cam->Enabled = false;
    Step();
    EXPECT_FALSE(border->ActiveSelf());
}

TEST_F(PlayWidgetsTest, TheHudsOwnBehavioursAllocateNothingOnceSteady) {
    BuildHud();
    GameObject* scopeObject = engine_.CreateObject("scope");
    auto* scope = scopeObject->AddComponent<Camera>();
    GameObject* overlay = BuildScopeOverlay(engine_, scope);
    overlay->SetActive(true);
    for (int i = 0; i < 10; ++i)
        engine_.Instantiate(ClipIconTemplatePath, hud_.BulletHolder);
    GameObject* camObject = engine_.CreateObject("pip");
    auto* cam = camObject->AddComponent<Camera>();
    hud_.TargetFrame->GetComponent<CameraFrame>()->Source = cam;
    // These frames let the behaviours do their first-time work before counting, since only the
    // steady state has to be free of allocations.
    Step();
    Step();
    std::vector<Behaviour*> parts{hud_.BulletHolder->GetComponent<IconRow>(),
                                  hud_.TargetFrame->GetComponent<CameraFrame>(),
                                  engine_.FindByPath("ScopeOverlayFit")->GetComponent<ScopeOverlayFit>(),
                                  hud_.ZoomSlider->Object()->GetComponent<VerticalSlider>()};
    // The null checks run before the count starts, because the loop below calls through these
    // pointers unguarded.
    for (Behaviour* b : parts)
        ASSERT_NE(b, nullptr);
    testing_core::AllocationCount count;
    for (int i = 0; i < 5; ++i) {
        // The field of view goes from 40 down to 36, one degree a round, so the overlay has a new
        // value to fit each time and the test does not merely measure an unchanged state.
        scope->FieldOfView = 40.0f - static_cast<float>(i); // the scope easing in
        for (Behaviour* b : parts)
            b->OnUpdate();
    }
    EXPECT_EQ(count.Stop(), 0u);
}

TEST_F(PlayWidgetsTest, TheClipIconIsACartridgePictureTheShootingCanRecolour) {
    GameObject* icon = engine_.Instantiate(ClipIconTemplatePath);
    ASSERT_NE(icon, nullptr);
    auto* image = icon->GetComponent<Image>();
    ASSERT_NE(image, nullptr);
    // White as a tint leaves the picture's own colours as they are. The tint belongs to the icon's
    // `Image`, so recolouring one icon does not touch the picture it shares with the others.
    EXPECT_EQ(image->Color, Vec4(1, 1, 1, 1)) << "a loaded cartridge";
    EXPECT_FALSE(image->RaycastTarget);
    ASSERT_NE(image->Picture, nullptr);
    const Texture& t = *image->Picture;
    // The picture has twice the icon's size on the HUD, 16x48, in both directions.
    ASSERT_EQ(t.Width, 32);
    ASSERT_EQ(t.Height, 96);
    // Points at the first of four bytes, in the order red, green, blue, alpha, with rows counted
    // from the top. Pixel (15, 60) starts at (60 * 32 + 15) * 4 = 7740.
    auto px = [&](int x, int rowFromTop) { return &t.Rgba[(static_cast<size_t>(rowFromTop) * t.Width + x) * 4]; };
    EXPECT_EQ(px(0, 0)[3], 0) << "transparent around it";
    EXPECT_EQ(px(31, 95)[3], 0);
    const std::uint8_t* tip = px(15, 16);
    const std::uint8_t* body = px(15, 60);
    EXPECT_EQ(tip[3], 255);
    EXPECT_EQ(body[3], 255);
    EXPECT_GT(tip[0], tip[1]) << "copper";
    EXPECT_GT(tip[1], tip[2]);
    // The bytes are promoted to int before the addition, so adding 60 cannot wrap around at 255.
    EXPECT_GT(body[0], body[2] + 60) << "brass";
    EXPECT_GT(body[1], body[2] + 40);
    EXPECT_EQ(engine_.Instantiate(ClipIconTemplatePath)->GetComponent<Image>()->Picture, image->Picture)
        << "one picture for every icon";
}

TEST_F(PlayWidgetsTest, TheCitizenTemplateIsAnInactiveBodyWithItsAgentAndExactColliderUpdater) {
    GameObject* body = engine_.Instantiate(game::CitizenTemplate);
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->ActiveSelf()) << "the game dresses and places it first";
    EXPECT_EQ(body->Tag, "Citizen");
    auto* detail = body->GetComponent<content::bodies::BodyDetail>();
    ASSERT_NE(detail, nullptr);
    auto* citizen = body->GetComponent<game::Citizen>();
    ASSERT_NE(citizen, nullptr);
    EXPECT_FALSE(citizen->HasCreated());
    // The citizen's renderer reference has to be the clothes of this same body, so that what the
    // game does through `SMR` shows on the instance it was made for.
    EXPECT_EQ(citizen->SMR.Get(), detail->Clothes);
    auto* agent = body->GetComponent<NavMeshAgent>();
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->Speed, 1.5f);
    EXPECT_EQ(agent->StoppingDistance, 0.3f);
    EXPECT_EQ(agent->Radius, 0.3f);
    GameObject* exact = body->Find("Exact");
    ASSERT_NE(exact, nullptr);
    auto* updater = exact->GetComponent<game::MeshColliderUpdate>();
    ASSERT_NE(updater, nullptr);
    // `BakePose` is a callable that the template has to fill in; calling it empty would fail, so
    // the test stops here if it is unset.
    ASSERT_TRUE(updater->BakePose);
    // It bakes the body's own pose: clothes and flesh together.
    Mesh viaUpdater, direct;
    updater->BakePose(viaUpdater);
    detail->BakePose(direct);
    // Two empty meshes would compare equal, so the direct bake must contain vertices before the
    // comparison means anything.
    ASSERT_FALSE(direct.Positions.empty());
    EXPECT_EQ(viaUpdater.Positions, direct.Positions);
    EXPECT_EQ(viaUpdater.Indices, direct.Indices);
    engine_.Destroy(body);
    Step();
}

TEST_F(PlayWidgetsTest, TheBulletTemplateHoldsTheRoundInItsChildModel) {
    GameObject* bullet = engine_.Instantiate(game::BulletTemplate);
    ASSERT_NE(bullet, nullptr);
    GameObject* model = bullet->Find("Model");
    ASSERT_NE(model, nullptr);
    auto* r = model->GetComponent<MeshRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->MeshData, nullptr);
    EXPECT_NE(r->MaterialData, nullptr);
}

TEST_F(PlayWidgetsTest, BloodFadesOverTwoSecondsOfGameTimeThenGoes) {
    GameObject* body = engine_.CreateObject("body");
    // A `Ref` reads as null once its object is destroyed, so the test can ask whether a splash is
    // gone without touching freed memory.
    Ref<GameObject> a = engine_.Instantiate(BloodTemplatePath, body);
    Ref<GameObject> b = engine_.Instantiate(BloodTemplatePath, body);
    ASSERT_NE(a, nullptr);
    // These are raw pointers into splash `a` and may be read only while it lives. After the last
    // `Advance` the test looks at the `Ref`s alone.
    std::vector<MeshRenderer*> parts = a->GetComponentsInChildren<MeshRenderer>();
    ASSERT_GE(parts.size(), 3u);
    for (MeshRenderer* r : parts) {
        EXPECT_FALSE(r->MaterialData->Lit);
        EXPECT_TRUE(r->MaterialData->Transparent);
        EXPECT_GT(r->MaterialData->Color.r, 3 * r->MaterialData->Color.g) << "dark red";
        EXPECT_LT(r->MaterialData->Color.r, 0.6f);
        const Vec3 size = r->MeshData->BoundsMax() - r->MeshData->BoundsMin();
        EXPECT_LT(std::max(size.x, size.y), 0.3f) << "a small splash";
    }
    // A shared material would make a new splash start half faded, or an old one turn opaque again.
    EXPECT_NE(parts[0]->MaterialData, b->GetComponentsInChildren<MeshRenderer>()[0]->MaterialData)
        << "each splash fades on its own";
    const float first = parts[0]->MaterialData->Color.a;
    // Frozen time (the bullet camera, a pause) keeps it as it is.
    engine_.SetTimeScale(0);
    // Five seconds pass here, well over the two-second life, but at time scale 0 none of them
    // count towards the fade.
    engine_.Advance(5);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(parts[0]->MaterialData->Color.a, first);
    engine_.SetTimeScale(1);
    // At 1.5 of 2 seconds the splash must be below half its first opacity yet still visible.
    engine_.Advance(1.5);
    ASSERT_NE(a, nullptr);
    EXPECT_LT(parts[0]->MaterialData->Color.a, first * 0.5f);
    EXPECT_GT(parts[0]->MaterialData->Color.a, 0);
    // Game time is now 1.5 + 0.6 = 2.1 seconds, just past the end. Both splashes were made
    // together, so both are gone, while the body that carried them stays.
    engine_.Advance(0.6);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(body->ChildCount(), 0u);
}

} // namespace
} // namespace content::play
