// The play HUD drawn at 1280x720 over an empty street's sky, in its four looks: the briefing, play,
// the success panel and the fail panel. LONGSHOT_WRITE_SCREENSHOTS=1 writes the pictures
// as tests/content/play/hud-*.png to look at.
#include "content/play/PlayHud.h"
#include "content/play/PlayTemplates.h"
#include "content/play/PlayWidgets.h"
#include "content/scenes/LaunchScenes.h"
#include "content/scenes/PlayScene.h"
#include "engine/app/Application.h"

#include "../../engine/render/RenderTestSupport.h"
#include "engine/ui/UiSystem.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace engine;
using engine::testing_render::Near;
using engine::testing_render::Rgb;

namespace content::play {
namespace {

// Builds the HUD alone over a camera that clears to the sky, fills its labels by hand, and
// recognises each look by pixels at known places. No mission runs: Show switches panels on and
// off, and the tests set the slider, the cartridges and the second camera themselves. BuildPlayHud
// fills hud_ in SetUp, and the rest reaches the objects through it. Draw must follow any change
// before Px, Centre or Off read the picture, because they take positions from the current layout
// and colours from the last capture.
class PlayHudOffscreenTest : public testing_render::OffscreenTest {
protected:
    static constexpr int W = 1280, H = 720;

    // As the shared fixture, at the HUD's reference size.
    void SetUp() override {
        OpenWindow(W, H);
        if (!platform_) return;
        AttachRenderer();
        if (!renderer_) return;
        AttachUi();
        RegisterPlayTemplates(engine_);
        // The services, so that the labels speak the player's language.
        Application::Reset();
        engine_.Build([&] { BuildServicesObject(engine_); });
        // Gives the picture its background: Sky() turns the same PlaySky into the colour that the
        // dimmed and the clear view are compared with.
        AddCamera({0, 1.7f, 0}, PlaySky);
        // Everything below goes through the references this call returns, so no text can be set
        // before it.
        engine_.Build([&] { hud_ = BuildPlayHud(engine_); });
        // What the behaviours write, as a mission would have it.
        // The longest texts of the catalogues and the languages, where they must fit.
        hud_.MissionName->SetText("Подпись для картеля");
        hud_.Description->SetText(
            "Строительный инспектор Иво Пратт подписывает разрешения на башни, которые никогда не должны были "
            "появиться, а картель платит ему за каждый этаж. Он носит синюю каску и оранжевый сигнальный жилет и "
            "всегда останавливается за кофе у киоска. Дождись, пока он подпишет бумаги прораба картеля: эта "
            "подпись нужна нам как улика.");
        hud_.Goal->SetText("Elimina al inspector con casco azul y chaleco naranja, pero solo después de que firme "
                           "los papeles.");
        hud_.Succeed.Message->SetText("Clean shot. The market breathes again, and the stall keepers will sleep "
                                      "tonight without counting their debts twice.");
        // The three rewards are plain texts: 150 and 25 make 175 here because they are written so,
        // and nothing adds them up.
        hud_.RewardText->SetText("150");
        hud_.HeadShotRewardText->SetText("25");
        hud_.TotalRewardText->SetText("175");
        hud_.Failed.Message->SetText("The market will not forget this. The cartel's men are already asking "
                                     "who was on the roof.");
        hud_.FailReasonText->SetText("Momento equivocado: disparaste al objetivo demasiado pronto.");
    }

    void TearDown() override {
        OffscreenTest::TearDown();
        Application::Reset();
    }

