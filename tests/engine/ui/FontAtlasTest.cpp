#include "engine/ui/FontAtlas.h"

#include "engine/ui/UiSystem.h"

#include <gtest/gtest.h>
#include <string>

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
