#include "engine/ui/FontAtlas.h"

#include "engine/core/Log.h"
#include "engine/ui/Utf8.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <unordered_map>

namespace engine {

namespace {

constexpr int Padding = 1;    // empty texels around each glyph, so linear filtering does not bleed
constexpr int WhitePatch = 4; // the white patch in the top-left corner; its centre is sampled

std::uint64_t FontKey(int pixelSize, bool bold) {
    return (static_cast<std::uint64_t>(pixelSize) << 1) | (bold ? 1u : 0u);
}

// The low 21 bits hold the code point, enough for Unicode's highest, 0x10FFFF; above them come one
// bit for bold and then the size. 'A' (65) at 16 pixels regular gives 32 << 21 | 65, so keys of
// different sizes or weights cannot collide.
std::uint64_t GlyphKey(char32_t cp, int pixelSize, bool bold) {
    return (FontKey(pixelSize, bold) << 21) | static_cast<std::uint64_t>(cp & 0x1FFFFF);
}

int PixelSize(float size) {
    return std::max(1, static_cast<int>(std::lround(size)));
}

// SDL_ttf's entry points. The library (with FreeType, HarfBuzz and what they bring) is opened when
// text is first measured or drawn rather than at exec: a headless run never needs it.
struct Ttf {
    int (*Init)() = nullptr;
    void (*Quit)() = nullptr;
    TTF_Font* (*OpenFontRW)(SDL_RWops*, int, int) = nullptr;
    void (*CloseFont)(TTF_Font*) = nullptr;
    void (*SetFontHinting)(TTF_Font*, int) = nullptr;
    void (*SetFontKerning)(TTF_Font*, int) = nullptr;
    int (*GlyphIsProvided32)(TTF_Font*, Uint32) = nullptr;
    int (*GlyphMetrics32)(TTF_Font*, Uint32, int*, int*, int*, int*, int*) = nullptr;
    SDL_Surface* (*RenderGlyph32_Blended)(TTF_Font*, Uint32, SDL_Color) = nullptr;
    int (*FontAscent)(const TTF_Font*) = nullptr;
    int (*FontDescent)(const TTF_Font*) = nullptr;
    int (*FontLineSkip)(const TTF_Font*) = nullptr;
    int (*GetFontKerningSizeGlyphs32)(TTF_Font*, Uint32, Uint32) = nullptr;
};

// The entry points of `library`, opened once per process; null with `error` set when it cannot be.
const Ttf* OpenTtf(const std::string& library, std::string& error) {
    struct Opened {
        Ttf Api;
        std::string Error;
        bool Ok = false;
    };
    static std::map<std::string, Opened> opened;
    auto [it, fresh] = opened.try_emplace(library);
    Opened& o = it->second;
    if (fresh) {
        // Local: its symbols serve only the lookups made here.
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            o.Error = "cannot open " + library + (why ? std::string(": ") + why : std::string());
        } else {
            bool all = true;
            auto find = [&](auto& entry, const char* name) {
                void* symbol = dlsym(handle, name);
                all = all && symbol;
                entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(symbol);
            };
            Ttf& t = o.Api;
            find(t.Init, "TTF_Init");
            find(t.Quit, "TTF_Quit");
            find(t.OpenFontRW, "TTF_OpenFontRW");
            find(t.CloseFont, "TTF_CloseFont");
            find(t.SetFontHinting, "TTF_SetFontHinting");
            find(t.SetFontKerning, "TTF_SetFontKerning");
            find(t.GlyphIsProvided32, "TTF_GlyphIsProvided32");
            find(t.GlyphMetrics32, "TTF_GlyphMetrics32");
            find(t.RenderGlyph32_Blended, "TTF_RenderGlyph32_Blended");
            find(t.FontAscent, "TTF_FontAscent");
            find(t.FontDescent, "TTF_FontDescent");
            find(t.FontLineSkip, "TTF_FontLineSkip");
            find(t.GetFontKerningSizeGlyphs32, "TTF_GetFontKerningSizeGlyphs32");
            o.Ok = all;
            if (!all) o.Error = library + " lacks an entry point the atlas needs";
        }
    }
    error = o.Error;
    return o.Ok ? &o.Api : nullptr;
}

} // namespace

