#include "engine/ui/FontAtlas.h"

#include "engine/core/Log.h"
#include "engine/ui/UiSystem.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace engine::testing_ui {
namespace {

// Some texel of the glyph's box in the atlas is inked.
bool InAtlas(const Texture& atlas, Vec2 uvMin, Vec2 uvMax) {
    int x0 = static_cast<int>(uvMin.x * atlas.Width + 0.5f),
        x1 = static_cast<int>(uvMax.x * atlas.Width + 0.5f);
    int y0 = static_cast<int>((1 - uvMax.y) * atlas.Height + 0.5f);
    int y1 = static_cast<int>((1 - uvMin.y) * atlas.Height + 0.5f);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (atlas.Rgba[(static_cast<std::size_t>(y) * atlas.Width + x) * 4 + 3] > 0) return true;
    return false;
}

TEST(FontAtlas, AFullAtlasStartsOverAndHoldsTheGlyphsAskedForSince) {
    FontAtlas atlas({}, 128);
    const std::uint64_t start = atlas.Generation();
    for (char32_t c = 'A'; c <= 'Z'; ++c) {
        const GlyphInfo* g = atlas.Glyph(c, 40, false);
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(InAtlas(*atlas.AtlasTexture(), g->UvMin, g->UvMax)) << static_cast<char>(c);
    }
    EXPECT_GT(atlas.Generation(), start);
    EXPECT_LT(atlas.GlyphCount(), 26u);

    // While a frame is drawn it starts over at most once; what does not fit then is left out.
    atlas.BeginFrame();
    int missing = 0;
    for (char32_t c = 'a'; c <= 'z'; ++c)
        missing += atlas.Glyph(c, 40, true) == nullptr;
    atlas.EndFrame();
    EXPECT_GT(missing, 0);
    EXPECT_NE(atlas.Glyph('a', 40, true), nullptr);
}

// Rows of the picture holding any non-zero byte, as [first, last + 1); {0, 0} when it is all zero.
std::pair<int, int> WrittenRows(const Texture& t) {
    int first = -1, last = -1;
    for (int y = 0; y < t.Height; ++y)
        for (int x = 0; x < t.Width * 4; ++x)
            if (t.Rgba[static_cast<std::size_t>(y) * t.Width * 4 + x] != 0) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return first < 0 ? std::pair{0, 0} : std::pair{first, last + 1};
}

// What the renderer does after an upload: its copy is now at this version, nothing is pending.
void Uploaded(const Texture& t) {
    t.ChangedSince = t.Version;
    t.ChangedBegin = t.ChangedEnd = 0;
}

// A new glyph names the rows it wrote, so the renderer sends those instead of the whole atlas; every
// row ever written lies above UntouchedFrom, and a clear names every row that goes back to zero.
TEST(FontAtlas, ANewGlyphNamesOnlyTheRowsItWroteAndAClearNamesEveryRowThatHeldOne) {
    FontAtlas atlas({}, 256);
    const Texture& t = *atlas.AtlasTexture();
    ASSERT_TRUE(t.PartialUploads);
    ASSERT_NE(atlas.Glyph('A', 20, false), nullptr);
    Uploaded(t);
    const std::uint64_t before = t.Version;
    // Larger glyphs, on shelves of their own; the picture before them is kept to compare.
    PixelBuffer old = t.Rgba;
    for (char32_t c = 'B'; c <= 'Z'; ++c)
        ASSERT_NE(atlas.Glyph(c, 40, true), nullptr);
    EXPECT_GT(t.Version, before);
    int firstDiff = -1, lastDiff = -1;
    for (int y = 0; y < t.Height; ++y)
        for (int x = 0; x < t.Width * 4; ++x) {
            std::size_t i = static_cast<std::size_t>(y) * t.Width * 4 + x;
            if (t.Rgba[i] != old[i]) {
                if (firstDiff < 0) firstDiff = y;
                lastDiff = y;
            }
        }
    ASSERT_GE(firstDiff, 0);
    EXPECT_LE(t.ChangedBegin, firstDiff) << "a changed row is left out";
    EXPECT_GT(t.ChangedEnd, lastDiff) << "a changed row is left out";
    // The written rows and the padding row above and below them (what linear filtering samples).
    EXPECT_LE(t.ChangedEnd - t.ChangedBegin, lastDiff + 1 - firstDiff + 2) << "more rows named than written";
    EXPECT_GE(t.UntouchedFrom, WrittenRows(t).second);
    EXPECT_LT(t.UntouchedFrom, t.Height);

    Uploaded(t);
    const int written = WrittenRows(t).second;
    const std::uint64_t generation = atlas.Generation();
    for (char32_t c = 'a'; c <= 'z'; ++c) // more than fit: the atlas starts over
        atlas.Glyph(c, 60, false);
    ASSERT_GT(atlas.Generation(), generation);
    EXPECT_EQ(t.ChangedBegin, 0);
    EXPECT_GE(t.ChangedEnd, written) << "rows zeroed by the clear must reach the GPU too";
    EXPECT_GE(t.UntouchedFrom, WrittenRows(t).second);
}

// The atlas starts short and grows to a square before it ever starts over: glyphs placed before keep
// their texels, and their (re-read) texture coordinates and the white patch's still find them.
TEST(FontAtlas, AnAtlasThatRunsOutOfRowsGrowsTallerAndKeepsEveryGlyph) {
    FontAtlas atlas({}, 1024);
    const Texture& t = *atlas.AtlasTexture();
    EXPECT_EQ(t.Width, 1024);
    EXPECT_EQ(t.Height, FontAtlas::InitialHeight);
    const std::uint64_t generation = atlas.Generation();
    std::vector<char32_t> placed;
    for (char32_t c = 'A'; t.Height == FontAtlas::InitialHeight && c <= 'z'; ++c) {
        ASSERT_NE(atlas.Glyph(c, 200, false), nullptr);
        placed.push_back(c);
    }
    ASSERT_EQ(t.Height, 2 * FontAtlas::InitialHeight) << "never grew";
    EXPECT_GT(atlas.Generation(), generation) << "texture coordinates moved without a word";
    EXPECT_EQ(atlas.GlyphCount(), placed.size()) << "grew by starting over";
    EXPECT_EQ(t.Rgba.size(), static_cast<std::size_t>(t.Width) * t.Height * 4);
    for (char32_t c : placed) {
        const GlyphInfo* g = atlas.Glyph(c, 200, false);
        EXPECT_TRUE(InAtlas(t, g->UvMin, g->UvMax)) << static_cast<char>(c);
    }
    const Vec2 white = atlas.WhiteUv();
    const int wx = static_cast<int>(white.x * t.Width), wy = static_cast<int>((1 - white.y) * t.Height);
    EXPECT_EQ(t.Rgba[(static_cast<std::size_t>(wy) * t.Width + wx) * 4 + 3], 255) << "the white patch moved";

    // Up to a square, then it starts over as before.
    for (char32_t c = 0x100; t.Height < t.Width && c < 0x200; ++c)
        atlas.Glyph(c, 200, true);
    EXPECT_EQ(t.Height, t.Width);
}

// The rasteriser is a library opened at the first text; one that cannot be found leaves the atlas
// without fonts, said once, exactly as missing font files do: nothing is measured or drawn.
TEST(FontAtlas, AMissingRasteriserLibraryLeavesTheAtlasWithoutFontsAndSaysSoOnce) {
    LogCapture log;
    FontFiles files;
    files.Library = "libSDL2_ttf-that-is-not-installed.so.0";
    FontAtlas atlas(files, 256);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u) << "opened before any text was asked for";
    EXPECT_FALSE(atlas.Available());
    EXPECT_EQ(atlas.Glyph('A', 20, false), nullptr);
    EXPECT_EQ(atlas.Metrics(20, false).LineHeight, 0);
    EXPECT_EQ(atlas.MeasureText("Play", 20, false, 0).x, 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "libSDL2_ttf-that-is-not-installed.so.0"));

    FontAtlas working({}, 256); // the real one is unaffected
    EXPECT_TRUE(working.Available());
    EXPECT_GT(working.MeasureText("Play", 20, false, 0).x, 0);
}

