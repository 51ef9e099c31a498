// The UI of a frame as triangles in screen pixels, ready for the renderer: built by the UI system
// after layout, drawn over every camera's picture in one pass.
#pragma once

#include "engine/core/Math.h"
#include "engine/geometry/Texture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

struct UiVertex {
    Vec2 Position;       // screen pixels, origin bottom-left
    Vec2 UV;             // into the command's texture
    std::uint32_t Color; // RGBA8, red in the lowest byte
};

// One draw call: a run of indices with one texture and one clip rectangle.
struct UiDrawCommand {
    // The UI atlas (glyphs and a white texel) unless an image has its own; null draws untextured.
    const Texture* TextureData = nullptr;
    std::uint32_t FirstIndex = 0;
    std::uint32_t IndexCount = 0;
    bool Clip = false;         // scissor to ClipRect
    Vec4 ClipRect{0, 0, 0, 0}; // x, y, width, height in pixels, origin bottom-left
};

struct UiDrawList {
    std::vector<UiVertex> Vertices;
    std::vector<std::uint32_t> Indices;
    std::vector<UiDrawCommand> Commands;
    void Clear() {
        Vertices.clear();
        Indices.clear();
        Commands.clear();
    }
};

inline std::uint32_t PackColor(Vec4 c) {
    auto b = [](float v) { return static_cast<std::uint32_t>(Math::Clamp01(v) * 255.0f + 0.5f); };
    return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

} // namespace engine