struct FontAtlas::Impl {
    FontFiles Files;
    bool Tried = false;
    bool Loaded = false;
    bool TtfStarted = false;
    std::vector<std::uint8_t> RegularData, BoldData;
    std::unordered_map<std::uint64_t, TTF_Font*> Fonts;
    const Ttf* Api = nullptr; // set by a successful Load
    // A glyph with the rows of the atlas it occupies, so that its texture coordinates can follow a
    // taller atlas.
    struct Placed {
        GlyphInfo Info;
        int Top = 0;
        int Rows = 0; // 0: nothing drawn (a space, a control character)
    };
    std::unordered_map<std::uint64_t, Placed> Glyphs;

    ~Impl() {
        for (auto& [key, font] : Fonts)
            Api->CloseFont(font);
        Fonts.clear();
        if (TtfStarted) Api->Quit();
    }

    static bool ReadFile(const std::string& path, std::vector<std::uint8_t>& out) {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        if (!in) return false;
        auto size = static_cast<std::streamoff>(in.tellg());
        if (size <= 0) return false;
        out.resize(static_cast<std::size_t>(size));
        in.seekg(0);
        return static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size));
    }

    bool Load() {
        if (Tried) return Loaded;
        Tried = true;
        std::string error;
        Api = OpenTtf(Files.Library, error);
        if (!Api) {
            Log::Error("FontAtlas",
                       "UI text: the font library did not start: " + error + "; text will not be drawn");
            return false;
        }
        if (Api->Init() != 0) {
            Log::Error("FontAtlas",
                       std::string("UI text: the font library did not start: ") + TTF_GetError());
            return false;
        }
        TtfStarted = true;
        for (auto [path, data] :
             {std::pair{&Files.Regular, &RegularData}, std::pair{&Files.Bold, &BoldData}}) {
            if (!ReadFile(*path, *data)) {
                Log::Error("FontAtlas",
                           "UI text: cannot read the font " + *path + "; text will not be drawn");
                return false;
            }
        }
        Loaded = true;
        return true;
    }

    // The font at a pixel size, opened on first use from the file's bytes held in memory.
    TTF_Font* Font(int pixelSize, bool bold) {
        if (!Load()) return nullptr;
        auto key = FontKey(pixelSize, bold);
        if (auto it = Fonts.find(key); it != Fonts.end()) return it->second;
        auto& data = bold ? BoldData : RegularData;
        SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
        TTF_Font* font = rw ? Api->OpenFontRW(rw, 1, pixelSize) : nullptr;
        if (!font) {
            Log::Error("FontAtlas", std::string("UI text: cannot open the font at size ") +
                                        std::to_string(pixelSize) + ": " + TTF_GetError());
            Loaded = false;
            return nullptr;
        }
        Api->SetFontHinting(font, TTF_HINTING_LIGHT);
        Api->SetFontKerning(font, 1);
        Fonts.emplace(key, font);
        return font;
    }
};

FontAtlas::FontAtlas(FontFiles files, int size) : impl_(std::make_unique<Impl>()) {
    impl_->Files = std::move(files);
    impl_->Glyphs.reserve(1024);
    texture_ = std::make_shared<Texture>();
    texture_->Width = std::max(size, 64);
    maxHeight_ = texture_->Width;
    // It starts short and grows (to a square) as glyphs fill it: a renderer clears every texel of the
    // texture it makes, and a start's few glyphs need a fraction of them.
    texture_->Height = std::min(maxHeight_, InitialHeight);
    // Zero as allocated: only the pages glyphs are drawn into are ever touched.
    texture_->Rgba.resize(static_cast<std::size_t>(texture_->Width) * texture_->Height * 4);
    texture_->Smooth = true;
    // A new glyph sends the renderer its few rows, not the whole atlas.
    texture_->PartialUploads = true;
    scratchLines_.reserve(16);
    Clear(false); // just made zero: a pass over the whole texture would only slow the start
    generation_ = 0;
}