TEST(FontAtlasInTheUi, GlyphsLostToAFullAtlasMidFrameAreDrawnAgainFromTheNewOne) {
    Engine engine;
    auto* ui = engine.AddSystem<UiSystem>(FontFiles{}, 128);
    engine.Input().SetScreenSize({1280, 720});
    GameObject* canvas = engine.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    Text* labels[2];
    for (int i = 0; i < 2; ++i) {
        GameObject* o = engine.CreateObject("label", canvas);
        o->AddComponent<RectTransform>()->SetAnchored({0.5f, 0.5f}, {0, 100.0f * static_cast<float>(i)},
                                                      {1200, 100});
        labels[i] = o->AddComponent<Text>();
        labels[i]->FontSize = 36;
    }
    // The first frame fills part of the atlas; in the second the first label still fits, the second
    // one fills it up, which spoils what the first label drew.
    struct Frame {
        const char* First;
        const char* Second;
    };
    std::uint64_t generation = ui->Fonts().Generation();
    for (Frame f : {Frame{"ABCDEFGHIJ", ""}, Frame{"KLMNOP", "QRSTUVWXYZ"}}) {
        labels[0]->SetText(f.First);
        labels[1]->SetText(f.Second);
        engine.Step(1.0 / 60);
        const UiDrawList& list = *ui->BuildDrawList(engine, {1280, 720});
        std::size_t glyphs = labels[0]->GetText().size() + labels[1]->GetText().size();
        ASSERT_EQ(list.Vertices.size(), 4 * glyphs) << f.First;
        for (std::size_t q = 0; q < glyphs; ++q)
            EXPECT_TRUE(
                InAtlas(*ui->Fonts().AtlasTexture(), list.Vertices[4 * q].UV, list.Vertices[4 * q + 2].UV))
                << f.First << f.Second << " glyph " << q;
    }
    EXPECT_GT(ui->Fonts().Generation(), generation) << "the atlas never filled up";
}

} // namespace
} // namespace engine::testing_ui
