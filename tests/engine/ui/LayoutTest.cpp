/*
 * Checks where the layout puts UI rectangles by running the engine instead of calling the layout
 * directly. A test builds a small object tree under a canvas, steps the engine so that the layout
 * runs, and then reads ScreenRect, which is in pixels with y growing upward from the bottom-left
 * corner. Sizes and positions given to RectTransform are canvas units, and these equal pixels at
 * 1280x720, where the canvas scale is 1. A property changed later, such as a slider's range or an
 * object's active state, is read back after another step.
 */
#include "tests/engine/ui/UiTestSupport.h"

#include <cmath>

namespace engine::testing_ui {
namespace {

using LayoutTest = UiTest;

struct PlacementCase {
    const char* Name;
    Vec2 AnchorMin, AnchorMax, Pivot, AnchoredPosition, SizeDelta;
    UiRect Expected; // on a 1280x720 screen at scale 1
    // The defaults leave the rectangle as the anchors place it, so just the rows about local
    // position and scale spell these two out.
    Vec2 LocalOffset{0, 0};
    Vec2 LocalScale{1, 1};
};

TEST_F(LayoutTest, PlacesRectanglesByAnchorsPivotPositionAndSize) {
    // SizeDelta is added to the span between the anchors. For the band across the top the width is
    // 1280 - 100 = 1180. The pivot sits at x 640, so the left edge is 640 - 590 = 50, and with the
    // pivot at the top edge, y is 720 - 80 = 640.
    const PlacementCase cases[] = {
        {"centred point", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {590, 335, 100, 50}},
        {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {10, -20}, {200, 100}, {10, 600, 200, 100}},
        {"bottom-right corner", {1, 0}, {1, 0}, {1, 0}, {-5, 5}, {50, 50}, {1225, 5, 50, 50}},
        {"pivot away from the anchor",
         {0.25f, 0.75f},
         {0.25f, 0.75f},
         {0, 0},
         {0, 0},
         {10, 10},
         {320, 540, 10, 10}},
        {"band across the top", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {-100, 80}, {50, 640, 1180, 80}},
        {"stretched with insets 10 20 30 40",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {-10, -10},
         {-40, -60},
         {10, 20, 1240, 660}},
        {"moved by its local position",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {100, 50},
         {640, 305, 100, 50},
         {50, -30}},
        {"scaled about its pivot",
         {0, 0},
         {0, 0},
         {0, 0},
         {100, 100},
         {200, 100},
         {100, 100, 100, 50},
         {0, 0},
         {0.5f, 0.5f}},
    };
    GameObject* canvas = MakeCanvas();
    for (const auto& c : cases) {
        GameObject* o = engine_.CreateObject(c.Name, canvas);
        auto* rect = o->AddComponent<RectTransform>();
        rect->AnchorMin = c.AnchorMin;
        rect->AnchorMax = c.AnchorMax;
        rect->Pivot = c.Pivot;
        rect->AnchoredPosition = c.AnchoredPosition;
        rect->SizeDelta = c.SizeDelta;
        // The local position comes on top of AnchoredPosition: the centred box at 590, 335 offset
        // by 50, -30 ends at 640, 305.
        o->SetLocalPosition({c.LocalOffset.x, c.LocalOffset.y, 0});
        o->SetLocalScale({c.LocalScale.x, c.LocalScale.y, 1});
        Step();
        const UiRect& r = rect->ScreenRect();
        EXPECT_FLOAT_EQ(r.X, c.Expected.X) << c.Name;
        EXPECT_FLOAT_EQ(r.Y, c.Expected.Y) << c.Name;
        EXPECT_FLOAT_EQ(r.Width, c.Expected.Width) << c.Name;
        EXPECT_FLOAT_EQ(r.Height, c.Expected.Height) << c.Name;
        // The canvas is shared by the cases, so each one removes its object before the next is
        // built.
        engine_.Destroy(o);
    }
}

TEST_F(LayoutTest, StretchGivesTheSameRectangleAsTheInsetsSay) {
    GameObject* o = MakeRect(MakeCanvas(), "panel", {0, 0}, {0, 0});
    // The insets run left, bottom, right, top: the width is 1280 - 10 - 30 and the height 720 - 20
    // - 40.
    o->GetComponent<RectTransform>()->Stretch(10, 20, 30, 40);
    Step();
    const UiRect& r = o->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_FLOAT_EQ(r.X, 10);
    EXPECT_FLOAT_EQ(r.Y, 20);
    EXPECT_FLOAT_EQ(r.Width, 1240);
    EXPECT_FLOAT_EQ(r.Height, 660);
}

TEST_F(LayoutTest, CanvasScaleBlendsWidthAndHeightMatchInLogSpace) {
    struct Case {
        Vec2 Screen;
        float Match;
        float Scale;
    };
    // At 1280x1440 the width asks for scale 1 and the height for 2. Halfway between them in log
    // space is 2^0.5, about 1.414, where a plain average would give 1.5. With a match of 0 or 1
    // the other side has no say.
    const Case cases[] = {
        {{1280, 720}, 0.5f, 1},
        {{2560, 1440}, 0.3f, 2},
        {{1280, 1440}, 0, 1},
        {{1280, 1440}, 1, 2},
        {{1280, 1440}, 0.5f, std::sqrt(2.0f)},
        {{640, 720}, 0.5f, std::sqrt(0.5f)},
        {{2400, 1080}, 1, 1.5f},
    };
    GameObject* canvasObject = MakeCanvas();
    auto* canvas = canvasObject->GetComponent<Canvas>();
    for (const auto& c : cases) {
        canvas->MatchWidthOrHeight = c.Match;
        engine_.Input().SetScreenSize(c.Screen);
        Step();
        EXPECT_NEAR(canvas->ScaleFactor(), c.Scale, 1e-5f)
            << c.Screen.x << "x" << c.Screen.y << " match " << c.Match;
        EXPECT_FLOAT_EQ(canvas->PixelWidth(), c.Screen.x);
        // The canvas's own rectangle stays the whole screen in pixels, whatever the scale.
        const UiRect& whole = canvasObject->GetComponent<RectTransform>()->ScreenRect();
        EXPECT_FLOAT_EQ(whole.Width, c.Screen.x);
        EXPECT_FLOAT_EQ(whole.Height, c.Screen.y);
    }
}

TEST_F(LayoutTest, SizesAreInCanvasUnitsAndRectanglesInPixels) {
    // Twice 1280x720 both ways, so one canvas unit is two pixels at any match value.
    engine_.Input().SetScreenSize({2560, 1440});
    GameObject* box = MakeRect(MakeCanvas(), "box", {100, 0}, {300, 100});
    // A plain object between the box and its child passes the box's rectangle on.
    GameObject* group = engine_.CreateObject("group", box);
    GameObject* fill = engine_.CreateObject("fill", group);
    fill->AddComponent<RectTransform>()->Stretch(10, 0, 10, 0);
    Step();
    const UiRect& r = box->GetComponent<RectTransform>()->ScreenRect();
    // The box's centre is 100 units, or 200 pixels, right of the screen's middle at 1280, and half
    // its width is 300 pixels.
    EXPECT_FLOAT_EQ(r.X, 1280 + 200 - 300);
    EXPECT_FLOAT_EQ(r.Width, 600);
    EXPECT_EQ(box->GetComponent<RectTransform>()->Size(), Vec2(300, 100));
    const UiRect& f = fill->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_FLOAT_EQ(f.X, r.X + 20);
    EXPECT_FLOAT_EQ(f.Width, r.Width - 40);
    EXPECT_EQ(fill->GetComponent<RectTransform>()->Size(), Vec2(280, 100));
}

TEST_F(LayoutTest, ASliderPlacesItsFillAndHandleAtItsValue) {
    GameObject* sliderObject = MakeRect(MakeCanvas(), "slider", {0, 0}, {400, 20});
    auto* slider = sliderObject->AddComponent<Slider>();
    GameObject* fill = MakeRect(sliderObject, "fill", {0, 0}, {0, 0});
    GameObject* handle = MakeRect(sliderObject, "handle", {0, 0}, {20, 0});
    slider->FillRect = fill->GetComponent<RectTransform>();
    slider->HandleRect = handle->GetComponent<RectTransform>();
    slider->MinValue = 10;
    slider->MaxValue = 20;
    // 12.5 lies a quarter of the way from 10 to 20, so the fill covers 100 of the 400 units. With
    // the maximum at 15 the same value is halfway, which gives 200.
    slider->SetValue(12.5f);
    Step();
    const UiRect& track = sliderObject->GetComponent<RectTransform>()->ScreenRect();
    const UiRect& f = fill->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_FLOAT_EQ(f.X, track.X);
    EXPECT_FLOAT_EQ(f.Width, 100);
    EXPECT_FLOAT_EQ(f.Height, 20);
    EXPECT_FLOAT_EQ(PointOf(handle).x, track.X + 100);

    // The range changing under the value moves the visuals at the next layout.
    slider->MaxValue = 15;
    Step();
    EXPECT_FLOAT_EQ(fill->GetComponent<RectTransform>()->ScreenRect().Width, 200);
}

TEST_F(LayoutTest, InactiveAndDestroyedObjectsAreNotLaidOutOrHit) {
    GameObject* canvas = MakeCanvas();
    GameObject* hidden = MakeRect(canvas, "hidden", {0, 0}, {100, 100});
    AddImage(hidden);
    hidden->SetActive(false);
    Step();
    EXPECT_FALSE(ui_->IsPointerOverUi({640, 360}));
    hidden->SetActive(true);
    Step();
    EXPECT_TRUE(ui_->IsPointerOverUi({640, 360}));
    // The canvas covers this point too, but it has no graphic there, and a bare rectangle does not
    // count as UI under the pointer.
    EXPECT_FALSE(ui_->IsPointerOverUi({10, 10}));
    engine_.Destroy(hidden);
    Step();
    EXPECT_FALSE(ui_->IsPointerOverUi({640, 360}));
}

} // namespace
} // namespace engine::testing_ui
