// What the renderer draws: meshes with materials on scene objects, seen by cameras, lit by one
// directional light plus ambient light, with distance fog. The game's space is left-handed (Y up,
// +Z forward); only the renderer converts to GL's clip space.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace engine {

// A number no other texture's content has had: the renderer's caches key on it together with the
// texture's address, so a new texture that happens to reuse a freed one's memory is never mistaken for it.
inline std::uint64_t NextContentVersion() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Pixel memory that the system hands out zeroed (calloc): a large picture that starts transparent black
// costs no pass over its bytes, and pages nothing writes are never touched (the UI's 16 MB glyph atlas
// used to cost ~10 ms of page faults at every start). resize() therefore leaves new bytes as the memory
// holds them: zero when freshly allocated, but NOT re-zeroed after a shrink within the capacity; assign()
// and the other operations behave as for any vector.
template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        void* p = std::calloc(n, sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    template <class U>
    void construct(U*) noexcept {} // value-initialisation: the zeros are already there
    template <class U, class... A>
    void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
    friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};
using PixelBuffer = std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>>;

// An RGBA8 picture held on the CPU; the renderer uploads it on first use and again whenever Version
// changes. Texture coordinates follow the screen: (0,0) is the bottom-left of the picture (the start of
// its last row), (1,1) the top-right.
struct Texture {
    int Width = 0;
    int Height = 0;
    PixelBuffer Rgba; // Width * Height * 4 bytes, first row at the top
    std::uint64_t Version = NextContentVersion();
    bool Smooth = true;  // linear filtering
    bool Repeat = false; // coordinates outside 0..1 tile the picture instead of stretching its edge
    void MarkChanged() { Version = NextContentVersion(); }

    // Partial uploads, for a large picture that changes a few rows at a time (the UI's glyph atlas).
    // Its owner widens [ChangedBegin, ChangedEnd) over every row it writes; a renderer whose copy is
    // at version ChangedSince or later uploads only those rows, then empties the range. Rows from
    // UntouchedFrom on were never written and are never sampled, so a first upload leaves them out.
    bool PartialUploads = false;
    mutable std::uint64_t ChangedSince = 0;
    mutable int ChangedBegin = 0, ChangedEnd = 0;
    int UntouchedFrom = 0;
    // Widens the changed rows over [begin, end) (clamped to the picture) and marks the change.
    void MarkRowsChanged(int begin, int end) {
        begin = std::max(begin, 0);
        end = std::min(end, Height);
        if (end > begin) {
            ChangedBegin = ChangedEnd > ChangedBegin ? std::min(ChangedBegin, begin) : begin;
            ChangedEnd = std::max(ChangedEnd, end);
            UntouchedFrom = std::max(UntouchedFrom, end);
        }
        MarkChanged();
    }
};

// Triangles on the CPU. Positions are required; normals, colours and texture coordinates are optional
// (missing normals read as up, colours as white, texture coordinates as 0). A triangle's front is the
// side from which its corners run clockwise (the left-handed convention); only fronts are drawn unless
// the material is two-sided. A dynamic mesh changes often (skinned bodies): bump Version after editing
// and the renderer re-uploads it into the same buffers. The renderer keeps its copy while a shared_ptr
// owner of the mesh lives.
struct Mesh {
    std::vector<Vec3> Positions;
    std::vector<Vec3> Normals;
    std::vector<Vec4> Colors;
    std::vector<Vec2> UVs;
    std::vector<std::uint32_t> Indices; // triangles; empty: every three positions make one
    bool Dynamic = false;
    std::uint64_t Version = 1;
    void MarkChanged() { ++Version; }
    // Smooth normals: each vertex gets the area-weighted average of its triangles' normals, facing
    // the side from which the triangle's corners run clockwise (the left-handed front).
    void RecalculateNormals();
    // Bounds in the mesh's own space; zero for an empty mesh.
    Vec3 BoundsMin() const;
    Vec3 BoundsMax() const;
};

struct Material {
    Vec4 Color{1, 1, 1, 1};
    std::shared_ptr<Texture> MainTexture; // optional; multiplied with Color and vertex colours
    bool Lit = true;                      // false: the unlit shader (no light, no fog)
    bool Transparent = false;             // alpha-blended, drawn after opaque meshes
    bool TwoSided = false;                // backs of triangles are drawn too, lit as their fronts
};

// Draws a mesh with a material at its object's transform.
class MeshRenderer : public Component {
public:
    std::shared_ptr<engine::Mesh> MeshData;
    std::shared_ptr<engine::Material> MaterialData;
    bool Enabled = true;
};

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
