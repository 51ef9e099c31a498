// What can be seen at all from an eye that stays put (the sniper's post on a roof): worked out once, when
// a level loads, by lines of sight from the eye to the boxes of the static meshes, blocked by boxes known
// to be solid, then to the triangles of those seen, blocked by what the seen ones show the eye. A camera
// standing at that eye then skips what the eye cannot see, however it turns or zooms.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

namespace engine {

class Engine;

// A box that the drawn geometry of its scene fills and closes on every side a camera can see (a
// building's walls and roof): nothing behind it shows through. Centred on its object's position, along
// the world's axes; Size in world units.
class Occluder : public Component {
public:
    Vec3 Size{1, 1, 1};
};

// Marks its object and everything under it as static: mesh renderers that never move, change mesh or
// switch on and off while a level is played, so an eye's visibility may hide them.
class StaticMeshes : public Component {};

// A box along the world's axes.
struct WorldBox {
    Vec3 Min, Max;
};

struct Mesh;

// The static meshes an eye cannot see, and of those it can, the triangles it sees: those that face it
// (or every one of a two-sided mesh) that some line of sight reaches. Only a camera within EyeTolerance
// of Eye uses it.
struct EyeVisibility {
    static constexpr float EyeTolerance = 0.01f; // units

    // A static mesh's triangles that the eye sees, over its own vertices, for the renderer's object of
    // that Sequence.
    struct Facing {
        std::uint64_t Object;
        std::shared_ptr<Mesh> Triangles;
    };

    Vec3 Eye{0};
    std::vector<std::uint64_t> Hidden; // the hidden renderers' objects' Sequence, ascending
    std::vector<Facing> Trimmed;       // ascending by Object; only meshes that lost triangles
    int Candidates = 0;                // the static meshes looked at

    bool Hides(const GameObject& object) const;
    // The object's mesh as the eye sees it, or null: draw its own.
    const std::shared_ptr<Mesh>* TrimmedFor(const GameObject& object) const;
    bool AppliesAt(Vec3 cameraPosition) const;
};

// The triangles of `mesh`, placed by `model`, whose fronts face `eye` (those seen edge on included),
// over the same vertices; null when every triangle does.
std::shared_ptr<Mesh> FacingTriangles(const Mesh& mesh, const Mat4& model, Vec3 eye);

// For each target box, whether the eye sees none of it: true only when every line of sight from the eye
// to points over the target's faces that look towards it (corners and a grid at most `spacing` units
// apart) is blocked by an occluder before it arrives. A target the eye stands in is seen; an occluder
// the eye stands in blocks nothing (the eye's own post). A gap between occluders wider than the spacing,
// as projected onto the target, lets the target be seen.
std::vector<bool> HiddenFromEye(Vec3 eye, std::span<const WorldBox> targets,
                                std::span<const WorldBox> occluders, float spacing);

// The visibility of every active static mesh renderer from `eye` against every active Occluder of the
// engine's scene: their world boxes, sampled `spacing` units apart (1 by default). Of an object with one
// opaque renderer, the triangles it turns to the eye (all of a two-sided one) are then looked at one by
// one against the triangles the seen static meshes show the eye and the occluders: a triangle goes when
// no line of sight reaches it, the object when none is left. Where a line of sight reaches is found
// down to a few pixels of the unzoomed view; a sliver of a triangle narrower than that, seen past the
// edge of what hides the rest, may be lost. A triangle too big for that in a bounded amount of work is
// kept. A transparent or backdrop mesh keeps the triangles that face the eye and hides nothing.
std::shared_ptr<const EyeVisibility> ComputeEyeVisibility(const Engine& engine, Vec3 eye, float spacing = 1);

// What ComputeEyeVisibility reads of a scene, read at once so that the rest can be worked out away from
// it: the active Occluders' boxes and, of each active static object with a drawn mesh, its transform, its
// world box and its mesh renderers (the meshes shared, not copied: static meshes do not change).
struct EyeScene {
    struct Renderer {
        std::shared_ptr<const Mesh> Shape;
        bool Drawn;    // enabled, with a mesh
        bool Opaque;   // neither transparent nor a backdrop (no material: opaque)
        bool TwoSided; // its material's
    };
    struct Object {
        std::uint64_t Sequence;
        Mat4 Model;
        WorldBox Box;                    // of its drawn meshes' bounds, in the world
        std::vector<Renderer> Renderers; // every mesh renderer it has, in order
        std::size_t RendererCount;
    };
    std::vector<WorldBox> Occluders;
    std::vector<Object> Objects;
};
EyeScene ReadEyeScene(const Engine& engine);
std::shared_ptr<const EyeVisibility> ComputeEyeVisibility(const EyeScene& scene, Vec3 eye, float spacing = 1);

// ComputeEyeVisibility on a thread of its own: the scene is read when this is made, on the calling thread,
// and the rest is worked out beside the frames that follow (a few tens of milliseconds for a street), so a
// level's load does not wait for it. Where no thread can be had it is worked out here, at once.
class EyeVisibilityWork {
public:
    EyeVisibilityWork(const Engine& engine, Vec3 eye, float spacing = 1);
    ~EyeVisibilityWork(); // waits for the thread
    EyeVisibilityWork(const EyeVisibilityWork&) = delete;
    EyeVisibilityWork& operator=(const EyeVisibilityWork&) = delete;

    // The visibility once it is worked out, else null, without waiting.
    std::shared_ptr<const EyeVisibility> Poll();
    // The visibility, waiting for it if need be.
    std::shared_ptr<const EyeVisibility> Wait();

private:
    std::shared_ptr<const EyeVisibility> result_;
    std::atomic<bool> done_ = false;
    std::thread thread_;
};

} // namespace engine
