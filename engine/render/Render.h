// What the renderer draws: meshes with materials on scene objects, seen by cameras, lit by one
// directional light plus ambient light, with distance fog. The game's space is left-handed (Y up,
// +Z forward); only the renderer converts to GL's clip space.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/geometry/Material.h"
#include "engine/geometry/Mesh.h"
#include "engine/geometry/MeshRenderer.h"
#include "engine/geometry/Texture.h"

#include <cstdint>
#include <memory>

namespace engine {

struct EyeVisibility;

// Normalised viewport rectangle: (0,0) bottom-left, (1,1) top-right of the screen.
struct ViewRect {
    float X = 0, Y = 0, Width = 1, Height = 1;
};

// A view into the world from its object's position along its forward axis. Enabled cameras draw in
// ascending Depth; a small viewport over a larger one makes a picture-in-picture.
class Camera : public Component {
public:
    float FieldOfView = 60; // vertical, degrees
    float NearClip = 0.1f;
    float FarClip = 1000;
    bool Enabled = true;
    ViewRect Viewport;
    float Depth = 0;
    bool ClearColor = true; // false: keep what earlier cameras drew, clear depth only
    Vec4 Background{0.45f, 0.62f, 0.80f, 1};
    std::uint32_t CullingMask = 0xffffffffu; // layers drawn: bit n for layer n
    // What cannot be seen from a fixed eye (engine/render/Visibility.h): skipped while the camera stands
    // at that eye, ignored wherever else it is. None: only the view's bounds cull.
    std::shared_ptr<const EyeVisibility> Visibility;

    // Projection of a world point to screen pixels (origin bottom-left) for a screen of `screen` size;
    // z holds the distance in front of the camera (negative behind).
    Vec3 WorldToScreenPoint(Vec3 world, Vec2 screen) const;
    // A ray from the camera through a screen pixel: origin and normalised direction.
    void ScreenPointToRay(Vec2 pixel, Vec2 screen, Vec3& origin, Vec3& direction) const;
    // The camera's projection for an aspect ratio, in GL's clip space (right-handed, depth -1..1).
    Mat4 Projection(float aspect) const;
    // World to view, including the flip from the game's left-handed space to GL's right-handed one.
    Mat4 View() const;
};

// The sun: its object's forward axis is the direction the light travels.
class DirectionalLight : public Component {
public:
    Vec3 Color{1, 0.97f, 0.9f};
    float Intensity = 1;
};

// Ambient light and fog of the world, shared by every camera. Fog thickens linearly with the depth
// along the camera's view, from none at FogStart to all fog colour at FogEnd; unlit materials have none.
struct RenderSettings {
    Vec3 AmbientColor{0.35f, 0.38f, 0.42f};
    bool Fog = true;
    Vec3 FogColor{0.62f, 0.70f, 0.78f};
    float FogStart = 40;
    float FogEnd = 250;
};
RenderSettings& WorldRenderSettings();

} // namespace engine