    void Show(std::initializer_list<GameObject*> shown, std::initializer_list<GameObject*> hidden) {
        // Shown objects come first, so one named in both lists ends up hidden. Objects in neither
        // list keep the state they had.
        for (GameObject* o : shown)
            o->SetActive(true);
        for (GameObject* o : hidden)
            o->SetActive(false);
    }
    void Draw(const char* name) {
        // Two frames, so the rectangles read afterwards match the picture.
        engine_.Step(1.0 / 60.0);
        engine_.Step(1.0 / 60.0); // the second frame lays out what the first one's behaviours placed
        Capture(W, H, std::string("tests/content/play/hud-") + name + ".png");
    }
    Rgb Px(int x, int y) const {
        // Turns a y counted from the bottom into a row counted from the top: y = 360 reads row
        // 359. x and y must lie inside the picture, as nothing checks them.
        size_t i = (static_cast<size_t>(H - 1 - y) * W + static_cast<size_t>(x)) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
    }
    Rgb Centre(GameObject* o) const {
        const UiRect& r = o->GetComponent<RectTransform>()->ScreenRect();
        return Px(static_cast<int>(r.X + r.Width / 2), static_cast<int>(r.Y + r.Height / 2));
    }
    // The pixel `offset` from the middle of an object.
    Rgb Off(GameObject* o, Vec2 offset) const {
        const UiRect& r = o->GetComponent<RectTransform>()->ScreenRect();
        return Px(static_cast<int>(r.X + r.Width / 2 + offset.x), static_cast<int>(r.Y + r.Height / 2 + offset.y));
    }
    Rgb Sky() const { return testing_render::ToRgb({PlaySky.r, PlaySky.g, PlaySky.b}); }
    // Adds the loaded cartridges first and the spent ones after them, so a child's index tells its
    // state: with 7 and 3, children 0 to 6 are loaded and 7 to 9 are spent.
    void AddClip(int loaded, int spent) {
        for (int i = 0; i < loaded + spent; ++i) {
            GameObject* icon = engine_.Instantiate(ClipIconTemplatePath, hud_.BulletHolder);
            // Spent cartridges are tinted black at 30% opacity, which leaves a faint shadow in
            // place of the brass.
            if (i >= loaded) icon->GetComponent<Image>()->Color = {0, 0, 0, 0.3f};
        }
    }