FontAtlas::~FontAtlas() = default;

bool FontAtlas::Available() {
    return impl_->Load();
}

std::size_t FontAtlas::GlyphCount() const {
    return impl_->Glyphs.size();
}

void FontAtlas::Clear() {
    Clear(true);
}

void FontAtlas::Clear(bool erase) {
    Texture& t = *texture_;
    // Rows from UntouchedFrom on are zero already.
    const int written = std::clamp(t.UntouchedFrom, 0, t.Height);
    if (erase) std::fill_n(t.Rgba.begin(), static_cast<std::size_t>(written) * t.Width * 4, std::uint8_t{0});
    for (int y = 0; y < WhitePatch; ++y)
        std::memset(&t.Rgba[static_cast<std::size_t>(y) * t.Width * 4], 0xFF, WhitePatch * 4);
    whiteUv_ = {WhitePatch * 0.5f / t.Width, 1 - WhitePatch * 0.5f / t.Height};
    shelfX_ = WhitePatch + Padding;
    shelfY_ = 0;
    shelfHeight_ = WhitePatch;
    impl_->Glyphs.clear();
    ++generation_;
    // Everything written before goes back to zero on the GPU too; the white patch and the padding
    // below it are the only rows in use from here.
    t.MarkRowsChanged(0, erase ? std::max(written, WhitePatch + Padding) : WhitePatch + Padding);
}

bool FontAtlas::Grow() {
    Texture& t = *texture_;
    if (t.Height >= maxHeight_) return false;
    // New rows come zeroed: the buffer moves to fresh zeroed memory.
    t.Height = std::min(maxHeight_, t.Height * 2);
    t.Rgba.resize(static_cast<std::size_t>(t.Width) * t.Height * 4);
    // Texture coordinates count from the bottom row, so every glyph's move with the height.
    for (auto& [key, placed] : impl_->Glyphs) {
        if (placed.Rows == 0) continue;
        placed.Info.UvMin.y = 1 - static_cast<float>(placed.Top + placed.Rows) / t.Height;
        placed.Info.UvMax.y = 1 - static_cast<float>(placed.Top) / t.Height;
    }
    whiteUv_ = {WhitePatch * 0.5f / t.Width, 1 - WhitePatch * 0.5f / t.Height};
    ++generation_;
    t.MarkChanged();
    return true;
}

bool FontAtlas::Place(int width, int height, int& x, int& y) {
    const int size = texture_->Width;
    if (width + Padding > size || height + Padding > size) return false;
    if (shelfX_ + width + Padding > size) {
        shelfY_ += shelfHeight_ + Padding;
        shelfX_ = 0;
        shelfHeight_ = 0;
    }
    while (shelfY_ + height + Padding > texture_->Height)
        if (!Grow()) return false;
    x = shelfX_;
    y = shelfY_;
    shelfX_ += width + Padding;
    shelfHeight_ = std::max(shelfHeight_, height);
    return true;
}

