// Colliders: shapes on scene objects that ray casts hit. A collider follows its object's world
// matrix (position, rotation and scale, a parent's included) and lies on its object's layer; the collision
// world of the object's engine picks up what changed lazily, at the next query. A collider is hit only while
// it is Enabled, its object is active in the hierarchy, and neither is marked for destruction.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include <cstdint>
#include <memory>

namespace engine {

struct Mesh;
class CollisionWorld;
struct ColliderBody; // the physics library's side of a collider, private to engine/physics

// What every collider has: its switch, and where it last was for the world.
class Collider : public Component {
public:
    ~Collider() override;
    // Read at every query: a collider switched off is skipped from the next one on.
    bool Enabled = true;
    // Bounds in world space as the last query saw them (zero before the first query that tested it).
    Vec3 BoundsMin() const;
    Vec3 BoundsMax() const;

protected:
    Collider();

private:
    friend class CollisionWorld;
    std::unique_ptr<ColliderBody> body_;
};

// A box of Size (full edge lengths, in the object's own units) around Center (in the object's frame),
// exactly where the world matrix puts it: a turned child of a non-uniformly scaled parent is the
// slanted box (parallelepiped) the matrix makes of it.
class BoxCollider : public Collider {
public:
    Vec3 Center{0, 0, 0};
    Vec3 Size{1, 1, 1};
};

// A sphere of Radius around Center; scaled by the largest of the object's scale factors (the lengths of
// its axes in the world, as LossyScale gives them).
class SphereCollider : public Collider {
public:
    Vec3 Center{0, 0, 0};
    float Radius = 0.5f;
};

// A capsule standing along the object's Y axis (as the world matrix turns it): Height is the full
// height, caps included (a capsule lower than twice its radius is a sphere), Radius is scaled by the
// larger of the X and Z scale factors and Height by the Y one (the lengths of those axes in the world).
class CapsuleCollider : public Collider {
public:
    Vec3 Center{0, 0, 0};
    float Radius = 0.5f;
    float Height = 2.0f;
};

// The triangles of a mesh, in the object's own space, in a bounding-volume tree. The collider keeps a
// copy of the mesh's positions and indices, taken when the next query finds the mesh set or marked
// changed, so later edits of the mesh do nothing until MarkMeshChanged. Triangles with an index out
// of range are dropped (with a warning); a collider with no mesh (or no triangle) is never hit. A hit's
// normal is the scaled surface's (a non-uniform scale tilts it the other way); under a sheared world
// matrix the mesh takes its object's Rotation and LossyScale instead.
class MeshCollider : public Collider {
public:
    // The next query rebuilds the tree from this mesh (none: never hit). Setting none and then a new
    // mesh before a query counts as the new mesh alone. When the new mesh has the very triangles of
    // the last one (another pose of the same body), the tree is refitted to its positions rather than
    // built again: the same hits, many times faster.
    void SetMesh(std::shared_ptr<const Mesh> mesh);
    const std::shared_ptr<const Mesh>& GetMesh() const { return mesh_; }
    // The mesh's positions (or indices) were edited in place, a pose baked into it again: the next
    // query takes them, as SetMesh would.
    void MarkMeshChanged() { meshPending_ = true; }

private:
    friend struct ColliderAccess;
    std::shared_ptr<const Mesh> mesh_;
    bool meshPending_ = false; // SetMesh or MarkMeshChanged since the last query
};

} // namespace engine
