// The scope's overlay: what the eye sees of the tube around the view, and the reticle etched on the
// glass. Drawn with antialiased shapes into coverage buffers, then composed into one RGBA picture.
#include "content/rifles/Rifles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace content::rifles {
namespace {

// Digits of three by five cells, top row first, bit 2 the left cell.
constexpr std::array<std::array<std::uint8_t, 5>, 10> Digits{{
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
}};

class Canvas {
public:
    explicit Canvas(int size) : size_(size), ink_(static_cast<std::size_t>(size) * size), red_(ink_.size()) {}

    // A rectangle centred on (cx, cy) of half sizes (hx, hy), in pixels, antialiased.
    void Rect(float cx, float cy, float hx, float hy, bool red = false) {
        std::vector<float>& to = red ? red_ : ink_;
        const int x0 = std::max(0, static_cast<int>(std::floor(cx - hx - 1))),
                  x1 = std::min(size_ - 1, static_cast<int>(std::ceil(cx + hx + 1)));
        const int y0 = std::max(0, static_cast<int>(std::floor(cy - hy - 1))),
                  y1 = std::min(size_ - 1, static_cast<int>(std::ceil(cy + hy + 1)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                const float cover = std::clamp(hx + 0.5f - std::abs(px - cx), 0.0f, 1.0f) *
                                    std::clamp(hy + 0.5f - std::abs(py - cy), 0.0f, 1.0f);
                float& v = to[static_cast<std::size_t>(y) * size_ + x];
                v = std::max(v, cover);
            }
    }

    void Disc(float cx, float cy, float radius, bool red = false) {
        std::vector<float>& to = red ? red_ : ink_;
        const int x0 = std::max(0, static_cast<int>(cx - radius - 2)), x1 = std::min(size_ - 1, static_cast<int>(cx + radius + 2));
        const int y0 = std::max(0, static_cast<int>(cy - radius - 2)), y1 = std::min(size_ - 1, static_cast<int>(cy + radius + 2));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
                float& v = to[static_cast<std::size_t>(y) * size_ + x];
                v = std::max(v, std::clamp(radius + 0.5f - d, 0.0f, 1.0f));
            }
    }

    // A number whose top-left corner is at (x, y), each cell `cell` pixels.
    void Number(float x, float y, std::string_view digits, float cell) {
        for (char c : digits) {
            const auto& glyph = Digits[static_cast<std::size_t>(c - '0')];
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col)
                    if (glyph[static_cast<std::size_t>(row)] & (4 >> col))
                        Rect(x + (static_cast<float>(col) + 0.5f) * cell, y + (static_cast<float>(row) + 0.5f) * cell,
                             cell * 0.5f, cell * 0.5f);
            x += cell * 4;
        }
    }

    float Ink(std::size_t i) const { return ink_[i]; }
    float Red(std::size_t i) const { return red_[i]; }

private:
    int size_;
    std::vector<float> ink_, red_;
};

} // namespace

std::shared_ptr<engine::Texture> ScopeOverlayTexture(int size) {
    size = std::max(size, 16);
    auto texture = std::make_shared<engine::Texture>();
    texture->Width = size;
    texture->Height = size;
    texture->Rgba.resize(static_cast<std::size_t>(size) * size * 4);

    const float s = static_cast<float>(size), c = s * 0.5f, radius = s * 0.492f;
    const float u = s / 1024.0f; // the reticle's unit: a pixel of the full-size picture
    auto atLeast = [](float v, float minimum) { return std::max(v, minimum); };
    Canvas canvas(size);

    // Fine cross hairs across the whole view, thick posts from the outer part to the tube.
    const float fine = atLeast(0.9f * u, 0.6f), post = atLeast(5.5f * u, 2.5f), postStart = radius * 0.52f;
    canvas.Rect(c, c, radius, fine);
    canvas.Rect(c, c, fine, radius);
    const float postMid = (postStart + radius) * 0.5f + 2, postHalf = (radius - postStart) * 0.5f + 2;
    canvas.Rect(c - postMid, c, postHalf, post);
    canvas.Rect(c + postMid, c, postHalf, post);
    canvas.Rect(c, c - postMid, post, postHalf);
    canvas.Rect(c, c + postMid, post, postHalf);

    // Mil dots left, right and above; half-mil ticks between them on the horizontal.
    const float mil = radius * 0.095f, dot = atLeast(3.4f * u, 1.0f);
    for (int k = 1; k <= 5; ++k) {
        const float d = mil * static_cast<float>(k);
        canvas.Disc(c - d, c, dot);
        canvas.Disc(c + d, c, dot);
        canvas.Disc(c, c - d, dot);
        canvas.Rect(c - d + mil * 0.5f, c, fine, atLeast(6 * u, 1.5f));
        canvas.Rect(c + d - mil * 0.5f, c, fine, atLeast(6 * u, 1.5f));
    }

    // Holdover below the centre: a widening tick per range step, numbered in hundreds of metres.
    const float tick = atLeast(1.1f * u, 0.6f), cell = atLeast(3.0f * u, 1.0f);
    const char* ranges[] = {"3", "4", "5", "6", "7"};
    for (int k = 1; k <= 5; ++k) {
        const float y = c + mil * static_cast<float>(k);
        const float half = (14.0f + 5.0f * static_cast<float>(k)) * u;
        canvas.Rect(c, y, half, tick);
        canvas.Disc(c - half, y, dot * 0.6f);
        canvas.Disc(c + half, y, dot * 0.6f);
        canvas.Number(c + half + 7 * u, y - cell * 2.5f, ranges[k - 1], cell);
    }

    // The red aiming point.
    canvas.Disc(c, c, atLeast(4.2f * u, 1.2f), true);

    // Compose: the tube's black outside the circle, its soft dark edge, the ink, the red dot.
    const float vignetteStart = radius * 0.80f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * size + x;
            const float dx = static_cast<float>(x) + 0.5f - c, dy = static_cast<float>(y) + 0.5f - c;
            const float d2 = dx * dx + dy * dy;
            // Clear glass stays as the zeroed picture came.
            if (d2 < vignetteStart * vignetteStart && canvas.Ink(i) == 0 && canvas.Red(i) == 0) continue;
            std::uint8_t* p = &texture->Rgba[i * 4];
            if (d2 > (radius + 1) * (radius + 1)) { // the tube: opaque black
                p[3] = 255;
                continue;
            }
            const float d = std::sqrt(d2);
            const float outside = std::clamp(d - radius + 0.5f, 0.0f, 1.0f);
            float edge = std::clamp((d - vignetteStart) / (radius - vignetteStart), 0.0f, 1.0f);
            edge = edge * edge * (3 - 2 * edge) * 0.9f;
            const float black = std::max({outside, edge, canvas.Ink(i) * 0.96f});
            const float red = canvas.Red(i) * (1 - outside);
            const float alpha = red + black * (1 - red);
            const float share = alpha > 0 ? red / alpha : 0;
            p[0] = static_cast<std::uint8_t>(255.0f * share * 0.95f + 0.5f);
            p[1] = static_cast<std::uint8_t>(255.0f * share * 0.08f + 0.5f);
            p[2] = static_cast<std::uint8_t>(255.0f * share * 0.06f + 0.5f);
            p[3] = static_cast<std::uint8_t>(255.0f * alpha + 0.5f);
        }
    texture->Smooth = true;
    texture->MarkChanged();
    return texture;
}

} // namespace content::rifles