const GlyphInfo* FontAtlas::Glyph(char32_t cp, int pixelSize, bool bold) {
    pixelSize = std::clamp(pixelSize, 1, MaxPixelSize);
    auto key = GlyphKey(cp, pixelSize, bold);
    if (auto it = impl_->Glyphs.find(key); it != impl_->Glyphs.end()) return &it->second.Info;
    TTF_Font* font = impl_->Font(pixelSize, bold);
    if (!font) return nullptr;
    // Control characters take no room ('\n' is a line break before it gets here).
    if (cp < 0x20 || cp == 0x7F) return &impl_->Glyphs.emplace(key, Impl::Placed{}).first->second.Info;

    if (!impl_->Api->GlyphIsProvided32(font, cp)) {
        if (cp == Utf8::Replacement) return nullptr;
        if (!Glyph(Utf8::Replacement, pixelSize, bold)) return nullptr;
        Impl::Placed copy = impl_->Glyphs.at(GlyphKey(Utf8::Replacement, pixelSize, bold));
        return &impl_->Glyphs.emplace(key, copy).first->second.Info;
    }

    int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
    if (impl_->Api->GlyphMetrics32(font, cp, &minX, &maxX, &minY, &maxY, &advance) != 0) return nullptr;
    Impl::Placed entry;
    GlyphInfo& glyph = entry.Info;
    glyph.Advance = static_cast<float>(advance);

    // SDL_ttf draws the glyph with its pen origin at column max(0, -minX) and the baseline at the
    // font's ascent; keep only the glyph's own box of that picture.
    int width = maxX - minX, height = maxY - minY;
    if (width > 0 && height > 0) {
        SDL_Surface* raw = impl_->Api->RenderGlyph32_Blended(font, cp, SDL_Color{255, 255, 255, 255});
        SDL_Surface* surface = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
        if (raw) SDL_FreeSurface(raw);
        if (surface) {
            const int originX = std::max(0, -minX), baseline = impl_->Api->FontAscent(font);
            const int left = originX + minX, top = baseline - maxY;
            int x = 0, y = 0;
            bool placed = Place(width, height, x, y);
            if (!placed && !clearedThisFrame_) {
                // Full: start over. Glyphs in use come back as the draw list asks for them again.
                Clear();
                clearedThisFrame_ = inFrame_;
                placed = Place(width, height, x, y);
            }
            if (!placed) {
                SDL_FreeSurface(surface);
                return nullptr;
            }
            Texture& t = *texture_;
            for (int row = 0; row < height; ++row) {
                int sy = top + row;
                if (sy < 0 || sy >= surface->h) continue;
                auto* src =
                    reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                           static_cast<std::ptrdiff_t>(sy) * surface->pitch);
                std::uint8_t* dst = &t.Rgba[(static_cast<std::size_t>(y + row) * t.Width + x) * 4];
                for (int col = 0; col < width; ++col, dst += 4) {
                    int sx = left + col;
                    std::uint8_t alpha =
                        sx >= 0 && sx < surface->w ? static_cast<std::uint8_t>(src[sx] >> 24) : 0;
                    dst[0] = dst[1] = dst[2] = 0xFF;
                    dst[3] = alpha;
                }
            }
            SDL_FreeSurface(surface);
            // With the padding rows around it, which linear filtering at the glyph's edges samples.
            t.MarkRowsChanged(y - Padding, y + height + Padding);
            glyph.Offset = {static_cast<float>(minX), static_cast<float>(minY)};
            glyph.Size = {static_cast<float>(width), static_cast<float>(height)};
            // Texture coordinates start at the bottom row.
            glyph.UvMin = {static_cast<float>(x) / t.Width, 1 - static_cast<float>(y + height) / t.Height};
            glyph.UvMax = {static_cast<float>(x + width) / t.Width, 1 - static_cast<float>(y) / t.Height};
            entry.Top = y;
            entry.Rows = height;
        }
    }
    return &impl_->Glyphs.emplace(key, entry).first->second.Info;
}

FontMetrics FontAtlas::Metrics(int pixelSize, bool bold) {
    TTF_Font* font = impl_->Font(std::clamp(pixelSize, 1, MaxPixelSize), bold);
    if (!font) return {};
    return {static_cast<float>(impl_->Api->FontAscent(font)),
            static_cast<float>(-impl_->Api->FontDescent(font)),
            static_cast<float>(impl_->Api->FontLineSkip(font))};
}

