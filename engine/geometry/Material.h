// How a mesh's surface looks: colour, texture, lighting and blending.
#pragma once

#include "engine/core/Math.h"
#include "engine/geometry/Texture.h"

#include <memory>

namespace engine {

struct Material {
    Vec4 Color{1, 1, 1, 1};
    std::shared_ptr<Texture> MainTexture; // optional; multiplied with Color and vertex colours
    bool Lit = true;                      // false: the unlit shader (no light, no fog)
    bool Transparent = false;             // alpha-blended, drawn after opaque meshes
    bool TwoSided = false;                // backs of triangles are drawn too, lit as their fronts
    // Opaque scenery round every view (a sky): drawn after the other opaque meshes, at the far plane and
    // writing no depth, so only the pixels nothing else covers are shaded.
    bool Backdrop = false;
};

} // namespace engine
