// The UI's one texture: glyphs of the DejaVu fonts rasterised on demand at the pixel sizes the UI draws
// them, plus a white patch that untextured shapes sample, so text and shapes batch together.
#pragma once

#include "engine/core/Math.h"
#include "engine/geometry/Texture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct FontFiles {
    std::string Regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string Bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    // The rasteriser's shared library (SDL_ttf), opened at the first text rather than at exec.
    std::string Library = "libSDL2_ttf-2.0.so.0";
};

// A rasterised glyph. Offsets are in pixels from the pen position on the baseline, y up; an empty
// glyph (a space) has a zero size and only advances the pen.
struct GlyphInfo {
    Vec2 Offset{0, 0}; // bottom-left corner of the bitmap
    Vec2 Size{0, 0};
    Vec2 UvMin{0, 0}; // texture coordinates of the bitmap's bottom-left corner
    Vec2 UvMax{0, 0}; // and of its top-right corner
    float Advance = 0;
};

struct FontMetrics {
    float Ascent = 0;     // pixels above the baseline
    float Descent = 0;    // pixels below it (positive)
    float LineHeight = 0; // baseline to baseline
};

// One line of laid-out text: bytes [Begin, End) of the text, Width in pixels.
struct TextLine {
    std::uint32_t Begin = 0;
    std::uint32_t End = 0;
    float Width = 0;
};

class FontAtlas {
public:
    // `size` is the width of the atlas in pixels, and the height it grows to: it starts InitialHeight
    // rows tall (or square, when smaller) and doubles whenever a glyph does not fit, which moves every
    // glyph's texture coordinates (Generation). Fonts load on first use.
    explicit FontAtlas(FontFiles files = {}, int size = 2048);
    // The glyphs of every screen of the menus and a mission fit in 128 rows of 2048: the first frame's
    // texture is 1 MB, which a software GL clears in a fraction of the time of a taller one.
    static constexpr int InitialHeight = 128;
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    // False when a font file could not be loaded (logged once); nothing is measured or drawn then.
    bool Available();

    // RGBA8, white with the glyphs' coverage in alpha. Version goes up whenever texels change.
    const std::shared_ptr<Texture>& AtlasTexture() const { return texture_; }
    const Texture* AtlasTexturePtr() const { return texture_.get(); }
    // A UV inside the white patch.
    Vec2 WhiteUv() const { return whiteUv_; }

    // Larger text is drawn at this size.
    static constexpr int MaxPixelSize = 512;

    // The glyph at a pixel size (1 to MaxPixelSize), rasterised now if it is new; characters the
    // font lacks show U+FFFD. Null when fonts are unavailable, or when the atlas is full even after
    // being cleared in this frame. The pointer stays valid until the atlas is cleared (Generation).
    const GlyphInfo* Glyph(char32_t codePoint, int pixelSize, bool bold);
    FontMetrics Metrics(int pixelSize, bool bold);
    // Kerning between two neighbouring characters, in pixels.
    float Kerning(char32_t left, char32_t right, int pixelSize, bool bold);

    // Breaks UTF-8 text into lines at '\n' and, when wrapWidth > 0, at spaces (or inside a word longer
    // than a line) so that no line is wider than wrapWidth pixels. Fills `lines` (cleared first).
    void BreakLines(std::string_view text, int pixelSize, bool bold, float wrapWidth,
                    std::vector<TextLine>& lines);
    // Width of the widest line and height of all lines, in pixels.
    Vec2 MeasureText(const std::string& text, float fontSizePixels, bool bold, float wrapWidth);

    // Around building a frame's draw list: a full atlas is cleared at most once in between (outside,
    // whenever it fills up).
    void BeginFrame() {
        clearedThisFrame_ = false;
        inFrame_ = true;
    }
    void EndFrame() {
        clearedThisFrame_ = false;
        inFrame_ = false;
    }
    // Goes up whenever the atlas was cleared or grew, which invalidates every UV handed out before.
    std::uint64_t Generation() const { return generation_; }
    // Number of glyphs held.
    std::size_t GlyphCount() const;

private:
    struct Impl;
    void Clear();
    void Clear(bool erase); // erase: zero every pixel first (false only for a texture just made zero)
    bool Place(int width, int height, int& x, int& y);
    // Doubles the height (up to the width); false when it is that tall already.
    bool Grow();

    std::unique_ptr<Impl> impl_;
    std::shared_ptr<Texture> texture_;
    std::vector<TextLine> scratchLines_;
    Vec2 whiteUv_{0, 0};
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    int maxHeight_ = 0;
    bool clearedThisFrame_ = false;
    bool inFrame_ = false;
    std::uint64_t generation_ = 0;
};

} // namespace engine
