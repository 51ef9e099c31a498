/*
 * Builds small UI trees, steps the engine and checks the vertices, indices and commands of the
 * draw list that come out. The fixture's Draw carries most tests: it sets the screen size, runs a
 * step, then builds the list, so changes made to components beforehand show up in the result. The
 * helpers at the top reduce a list to bounds, area and index consistency, which lets tests compare
 * shapes without fixing their exact triangulation. Positions are in pixels with y upwards and the
 * origin at the screen's bottom-left. The last test sets up its own engine, because it needs font
 * files that do not exist.
 */
#include "engine/core/Log.h"
#include "tests/engine/ui/UiTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace engine::testing_ui {
namespace {

// Starts inside out, with Min at the largest float and Max at the lowest, so the first point added
// sets both corners. With no point added Min stays above Max, which fails a bounds check instead
// of passing as a box at the origin.
struct Bounds {
    Vec2 Min{std::numeric_limits<float>::max()};
    Vec2 Max{std::numeric_limits<float>::lowest()};
    void Add(Vec2 p) {
        Min = glm::min(Min, p);
        Max = glm::max(Max, p);
    }
};

// Bounds and area of the triangles of every command.
Bounds TriangleBounds(const UiDrawList& list) {
    // Goes through the indices, not the vertices, so a vertex that no triangle uses cannot widen
    // the box.
    Bounds b;
    for (std::uint32_t i : list.Indices)
        b.Add(list.Vertices[i].Position);
    return b;
}

// Sums half the absolute cross product of two edges per triangle. Taking the absolute value makes
// winding irrelevant, and overlapping triangles count twice, so doubled geometry shows up as too
// much area.
float TriangleArea(const UiDrawList& list) {
    float area = 0;
    for (std::size_t i = 0; i + 2 < list.Indices.size(); i += 3) {
        Vec2 a = list.Vertices[list.Indices[i]].Position, b = list.Vertices[list.Indices[i + 1]].Position,
             c = list.Vertices[list.Indices[i + 2]].Position;
        area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    }
    return area;
}

// Every index points at a vertex, and the commands cover the indices once, in order.
void ExpectWellFormed(const UiDrawList& list) {
    EXPECT_EQ(list.Indices.size() % 3, 0u);
    // A failed ASSERT returns from this helper only; the calling test carries on.
    for (std::uint32_t i : list.Indices)
        ASSERT_LT(i, list.Vertices.size());
    // Running end of the indices covered so far. Commands of 12, 6 and 6 indices must start at 0,
    // 12 and 18, and the next at 24; a gap or an overlap breaks the chain at the command where it
    // occurs.
    std::uint32_t next = 0;
    for (const auto& c : list.Commands) {
        EXPECT_EQ(c.FirstIndex, next);
        EXPECT_GT(c.IndexCount, 0u);
        next += c.IndexCount;
    }
    EXPECT_EQ(next, list.Indices.size());
}

class DrawListTest : public UiTest {
protected:
    // The step has to come between setting the size and building, since the list is checked
    // against that screen. Callers get a reference, not a copy, so a figure to be compared across
    // two draws is copied out before the second one.
    const UiDrawList& Draw(Vec2 screen = {1280, 720}) {
        engine_.Input().SetScreenSize(screen);
        Step();
        return *ui_->BuildDrawList(engine_, screen);
    }
    // Commands are compared with this by address: the same texture object, not equal contents.
    const Texture* Atlas() { return ui_->Fonts().AtlasTexturePtr(); }
};

TEST_F(DrawListTest, AScreenOfButtonsWithLabelsAndIconsIsOneDrawCommand) {
    GameObject* canvas = MakeCanvas();
    std::size_t visibleCharacters = 0;
    std::vector<Image*> backgrounds;
    for (int i = 0; i < 30; ++i) {
        // Six columns 200 apart and five rows 130 apart, from (-500, 280) to (500, -240) about the
        // centre. At 180 x 100 the buttons neither overlap nor leave the 1280 x 720 screen.
        Vec2 at{-500.0f + 200.0f * static_cast<float>(i % 6), 280.0f - 130.0f * static_cast<float>(i / 6)};
        Button* button = MakeButton(canvas, "button" + std::to_string(i), at, {180, 100});
        // The unchecked cast relies on MakeButton giving its button an Image as target graphic;
        // Shape is set through it below.
        backgrounds.push_back(static_cast<Image*>(button->TargetGraphic.Get()));
        AddImage(MakeRect(button->Object(), "icon", {-60, 0}, {40, 40}), {1, 0.8f, 0, 1});
        std::string label = "Button " + std::to_string(i + 1);
        AddLabel(button->Object(), label);
        // Spaces produce no quad. "Button 1" to "Button 9" count 7 each and the other 21 labels 8
        // each, 231 in all, so the flat list holds 4 * (60 + 231) = 1164 vertices.
        visibleCharacters += label.size() - std::count(label.begin(), label.end(), ' ');
    }
    const UiDrawList& list = Draw();
    ASSERT_EQ(list.Commands.size(), 1u);
    EXPECT_EQ(list.Commands[0].TextureData, Atlas());
    // Copied out now, for comparison after the second Draw.
    const std::size_t flatVertices = list.Vertices.size();
    // A quad per rectangle and per visible character.
    EXPECT_EQ(list.Vertices.size(), 4 * (60 + visibleCharacters));
    EXPECT_EQ(list.Indices.size(), 6 * (60 + visibleCharacters));
    ExpectWellFormed(list);

    // Curved shapes sample the same texture.
    const ImageShape shapes[] = {ImageShape::RoundedRectangle, ImageShape::Circle, ImageShape::Ring};
    for (std::size_t i = 0; i < backgrounds.size(); ++i)
        backgrounds[i]->Shape = shapes[i % 3];
    const UiDrawList& curved = Draw();
    EXPECT_EQ(curved.Commands.size(), 1u);
    EXPECT_GT(curved.Vertices.size(), flatVertices);
    // A loose ceiling on tessellation: text and the 30 icons remain quads, and the 30 curved
    // backgrounds may average up to 400 vertices each.
    EXPECT_LT(curved.Vertices.size(), 4 * visibleCharacters + 30 * 4 + 30 * 400);
    ExpectWellFormed(curved);
}

TEST_F(DrawListTest, APictureBreaksTheBatchOnlyWhereItIsDrawn) {
    GameObject* canvas = MakeCanvas();
    AddImage(MakeRect(canvas, "back", {0, 0}, {400, 400}));
    auto picture = std::make_shared<Texture>();
    picture->Width = picture->Height = 2;
    // 2 x 2 texels of four bytes.
    picture->Rgba.assign(16, 255);
    Image* photo = AddImage(MakeRect(canvas, "photo", {0, 0}, {100, 50}));
    photo->Picture = picture;
    AddImage(MakeRect(canvas, "front", {0, 0}, {10, 10}));
    const UiDrawList& list = Draw();
    // "back" and "front" share the atlas but cannot be merged, as the picture has to be drawn
    // between them.
    ASSERT_EQ(list.Commands.size(), 3u);
    EXPECT_EQ(list.Commands[0].TextureData, Atlas());
    EXPECT_EQ(list.Commands[1].TextureData, picture.get());
    EXPECT_EQ(list.Commands[2].TextureData, Atlas());
    // The picture is stretched over the rectangle, (0,0) at its bottom-left.
    for (std::uint32_t i = 0; i < list.Commands[1].IndexCount; ++i) {
        const UiVertex& v = list.Vertices[list.Indices[list.Commands[1].FirstIndex + i]];
        // The 100 x 50 photo centred on 1280 x 720 has its corner at (640 - 50, 360 - 25) = (590,
        // 335). A vertex at x = 690 must therefore map to 1.
        EXPECT_FLOAT_EQ(v.UV.x, (v.Position.x - 590) / 100);
        EXPECT_FLOAT_EQ(v.UV.y, (v.Position.y - 335) / 50);
    }
}

TEST_F(DrawListTest, ARectMaskCutsItsTreeToItsRectangleAndLeavesOutWhatLiesWhollyOutside) {
    const Vec4 red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, yellow{1, 1, 0, 1}, white{1, 1, 1, 1};
    GameObject* canvas = MakeCanvas();
    // The window: 400 x 200 about the screen's centre, so its pixels run 440..840 and 260..460.
    GameObject* window = MakeRect(canvas, "window", {0, 0}, {400, 200});
    window->AddComponent<RectMask>();
    AddImage(window, red);
    // Measured from the window's centre, this one spans x from 150 to 250 against an edge at 200,
    // and the next spans 350 to 450.
    AddImage(MakeRect(window, "half out", {200, 0}, {100, 100}), green); // its right half past the edge
    AddImage(MakeRect(window, "far out", {400, 0}, {100, 100}), yellow);  // wholly past it
    GameObject* banner = MakeRect(window, "banner", {0, 0}, {1000, 20});  // not cut: drawn whole
    // Maskable is turned off on the image alone. The banner stays a child of the window, so its
    // unclipped command splits the masked drawing in two.
    AddImage(banner, white)->Maskable = false;
    // A mask inside: its own rectangle 100..300 pixels right of the window's left edge, reaching
    // 50 pixels above the window.
    GameObject* inner = MakeRect(window, "inner", {0, 100}, {200, 100});
    inner->AddComponent<RectMask>();
    AddImage(inner, blue);
    AddImage(MakeRect(canvas, "after", {0, 300}, {10, 10}), white); // outside every mask
    const UiDrawList& list = Draw();
    ExpectWellFormed(list);
    ASSERT_EQ(list.Commands.size(), 4u);
    EXPECT_TRUE(list.Commands[0].Clip);
    // Given as x, y, width, height: 640 - 200 = 440 and 360 - 100 = 260.
    EXPECT_EQ(list.Commands[0].ClipRect, Vec4(440, 260, 400, 200));
    EXPECT_EQ(list.Commands[0].IndexCount, 12u); // the window and the half-out square
    EXPECT_FALSE(list.Commands[1].Clip);          // the banner
    EXPECT_EQ(list.Commands[1].IndexCount, 6u);
    EXPECT_TRUE(list.Commands[2].Clip);
    // The inner mask covers x 540 to 740 and y 410 to 510; the window ends at y 460, which leaves
    // 50 of its 100 pixels in height.
    EXPECT_EQ(list.Commands[2].ClipRect, Vec4(540, 410, 200, 50)); // the overlap of both masks
    EXPECT_EQ(list.Commands[2].IndexCount, 6u);
    EXPECT_FALSE(list.Commands[3].Clip);
    // No yellow vertex at all means the far square was dropped before it made geometry, not merely
    // clipped.
    for (const UiVertex& v : list.Vertices)
        EXPECT_NE(v.Color, PackColor(yellow));
    // All in one texture and unmasked, the same shapes are one command again.
    engine_.Destroy(window->GetComponent<RectMask>());
    engine_.Destroy(inner->GetComponent<RectMask>());
    const UiDrawList& plain = Draw();
    ASSERT_EQ(plain.Commands.size(), 1u);
    EXPECT_FALSE(plain.Commands[0].Clip);
    // Six images, the far square among them now that no mask rejects it.
    EXPECT_EQ(plain.Vertices.size(), 4u * 6);
}

TEST_F(DrawListTest, CanvasesDrawBySortOrderThenDepthFirstSkippingInactiveObjects) {
    const Vec4 red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, yellow{1, 1, 0, 1}, white{1, 1, 1, 1};
    // Made before the lower canvas, so creation order alone would put red first and fail the test.
    GameObject* high = MakeCanvas(1, "high");
    GameObject* low = MakeCanvas(0, "low");
    AddImage(MakeRect(high, "red", {0, 0}, {10, 10}), red);
    GameObject* greenObject = MakeRect(low, "green", {0, 0}, {10, 10});
    AddImage(greenObject, green);
    GameObject* yellowObject = MakeRect(greenObject, "yellow", {0, 0}, {10, 10});
    AddImage(yellowObject, yellow);
    // Sits between green and blue in the tree, so if it were drawn it would shift the later quads
    // as well as the count.
    yellowObject->SetActive(false);
    AddImage(MakeRect(greenObject, "blue", {0, 0}, {10, 10}), blue);
    AddImage(MakeRect(low, "white", {0, 0}, {10, 10}), white);
    const UiDrawList& list = Draw();
    ASSERT_EQ(list.Vertices.size(), 16u);
    // Blue comes before white because a child is drawn before its parent's next sibling.
    const Vec4 order[] = {green, blue, white, red};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(list.Vertices[4 * i].Color, PackColor(order[i])) << i;
}

TEST_F(DrawListTest, TheTargetGraphicOfADisabledOrPressedControlIsTinted) {
    GameObject* canvas = MakeCanvas();
    Button* disabled = MakeButton(canvas, "disabled", {-300, 0});
    disabled->Interactable = false;
    Button* pressed = MakeButton(canvas, "pressed", {300, 0});
    const Vec4 color{0.2f, 0.6f, 1, 1};
    pressed->TargetGraphic->Color = disabled->TargetGraphic->Color = color;
    Step();
    // No step is needed after this: Draw runs one before it builds, and the press takes effect
    // there.
    Down(PointOf(pressed->Object()));
    const UiDrawList& list = Draw();
    // One quad per button in creation order, so vertex 0 belongs to the disabled one and vertex 4
    // to the pressed one.
    ASSERT_EQ(list.Vertices.size(), 8u);
    EXPECT_EQ(list.Vertices[0].Color, PackColor(color * disabled->DisabledTint));
    EXPECT_EQ(list.Vertices[4].Color, PackColor(color * pressed->PressedTint));
    Up(PointOf(pressed->Object()));
    Step();
    const UiDrawList& released = Draw();
    // The plain colour is back, so tinting must not accumulate in the graphic's own Color.
    EXPECT_EQ(released.Vertices[4].Color, PackColor(color));
}

TEST_F(DrawListTest, AFilledImageShowsOnlyItsFilledPart) {
    struct Case {
        FillMethod Method;
        float Amount;
        // Needed beside the bounds: radial fills of 0.125 and 0.25 have the same bounding box, and
        // only the area, 5000 against 10000 square pixels, tells them apart.
        float AreaFraction;
        UiRect Shown; // in fractions of the image's rectangle
    };
    const Case cases[] = {
        {FillMethod::Horizontal, 0.25f, 0.25f, {0, 0, 0.25f, 1}},
        {FillMethod::Vertical, 0.6f, 0.6f, {0, 0, 1, 0.6f}},
        {FillMethod::Radial360, 0.125f, 0.125f, {0.5f, 0.5f, 0.5f, 0.5f}}, // from the top to the corner
        {FillMethod::Radial360, 0.25f, 0.25f, {0.5f, 0.5f, 0.5f, 0.5f}},
        {FillMethod::Radial360, 0.5f, 0.5f, {0.5f, 0, 0.5f, 1}},
        {FillMethod::Radial360, 0.75f, 0.75f, {0, 0, 1, 1}},
        {FillMethod::Horizontal, 1, 1, {0, 0, 1, 1}},
    };
    // Square, so that an eighth of a turn from the top ends exactly in the corner.
    GameObject* o = MakeRect(MakeCanvas(), "fill", {0, 0}, {200, 200});
    Image* image = AddImage(o);
    image->Filled = true;
    for (const auto& c : cases) {
        image->Fill = c.Method;
        image->SetFillAmount(c.Amount);
        const UiDrawList& list = Draw();
        const UiRect& r = o->GetComponent<RectTransform>()->ScreenRect();
        Bounds b = TriangleBounds(list);
        std::string what = std::to_string(static_cast<int>(c.Method)) + " at " + std::to_string(c.Amount);
        EXPECT_NEAR(TriangleArea(list), c.AreaFraction * r.Width * r.Height, 1) << what;
        EXPECT_NEAR(b.Min.x, r.X + c.Shown.X * r.Width, 1e-3f) << what;
        EXPECT_NEAR(b.Min.y, r.Y + c.Shown.Y * r.Height, 1e-3f) << what;
        EXPECT_NEAR(b.Max.x, r.X + (c.Shown.X + c.Shown.Width) * r.Width, 1e-3f) << what;
        EXPECT_NEAR(b.Max.y, r.Y + (c.Shown.Y + c.Shown.Height) * r.Height, 1e-3f) << what;
        ExpectWellFormed(list);
    }
    image->SetFillAmount(0);
    // An empty fill must leave no indices, not triangles of zero area.
    EXPECT_TRUE(Draw().Indices.empty());
}

TEST_F(DrawListTest, GlyphsAreRasterisedAtTheirPixelSizeAndPlacedOnWholePixels) {
    GameObject* o = MakeRect(MakeCanvas(), "label", {0, 0}, {600, 100});
    Text* text = AddLabel(o, "Hello", 20);
    float heights[2] = {0, 0};
    const Vec2 screens[2] = {{1280, 720}, {2560, 1440}};
    for (int s = 0; s < 2; ++s) {
        const UiDrawList& list = Draw(screens[s]);
        ASSERT_EQ(list.Vertices.size(), 4u * 5);
        // Sizes are read after the draw, because new glyphs can make the atlas grow and texture
        // coordinates are fractions of its current size.
        const Texture& atlas = *Atlas();
        for (std::size_t q = 0; q < 5; ++q) {
            // Vertices 0 and 2 of a glyph's quad are opposite corners, lowest and highest.
            const UiVertex& min = list.Vertices[4 * q];
            const UiVertex& max = list.Vertices[4 * q + 2];
            EXPECT_EQ(min.Position, glm::round(min.Position));
            // One texel per pixel.
            EXPECT_NEAR((max.UV.x - min.UV.x) * atlas.Width, max.Position.x - min.Position.x, 1e-3f);
            EXPECT_NEAR((max.UV.y - min.UV.y) * atlas.Height, max.Position.y - min.Position.y, 1e-3f);
        }
        heights[s] = list.Vertices[2].Position.y - list.Vertices[0].Position.y; // the 'H'
    }
    EXPECT_NEAR(heights[1] / heights[0], 2, 0.2f); // hinting snaps each size to whole pixels
    // Keeps the ratio above from resting on a vanishingly small quad.
    EXPECT_GT(heights[0], 10);

    // The literal is split because a hex escape takes in all hex digits that follow, and "b" is
    // one.
    text->SetText("a\xff"
                  "b"); // the bad byte shows as a replacement character
    EXPECT_EQ(Draw().Vertices.size(), 4u * 3);
}

TEST_F(DrawListTest, TextSitsInItsRectangleByAlignment) {
    GameObject* o = MakeRect(MakeCanvas(), "label", {0, 0}, {600, 300});
    // "H" reaches up and "g" hangs below the baseline, so the bounds cover most of the line's
    // height.
    Text* text = AddLabel(o, "Hxg");
    const float lineHeight = ui_->Fonts().Metrics(24, false).LineHeight;
    for (int a = 0; a < 9; ++a) {
        // Relies on the enum running left, middle, right within top, middle, bottom: 5 gives
        // column 2 and row 1, the right edge at mid-height.
        text->Alignment = static_cast<TextAnchor>(a);
        const UiDrawList& list = Draw();
        const UiRect& r = o->GetComponent<RectTransform>()->ScreenRect();
        Bounds b = TriangleBounds(list);
        const int column = a % 3, row = a / 3;
        // The side the text keeps to (or its middle) against the rectangle's.
        const float xs[3] = {b.Min.x - r.X, (b.Min.x + b.Max.x - r.Width) / 2 - r.X, b.Max.x - r.X - r.Width};
        // With y upwards, the top row compares the upper edges, Max.y, and the bottom row Min.y.
        const float ys[3] = {b.Max.y - r.Y - r.Height, (b.Min.y + b.Max.y - r.Height) / 2 - r.Y,
                             b.Min.y - r.Y};
        EXPECT_NEAR(xs[column], 0, 3) << a;
        // Glyphs stop short of the line's top (and a little of its middle) by the font's inner spacing.
        const float slack[3] = {0.35f, 0.2f, 0.2f};
        EXPECT_NEAR(ys[row], 0, lineHeight * slack[row]) << a;
        EXPECT_LE(b.Max.y, r.Y + r.Height) << a;
        EXPECT_GE(b.Min.y, r.Y - 1) << a;
    }
}

TEST_F(DrawListTest, TextWrapsAtSpacesAndInsideWordsTooLongForALine) {
    FontAtlas& fonts = ui_->Fonts();
    // Wrap limits come from measured text, so the cases hold for whichever font is loaded. The
    // extra pixel added below keeps a fit from depending on rounding.
    auto width = [&](const char* s) { return fonts.MeasureText(s, 24, false, 0).x; };
    const float line = fonts.Metrics(24, false).LineHeight;
    struct Case {
        const char* Text;
        float Wrap;
        int Lines;
    };
    const Case cases[] = {
        {"one two three", 0, 1},
        {"one two three", width("one two") + 1, 2},
        {"one two three", width("three") + 1, 3},
        {"one\ntwo", 0, 2},
        {"one\n\ntwo", 1000, 3},
        {"abcdefgh", width("abcd") + 1, 2},
    };
    for (const auto& c : cases) {
        Vec2 size = fonts.MeasureText(c.Text, 24, false, c.Wrap);
        EXPECT_FLOAT_EQ(size.y, line * static_cast<float>(c.Lines)) << c.Text << " in " << c.Wrap;
        // A limit of 0 means no wrapping, so there is no width to hold the text to.
        if (c.Wrap > 0) {
            EXPECT_LE(size.x, c.Wrap) << c.Text;
        }
    }
    // Empty text has no height either, not that of one blank line.
    EXPECT_EQ(fonts.MeasureText("", 24, false, 0), Vec2(0, 0));
    EXPECT_GT(fonts.MeasureText("Bold", 24, true, 0).x, width("Bold"));

    // Drawn text stays inside the rectangle it wraps to.
    GameObject* o = MakeRect(MakeCanvas(), "label", {0, 0}, {width("one two") + 1, 200});
    AddLabel(o, "one two three one two three");
    const UiDrawList& list = Draw();
    const UiRect& r = o->GetComponent<RectTransform>()->ScreenRect();
    Bounds b = TriangleBounds(list);
    EXPECT_GE(b.Min.x, r.X - 1);
    EXPECT_LE(b.Max.x, r.X + r.Width + 1);
    // The label breaks into "one two", "three", "one two", "three": three line steps plus the
    // height of the letters themselves.
    EXPECT_GT(b.Max.y - b.Min.y, 3 * line);
}

TEST(DrawListWithoutFonts, ShapesStillDrawAndTheMissingFontIsLoggedOnce) {
    // Declared before the engine so that it is already capturing when the UI system is created.
    LogCapture log;
    Engine engine;
    auto* ui = engine.AddSystem<UiSystem>(FontFiles{"/nonexistent/Regular.ttf", "/nonexistent/Bold.ttf"});
    engine.Input().SetScreenSize({1280, 720});
    GameObject* canvas = engine.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* o = engine.CreateObject("label", canvas);
    o->AddComponent<RectTransform>();
    o->AddComponent<Image>();
    o->AddComponent<Text>()->SetText("unseen");
    // Several frames, since an error logged per frame would look right after just one. The four
    // vertices are the image's quad; the text adds none.
    for (int i = 0; i < 3; ++i) {
        engine.Step(1.0 / 60);
        EXPECT_EQ(ui->BuildDrawList(engine, {1280, 720})->Vertices.size(), 4u);
    }
    EXPECT_EQ(ui->Fonts().MeasureText("unseen", 24, false, 0), Vec2(0, 0));
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "/nonexistent/Regular.ttf"));
}

} // namespace
} // namespace engine::testing_ui