    PlayHud hud_;
};

TEST_F(PlayHudOffscreenTest, TheBriefingIsACardOverTheDimmedStreet) {
    // The panels are built active, so the looks are made mostly by hiding: with both end panels
    // gone the briefing remains.
    Show({}, {hud_.Succeed.Panel, hud_.Failed.Panel});
    Draw("briefing");
    EXPECT_TRUE(Near(Off(hud_.PlayBtn->Object(), {-120, 0}), testing_render::ToRgb({0.149f, 0.616f, 0.584f}), 4))
        << "the play button in the accent";
    // A point near the left edge at half height, beside the card, where only the fade covers the
    // sky. Its channels must add up to less than half of the sky's.
    const Rgb dimmed = Px(60, 360);
    EXPECT_LT(dimmed.R + dimmed.G + dimmed.B, (Sky().R + Sky().G + Sky().B) / 2) << "the fade over the street";
    // The goal box's amber stripe.
    const UiRect goal = hud_.Goal->Object()->Parent()->GetComponent<RectTransform>()->ScreenRect();
    // Three pixels in from the left edge of the goal's parent, which is the box that carries the
    // stripe. High red with low blue stands for amber.
    const Rgb stripe = Px(static_cast<int>(goal.X + 3), static_cast<int>(goal.Y + goal.Height / 2));
    EXPECT_GT(stripe.R, 200);
    EXPECT_LT(stripe.B, 90);
}

TEST_F(PlayHudOffscreenTest, DuringPlayTheControlsStandAtTheEdgesAndTheStreetIsClear) {
    Show({hud_.ZoomSlider->Object(), hud_.BulletBaseContainer},
         {hud_.Succeed.Panel, hud_.Failed.Panel, hud_.InfoPanel, hud_.Fade});
    // The slider runs from 1 to 5.5, so 2.5 lies 1.5 / 4.5, a third, of the way along; the knob is
    // checked against that at the end.
    hud_.ZoomSlider->SetValue(2.5f);
    AddClip(7, 3);
    // A picture-in-picture where the scene puts the target camera's, framed.
    const ViewRect pipRect{0.705f, 0.68f, 0.28f, 0.28f};
    // Its background of 0.3, 0.35, 0.3 comes out as 77, 89, 77 in bytes, a colour unlike the sky's
    // that shows which camera drew a pixel.
    Camera* pip = AddCamera({0, 1.7f, 0}, {0.3f, 0.35f, 0.3f, 1}, pipRect, 10)->GetComponent<Camera>();
    // The frame takes its place from this camera, so it has to be set before the drawing.
    hud_.TargetFrame->GetComponent<CameraFrame>()->Source = pip;
    Draw("play");
    // The picture's left edge is at 0.705 * 1280 = 902, so this samples x = 900, two pixels
    // outside it, at a height of 0.78 * 720 = 561. The sample inside it is taken at the same
    // height.
    const Rgb frame = Px(static_cast<int>(W * pipRect.X) - 2, static_cast<int>(H * (pipRect.Y + 0.1f)));
    EXPECT_GT(frame.R + frame.G + frame.B, 600) << "a light frame just outside the picture: " << frame;
    EXPECT_TRUE(Near(Px(static_cast<int>(W * (pipRect.X + 0.1f)), static_cast<int>(H * (pipRect.Y + 0.1f))),
                     {77, 89, 77}, 3))
        << "the picture inside it";
    EXPECT_TRUE(Near(Px(640, 360), Sky(), 2)) << "nothing over the middle of the view";
    // 50 pixels below the button's middle, since y grows upwards.
    const Rgb fire = Off(hud_.FireBtn->Object(), {0, -50});
    EXPECT_GT(fire.R, fire.G + 80) << "the fire button is red: " << fire;
    // A loaded cartridge shows brass; a spent one is a dark ghost.
    const Rgb loaded = Centre(hud_.BulletHolder->Child(0));
    // Child 9 is the last of the ten added above, a spent one, while child 0 is loaded.
    const Rgb spent = Centre(hud_.BulletHolder->Child(9));
    EXPECT_GT(loaded.R, loaded.B + 60) << loaded;
    EXPECT_LT(spent.R + spent.G + spent.B, loaded.R + loaded.G + loaded.B - 150) << spent;
    // The slider's knob sits a third of the way up its track.
    GameObject* knob = hud_.ZoomSlider->Object()->Find("Handle Slide Area/Handle");
    // The track is the knob's own parent, the area it slides in, and not the whole slider, whose
    // ends may reach further.
    const UiRect track = knob->Parent()->GetComponent<RectTransform>()->ScreenRect();
    const UiRect k = knob->GetComponent<RectTransform>()->ScreenRect();
    // The knob's middle is compared, with one pixel allowed for rounding.
    EXPECT_NEAR(k.Y + k.Height / 2, track.Y + track.Height * (1.5f / 4.5f), 1);
    EXPECT_GT(Centre(knob).R, 200) << "the knob is light";
}

TEST_F(PlayHudOffscreenTest, TheEndPanelsShowTheirNumbersAndReasons) {
    // The success panel is not switched on here because it is active from the build; hiding the
    // other two is enough.
    Show({}, {hud_.Failed.Panel, hud_.InfoPanel});
    Draw("success");
    const Rgb badge = Off(hud_.Succeed.Panel->Find("Badge"), {-22, 0});
    EXPECT_GT(badge.G, badge.R + 60) << "the success badge in the accent";
    const UiRect total = hud_.TotalRewardText->Object()->GetComponent<RectTransform>()->ScreenRect();
    // Digits are thin and their edges blend into the panel, so a single sample could miss them.
    // The pixels of the label's whole rectangle are counted instead, and that rectangle must lie
    // inside the picture.
    int amber = 0;
    for (int x = static_cast<int>(total.X); x < total.X + total.Width; ++x)
        for (int y = static_cast<int>(total.Y); y < total.Y + total.Height; ++y) {
            const Rgb p = Px(x, y);
            if (p.R > 200 && p.G > 130 && p.B < 90) ++amber;
        }
    EXPECT_GT(amber, 60) << "the total's digits in amber";

    // The fail panel was hidden for the first picture and has to be switched on again, while the
    // success panel makes way for it.
    Show({hud_.Failed.Panel}, {hud_.Succeed.Panel});
    Draw("failed");
    const UiRect reason = hud_.FailReasonText->Object()->GetComponent<RectTransform>()->ScreenRect();
    int ruby = 0;
    for (int x = static_cast<int>(reason.X); x < reason.X + reason.Width; ++x)
        for (int y = static_cast<int>(reason.Y); y < reason.Y + reason.Height; ++y) {
            const Rgb p = Px(x, y);
            // Strong red with both other channels low. The limit on green keeps amber out, which
            // the count for the total let through with a green above 130.
            if (p.R > 170 && p.G < 110 && p.B < 110) ++ruby;
        }
    EXPECT_GT(ruby, 100) << "the reason in the danger colour";
}

} // namespace
} // namespace content::play