float FontAtlas::Kerning(char32_t left, char32_t right, int pixelSize, bool bold) {
    TTF_Font* font = impl_->Font(std::clamp(pixelSize, 1, MaxPixelSize), bold);
    if (!font) return 0;
    return static_cast<float>(impl_->Api->GetFontKerningSizeGlyphs32(font, left, right));
}

// Goes through the text once, adding up advances and kerning and remembering the last run of
// spaces as the place to break. With characters 10 wide and a limit of 45, "aa bbb" overflows at
// the second b: the first line is bytes 0 to 2, 20 wide, and the next starts at byte 3. Empty text
// gives one empty line, missing fonts give none.
void FontAtlas::BreakLines(std::string_view text, int pixelSize, bool bold, float wrapWidth,
                           std::vector<TextLine>& lines) {
    lines.clear();
    if (!Available()) return;
    const bool wrap = wrapWidth > 0;
    auto at = [](std::size_t i) { return static_cast<std::uint32_t>(i); };
    std::size_t lineStart = 0;
    float width = 0;
    // The last run of spaces on the line: where it starts and ends, and the line's width before and
    // after it. A wrapped line ends before the run and the next one starts after it.
    std::size_t spaceStart = std::string_view::npos, spaceEnd = 0;
    float widthBeforeSpace = 0, widthAfterSpace = 0;
    char32_t previous = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t here = pos;
        char32_t cp = Utf8::Next(text, pos);
        if (cp == '\n') {
            lines.push_back({at(lineStart), at(here), width});
            lineStart = pos;
            width = 0;
            spaceStart = std::string_view::npos;
            previous = 0;
            continue;
        }
        const GlyphInfo* g = Glyph(cp, pixelSize, bold);
        float advance = (g ? g->Advance : 0) + (previous ? Kerning(previous, cp, pixelSize, bold) : 0);
        // Spaces never cause a wrap themselves; they may hang over the limit, and only a wrap at
        // them leaves their width out of the line.
        if (cp == ' ') {
            if (previous != ' ') {
                spaceStart = here;
                widthBeforeSpace = width;
            }
            width += advance;
            spaceEnd = pos;
            widthAfterSpace = width;
            previous = cp;
            continue;
        }
        if (wrap && width + advance > wrapWidth && here > lineStart) {
            if (spaceStart != std::string_view::npos && spaceStart > lineStart) {
                lines.push_back({at(lineStart), at(spaceStart), widthBeforeSpace});
                lineStart = spaceEnd;
                // Leaves the part of the word already passed: in the "aa bbb" example 40 - 30 =
                // 10, the first b.
                width -= widthAfterSpace;
            }
            spaceStart = std::string_view::npos;
            // Requiring here > lineStart keeps at least one character on each broken line, so a
            // character wider than the limit gets a line to itself and no empty line is made.
            if (width + advance > wrapWidth && here > lineStart) {
                // A word wider than the line: break inside it.
                lines.push_back({at(lineStart), at(here), width});
                lineStart = here;
                width = 0;
            }
            // The first character of a line has no left neighbour, so its kerning is dropped;
            // drawing starts each line the same way.
            if (here == lineStart) advance = g ? g->Advance : 0;
        }
        width += advance;
        previous = cp;
    }
    lines.push_back({at(lineStart), at(text.size()), width});
}

// Reuses one scratch vector instead of allocating on each call. Empty text has no height here,
// although BreakLines gives it one line.
Vec2 FontAtlas::MeasureText(const std::string& text, float fontSizePixels, bool bold, float wrapWidth) {
    if (text.empty()) return {0, 0};
    int size = PixelSize(fontSizePixels);
    BreakLines(text, size, bold, wrapWidth, scratchLines_);
    if (scratchLines_.empty()) return {0, 0};
    float widest = 0;
    for (auto& l : scratchLines_)
        widest = std::max(widest, l.Width);
    return {widest, Metrics(size, bold).LineHeight * static_cast<float>(scratchLines_.size())};
}

} // namespace engine
