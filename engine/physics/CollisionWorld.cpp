// Colliders and the collision world on Bullet's collision library (no dynamics).
//
// A mesh collider owns a btCollisionObject that sits in its world's broadphase for as long as it lives,
// over Bullet's triangle tree. Boxes, spheres and capsules never enter Bullet: the world keeps what a
// ray needs of each (where it is, its size, its bounds) in one compact list and tests them itself,
// exactly. Whether a ray may hit a collider (enabled, active, on a layer of the mask) is decided at
// query time, so switching a collider or changing a layer costs nothing until a query, and a query
// brings up to date only the colliders it can hit whose object or shape changed. Objects never pair up
// in the broadphase (no pair cache, no collision group), since nothing here collides: the broadphase
// serves ray casts only.
#include "engine/core/Log.h"
#include "engine/geometry/Mesh.h"
#include "engine/physics/Physics.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <algorithm>
#include <btBulletCollisionCommon.h>
#include <cmath>
#include <limits>
#include <new>

namespace engine {

namespace {

// Bullet's heap goes through the C++ allocator, like the rest of the engine, so the allocation
// accounting of the tests sees it too. Set before Bullet allocates anything (the first collider or
// world) and never changed after.
void* BulletAllocate(size_t size) {
    return ::operator new(size);
}
void BulletFree(void* block) {
    ::operator delete(block);
}
void RouteBulletHeap() {
    static const bool routed = [] {
        btAlignedAllocSetCustom(BulletAllocate, BulletFree);
        return true;
    }();
    (void)routed;
}

btVector3 ToBt(Vec3 v) {
    return btVector3(v.x, v.y, v.z);
}
Vec3 FromBt(const btVector3& v) {
    return Vec3(v.x(), v.y(), v.z());
}
btQuaternion ToBt(Quat q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}

bool Finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

enum class Kind { Unknown, Box, Sphere, Capsule, Mesh };

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A mesh's tree, told its bounds rather than finding them: Bullet would otherwise walk every triangle
// six times (once per axis and side) after each build and refit, which is most of a refit's cost.
class MeshTree : public btBvhTriangleMeshShape {
public:
    using btBvhTriangleMeshShape::btBvhTriangleMeshShape;
    // New positions, same triangles: the tree keeps its shape and takes the new bounds of its nodes.
    void Refit(const btVector3& aabbMin, const btVector3& aabbMax) {
        getOptimizedBvh()->refit(m_meshInterface, aabbMin, aabbMax);
        m_localAabbMin = aabbMin;
        m_localAabbMax = aabbMax;
    }
};

} // namespace

struct ColliderBody {
    explicit ColliderBody(Collider& owner) : Owner(owner) {
        Object.setUserPointer(this);
        Object.setCollisionShape(&Empty);
    }
    ~ColliderBody() { Object.setCollisionShape(&Empty); }

    Collider& Owner;
    // The last sync that found a query could hit it: a ray of that query tests it, no other.
    std::uint64_t LastCandidateSync = 0;
    Kind Type = Kind::Unknown;
    CollisionWorld* World = nullptr; // null while unclaimed
    size_t Slot = 0;                 // place in the world's list, or in the unclaimed list

    // The rest serves mesh colliders only (the world's list holds the rest of a solid shape).
    btCollisionObject Object;
    btEmptyShape Empty;
    // A mesh collider's own copy of its triangles, the tree over them, and the tree at the object's scale.
    std::vector<btScalar> Vertices;
    std::vector<int> Indices;
    size_t SourceVertices = 0, SourceIndices = 0; // counts of the mesh the copy was taken from
    std::unique_ptr<btTriangleIndexVertexArray> Triangles;
    std::unique_ptr<MeshTree> Tree;
    std::unique_ptr<btScaledBvhTriangleMeshShape> ScaledTree;

    // What the Bullet side was last built from: the object's world matrix.
    Mat4 SyncedMatrix{NaN};
    Vec3 Scale{1, 1, 1}; // the mesh's scale, for its normals
    bool HasShape = false;
    Vec3 Min{0, 0, 0}, Max{0, 0, 0};
};

// The private parts of MeshCollider, for the world.
struct ColliderAccess {
    // Whether the mesh was set or marked changed since the last sync; clears it.
    static bool TakeMeshPending(MeshCollider& c) {
        bool pending = c.meshPending_;
        c.meshPending_ = false;
        return pending;
    }
};

namespace {

// Colliders made before any world took them (a world picks up those of its own engine at its next
// query). Never freed, so colliders outliving static destruction can still leave it.
std::vector<ColliderBody*>& Unclaimed() {
    static auto* list = new std::vector<ColliderBody*>();
    return *list;
}
std::uint64_t unclaimedVersion = 1;

void RemoveFrom(std::vector<ColliderBody*>& list, ColliderBody* body) {
    size_t slot = body->Slot;
    if (slot >= list.size() || list[slot] != body) return;
    list[slot] = list.back();
    list[slot]->Slot = slot;
    list.pop_back();
}

// Whether the query may consider the collider at all; the ray then also needs a shape.
// The layer first: it rules out most colliders of a query (the street for a shot at bodies) by one
// read of their object, without touching the collider.
bool QueryMayHit(const Collider& c, const GameObject* o, std::uint32_t mask) {
    return o && (Layers::Bit(o->Layer) & mask) != 0 && c.Enabled && !c.IsDestroying() &&
           o->ActiveInHierarchy() && !o->IsDestroying();
}

// Beside each body in the world's list (same place): what deciding whether a query can hit it reads,
// and for a box, sphere or capsule all a ray needs of it, as its last sync left it (see State::Records).
struct ColliderRecord {
    Collider* Owner;
    GameObject* Object;
    Kind Type;
    bool Synced = false;       // a solid's numbers below come from a sync
    bool HasShape = false;     // a solid that rays can meet (a usable size, somewhere finite)
    std::uint32_t Version = 0; // the object's transform version at that sync
    Vec3 Center{0, 0, 0};      // the collider's own numbers then (see LocalShape)
    Vec4 Shape{0, 0, 0, 0};
    Vec3 Origin{0, 0, 0}; // the shape's centre in the world
    // From the world (around Origin) into the frame the shape is tested in: for a box the object's own
    // frame, so that the box is exactly what the world matrix makes of it, sheared or not; for a capsule
    // an upright frame about its axis; for a sphere none.
    glm::mat3 ToShape{1.0f};
    Vec4 Size{0, 0, 0, 0}; // box: half extents, object units; sphere: radius; capsule: radius, caps apart
    Vec3 Min{0, 0, 0}, Max{0, 0, 0}; // bounds in the world
};

} // namespace

struct CollisionWorld::State {
    State()
        : Configuration(Settings()), Dispatcher(&Configuration), Broadphase(&NoPairs),
          World(&Dispatcher, &Broadphase, &Configuration) {
        // Pairs are never wanted: no overlap search when a proxy moves.
        Broadphase.m_deferedcollide = true;
    }

    static btDefaultCollisionConstructionInfo Settings() {
        btDefaultCollisionConstructionInfo info;
        // Nothing collides, so the pools of contact manifolds and algorithms stay tiny.
        info.m_defaultMaxPersistentManifoldPoolSize = 1;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 1;
        return info;
    }

    btDefaultCollisionConfiguration Configuration;
    btCollisionDispatcher Dispatcher;
    btNullPairCache NoPairs;
    btDbvtBroadphase Broadphase;
    btCollisionWorld World;
    std::vector<ColliderBody*> Bodies; // every collider of the world
    // Beside each body: a record of it (see ColliderRecord). A shot meets these cold
    // (nothing else reads them between shots), so they are kept together, in one array walked in
    // order, rather than spread over the colliders and the physics library's objects; a sync that
    // finds an object's transform version and the shape's numbers unchanged reads nothing else.
    //
    // Every query starts with a sync for its layer mask: Candidates gets the places (in Records) of the
    // colliders the query may hit (QueryMayHit: on a layer of the mask, enabled, active, not marked),
    // each candidate is brought up to date with its object, its mesh bodies are given the number of
    // this sync (LastCandidateSync), which is how the broadphase callback knows them from the rest,
    // and its hittable boxes, spheres and capsules go to HittableSolids.
    std::vector<ColliderRecord> Records;
    std::vector<std::uint32_t> Candidates; // scratch of a sync: places of what the query may hit
    // The boxes, spheres and capsules of the last sync that the query can hit (places in Records), and
    // their bounds. They are tested one by one, not through a tree: a crowd that walked would otherwise
    // cost a tree update per body at every shot.
    std::vector<std::uint32_t> HittableSolids;
    Vec3 SolidBoundsMin{0, 0, 0}, SolidBoundsMax{0, 0, 0};
    std::uint64_t SeenUnclaimed = 0;
    std::uint64_t SyncCount = 0; // syncs so far; each one numbers its candidates with the new count

    void Add(ColliderBody* b) {
        b->Slot = Bodies.size();
        Bodies.push_back(b);
        ColliderRecord h{};
        h.Owner = &b->Owner;
        h.Object = b->Owner.Object();
        h.Type = b->Type;
        Records.push_back(h);
        Candidates.reserve(Bodies.size());
        HittableSolids.reserve(Bodies.size());
        // Only meshes go to Bullet. Alone in its group and colliding with no group: the broadphase
        // never pairs it.
        if (b->Type == Kind::Mesh) World.addCollisionObject(&b->Object, 1, 0);
    }
    void Remove(ColliderBody* b) {
        size_t slot = b->Slot;
        if (slot >= Bodies.size() || Bodies[slot] != b) return;
        if (b->Type == Kind::Mesh) World.removeCollisionObject(&b->Object);
        Bodies[slot] = Bodies.back();
        Records[slot] = Records.back();
        Bodies[slot]->Slot = slot;
        Bodies.pop_back();
        Records.pop_back();
    }
};

namespace {

void SetShape(ColliderBody& b, btCollisionShape* shape) {
    b.Object.setCollisionShape(shape ? shape : &b.Empty);
    b.HasShape = shape != nullptr;
}

// Builds or refits a mesh collider's tree from its mesh when it was set or marked changed.
void SyncMesh(ColliderBody& b, MeshCollider& mc) {
    if (!ColliderAccess::TakeMeshPending(mc)) return;
    const Mesh* mesh = mc.GetMesh().get();
    size_t vertexCount = mesh ? mesh->Positions.size() : 0;
    size_t indexCount = mesh ? (mesh->Indices.empty() ? vertexCount / 3 * 3 : mesh->Indices.size()) : 0;

    // Copied over the last copy, noting whether the triangles stayed the same (a pose baked again):
    // then the tree is refitted to the new positions instead of rebuilt, which is many times faster
    // and gives the same hits.
    const size_t before = b.Indices.size();
    bool sameTriangles = b.Tree != nullptr && vertexCount == b.SourceVertices;
    b.Vertices.resize(vertexCount * 3);
    for (size_t i = 0; i < vertexCount; ++i) {
        Vec3 p = mesh->Positions[i];
        b.Vertices[i * 3] = p.x;
        b.Vertices[i * 3 + 1] = p.y;
        b.Vertices[i * 3 + 2] = p.z;
    }
    size_t written = 0, dropped = 0;
    for (size_t t = 0; t + 2 < indexCount; t += 3) {
        std::uint32_t corner[3];
        for (size_t k = 0; k < 3; ++k)
            corner[k] = mesh->Indices.empty() ? std::uint32_t(t + k) : mesh->Indices[t + k];
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount) {
            ++dropped;
            continue;
        }
        for (std::uint32_t c : corner) {
            if (written < b.Indices.size()) {
                sameTriangles = sameTriangles && b.Indices[written] == int(c);
                b.Indices[written] = int(c);
            } else {
                sameTriangles = false;
                b.Indices.push_back(int(c));
            }
            ++written;
        }
    }
    sameTriangles = sameTriangles && written == before;
    b.Indices.resize(written);
    if (dropped > 0)
        Log::Warning("CollisionWorld", "MeshCollider on '" + mc.Object()->Name + "': dropped " +
                                           std::to_string(dropped) + " triangles with an index out of range");
    b.SourceVertices = vertexCount;
    b.SourceIndices = indexCount;

    btVector3 mn(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), mx = -mn;
    for (size_t i = 0; i < vertexCount; ++i) {
        btVector3 p(b.Vertices[i * 3], b.Vertices[i * 3 + 1], b.Vertices[i * 3 + 2]);
        mn.setMin(p);
        mx.setMax(p);
    }
    b.SyncedMatrix = Mat4(NaN); // the bounds changed: recompute them in the world
    if (sameTriangles) {
        // The copies were overwritten in place, where the tree's mesh reads them.
        b.Triangles->setPremadeAabb(mn, mx);
        b.Tree->Refit(mn, mx);
        return;
    }

    SetShape(b, nullptr);
    b.ScaledTree.reset();
    b.Tree.reset();
    b.Triangles.reset();
    int triangles = int(b.Indices.size() / 3);
    if (triangles == 0) return;
    b.Triangles = std::make_unique<btTriangleIndexVertexArray>(triangles, b.Indices.data(),
                                                               int(3 * sizeof(int)), int(vertexCount),
                                                               b.Vertices.data(), int(3 * sizeof(btScalar)));
    b.Triangles->setPremadeAabb(mn, mx);
    // Quantised: refitting works on it (and only on it).
    b.Tree = std::make_unique<MeshTree>(b.Triangles.get(), true, true);
    b.ScaledTree = std::make_unique<btScaledBvhTriangleMeshShape>(b.Tree.get(), ToBt(b.Scale));
    SetShape(b, b.ScaledTree.get());
}

// The shape's own numbers, in the object's units: a box's size, a sphere's radius, a capsule's radius
// and height.
Vec4 LocalShape(Kind type, const Collider& owner, Vec3& center) {
    switch (type) {
    case Kind::Box: {
        auto& c = static_cast<const BoxCollider&>(owner);
        center = c.Center;
        return Vec4(c.Size, 0);
    }
    case Kind::Sphere: {
        auto& c = static_cast<const SphereCollider&>(owner);
        center = c.Center;
        return Vec4(c.Radius, 0, 0, 0);
    }
    case Kind::Capsule: {
        auto& c = static_cast<const CapsuleCollider&>(owner);
        center = c.Center;
        return Vec4(c.Radius, c.Height, 0, 0);
    }
    case Kind::Mesh:
    case Kind::Unknown:
        break;
    }
    center = Vec3(0);
    return Vec4(0);
}

// Places a box, sphere or capsule in the world from its object's world matrix and its own numbers:
// its centre, the frame it is tested in, its size and bounds. The matrix's columns are the object's
// axes in the world, their lengths its scale factors. A box is tested in the object's own frame, so it
// is exact for any matrix: under a turned child of a non-uniformly scaled parent (a shear) it is the
// slanted box the matrix makes of it. Spheres and capsules stay round, sized by those lengths (a
// capsule stands along the object's Y axis as the matrix has it). One that has no usable size or no
// finite place is never hit until it has them again.
void SyncSolid(ColliderRecord& h) {
    const Mat4 world = h.Object->LocalToWorld();
    const glm::mat3 axes(world);
    const Vec3 scale(glm::length(axes[0]), glm::length(axes[1]), glm::length(axes[2]));
    const Vec3 origin = Vec3(world * Vec4(h.Center, 1));
    const Vec4 local = h.Shape;
    Vec4 size{0, 0, 0, 0};
    glm::mat3 toShape(1.0f);
    Vec3 extent{0, 0, 0};
    bool framed = true;
    if (h.Type == Kind::Box) {
        const Vec3 half = glm::abs(Vec3(local)) * 0.5f;
        size = Vec4(half, 0);
        const glm::dmat3 exact(axes);
        const double det = glm::determinant(exact);
        framed = std::isfinite(det) && det != 0;
        if (framed) toShape = glm::mat3(glm::inverse(exact));
        for (int a = 0; a < 3; ++a)
            extent += glm::abs(axes[a]) * half[a];
    }
    if (h.Type == Kind::Sphere) {
        size.x = std::abs(local.x) * std::max({scale.x, scale.y, scale.z});
        extent = Vec3(size.x);
    }
    if (h.Type == Kind::Capsule) {
        const float r = std::abs(local.x) * std::max(scale.x, scale.z);
        size = Vec4(r, std::max(0.0f, std::abs(local.y) * scale.y - 2 * r), 0, 0);
        // Any frame with the axis for its Y will do: the capsule is round about it.
        const Vec3 up = scale.y > 0 ? axes[1] / scale.y : Vec3(0, 1, 0);
        const Vec3 side =
            glm::normalize(glm::cross(up, std::abs(up.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 0, 1)));
        toShape = glm::transpose(glm::mat3(side, up, glm::cross(side, up)));
        extent = glm::abs(up) * (size.y * 0.5f) + Vec3(size.x);
    }
    const bool sized = h.Type != Kind::Unknown && Finite(Vec3(size)) && size.x > 0 &&
                       (h.Type != Kind::Box || (size.y > 0 && size.z > 0));
    const bool placed = framed && Finite(origin) && Finite(toShape[0]) && Finite(toShape[1]) &&
                        Finite(toShape[2]) && Finite(extent);
    h.HasShape = sized && placed;
    if (!h.HasShape) return;
    h.Origin = origin;
    h.ToShape = toShape;
    h.Size = size;
    h.Min = origin - extent;
    h.Max = origin + extent;
}

// Brings a mesh collider's Bullet side up to date with its object and its mesh; true when its place or
// shape changed.
bool SyncMeshBody(ColliderBody& b) {
    GameObject& o = *b.Owner.Object();
    SyncMesh(b, static_cast<MeshCollider&>(b.Owner));
    Mat4 world = o.LocalToWorld();
    if (world == b.SyncedMatrix) return false;
    b.SyncedMatrix = world;

    // Bullet places a mesh by a rotation and a scale along its own axes, which is exact for every world
    // matrix that is one; a sheared one is taken as its Rotation and LossyScale instead.
    Vec3 scale = o.LossyScale();
    Quat rotation = o.Rotation();
    Vec3 origin = o.Position();
    if (b.ScaledTree && scale != b.Scale) b.ScaledTree->setLocalScaling(ToBt(scale));
    b.Scale = scale;
    SetShape(b, b.ScaledTree.get());
    bool placed =
        Finite(origin) && Finite(Vec3(rotation.x, rotation.y, rotation.z)) && std::isfinite(rotation.w);
    if (!placed) {
        // Nowhere to put it: never hit until its object is somewhere again.
        SetShape(b, nullptr);
        origin = Vec3(0);
        rotation = Math::Identity();
    }
    b.Object.setWorldTransform(btTransform(ToBt(rotation), ToBt(origin)));
    btVector3 mn, mx;
    b.Object.getCollisionShape()->getAabb(b.Object.getWorldTransform(), mn, mx);
    b.Min = FromBt(mn);
    b.Max = FromBt(mx);
    return true;
}

} // namespace

// --- Colliders -------------------------------------------------------------------------------------

Collider::Collider() {
    RouteBulletHeap();
    body_ = std::make_unique<ColliderBody>(*this);
    auto& list = Unclaimed();
    body_->Slot = list.size();
    list.push_back(body_.get());
    ++unclaimedVersion;
}

Collider::~Collider() {
    if (body_->World) {
        body_->World->state_->Remove(body_.get());
    } else {
        RemoveFrom(Unclaimed(), body_.get());
    }
}

Vec3 Collider::BoundsMin() const {
    if (body_->World && body_->Type != Kind::Mesh) return body_->World->state_->Records[body_->Slot].Min;
    return body_->Min;
}
Vec3 Collider::BoundsMax() const {
    if (body_->World && body_->Type != Kind::Mesh) return body_->World->state_->Records[body_->Slot].Max;
    return body_->Max;
}

void MeshCollider::SetMesh(std::shared_ptr<const Mesh> mesh) {
    mesh_ = std::move(mesh);
    meshPending_ = true;
}

// --- The world -------------------------------------------------------------------------------------

CollisionWorld::CollisionWorld() {
    RouteBulletHeap();
    state_ = std::make_unique<State>();
}

CollisionWorld::~CollisionWorld() {
    // Colliders that outlive the world (an engine whose shutdown could not free every object) go back
    // to the unclaimed list and leave it when they are destroyed.
    for (ColliderBody* b : state_->Bodies) {
        if (b->Type == Kind::Mesh) state_->World.removeCollisionObject(&b->Object);
        b->World = nullptr;
        b->Slot = Unclaimed().size();
        Unclaimed().push_back(b);
    }
}

size_t CollisionWorld::ColliderCount() const {
    return state_->Bodies.size();
}

void CollisionWorld::SyncColliders(std::uint32_t mask) {
    State& s = *state_;
    if (s.SeenUnclaimed != unclaimedVersion) {
        s.SeenUnclaimed = unclaimedVersion;
        auto& list = Unclaimed();
        for (size_t i = list.size(); i-- > 0;) {
            ColliderBody* b = list[i];
            GameObject* o = b->Owner.Object();
            if (!o || o->GetEngine().GetSystem<CollisionWorld>() != this) continue;
            RemoveFrom(list, b);
            Collider& c = b->Owner;
            b->Type = dynamic_cast<BoxCollider*>(&c)       ? Kind::Box
                      : dynamic_cast<SphereCollider*>(&c)  ? Kind::Sphere
                      : dynamic_cast<CapsuleCollider*>(&c) ? Kind::Capsule
                      : dynamic_cast<MeshCollider*>(&c)    ? Kind::Mesh
                                                           : Kind::Unknown;
            b->World = this;
            s.Add(b);
        }
    }
    // A shot meets colliders cold (nothing else reads them between shots), so both passes ask for
    // memory a few colliders ahead: the misses then overlap instead of queueing up one by one. The
    // first pass reads only what decides whether the query can hit a collider; the second brings the
    // ones it can up to date, reading a collider's object and body only when its transform version or
    // its own numbers say it changed.
    constexpr size_t Ahead = 8;
    const size_t n = s.Records.size();
    s.Candidates.clear();
    for (size_t i = 0; i < n; ++i) {
        if (i + 8 * Ahead < n) __builtin_prefetch(&s.Records[i + 8 * Ahead].Object->Layer);
        if (i + Ahead < n && (Layers::Bit(s.Records[i + Ahead].Object->Layer) & mask) != 0) {
            // One the layer lets through: its switches come next.
            const ColliderRecord& next = s.Records[i + Ahead];
            __builtin_prefetch(next.Owner);
            __builtin_prefetch(reinterpret_cast<const char*>(next.Owner) + sizeof(Collider) - 1);
            __builtin_prefetch(reinterpret_cast<const char*>(&next.Object->Layer) + 64);
        }
        if (QueryMayHit(*s.Records[i].Owner, s.Records[i].Object, mask))
            s.Candidates.push_back(std::uint32_t(i));
    }
    const size_t candidates = s.Candidates.size();
    const std::uint64_t sync = ++s.SyncCount;
    s.HittableSolids.clear();
    for (size_t i = 0; i < candidates; ++i) {
        if (i + Ahead < candidates) {
            // What the sync of one that moved reads: its object's transform (and for a mesh, its body).
            const ColliderRecord& next = s.Records[s.Candidates[i + Ahead]];
            if (next.Type == Kind::Mesh || !next.Synced || next.Object->TransformVersion() != next.Version) {
                const char* o = reinterpret_cast<const char*>(next.Object);
                for (size_t offset = 0; offset < sizeof(GameObject); offset += 64)
                    __builtin_prefetch(o + offset);
            }
        }
        ColliderRecord& h = s.Records[s.Candidates[i]];
        if (h.Type == Kind::Mesh) {
            ColliderBody* b = s.Bodies[s.Candidates[i]];
            b->LastCandidateSync = sync;
            if (SyncMeshBody(*b)) s.World.updateSingleAabb(&b->Object);
            continue;
        }
        Vec3 center;
        const Vec4 local = LocalShape(h.Type, *h.Owner, center);
        const std::uint32_t version = h.Object->TransformVersion();
        if (!h.Synced || version != h.Version || center != h.Center || local != h.Shape) {
            h.Synced = true;
            h.Version = version;
            h.Center = center;
            h.Shape = local;
            SyncSolid(h);
        }
        if (!h.HasShape) continue;
        s.SolidBoundsMin = s.HittableSolids.empty() ? h.Min : glm::min(s.SolidBoundsMin, h.Min);
        s.SolidBoundsMax = s.HittableSolids.empty() ? h.Max : glm::max(s.SolidBoundsMax, h.Max);
        s.HittableSolids.push_back(s.Candidates[i]);
    }
}

namespace {

// The part of a ray that can meet anything: from where it enters the bounds of every collider to
// where it leaves them or reaches maxDistance. Casting only that keeps Bullet's hit fractions precise
// for long rays (a sniper's range is 100,000 units; a street is a few hundred).
struct Segment {
    float Start = 0, End = 0;
};
// `solids` tells whether the query has solid shapes to test, within solidsMin to solidsMax; the meshes
// are whatever the broadphase holds.
bool ClipRay(const btCollisionWorld& world, const btDbvtBroadphase& broadphase, bool solids, Vec3 solidsMin,
             Vec3 solidsMax, Vec3 origin, Vec3 dir, float maxDistance, Segment& out) {
    const bool meshes = world.getNumCollisionObjects() > 0;
    if (!meshes && !solids) return false;
    Vec3 mn = solidsMin, mx = solidsMax;
    if (meshes) {
        btVector3 bmn, bmx;
        broadphase.getBroadphaseAabb(bmn, bmx);
        mn = solids ? glm::min(mn, FromBt(bmn)) : FromBt(bmn);
        mx = solids ? glm::max(mx, FromBt(bmx)) : FromBt(bmx);
    }
    mn -= Vec3(1);
    mx += Vec3(1);
    float t0 = 0, t1 = maxDistance;
    for (int a = 0; a < 3; ++a) {
        if (std::abs(dir[a]) < 1e-12f) {
            if (origin[a] < mn[a] || origin[a] > mx[a]) return false;
            continue;
        }
        float inv = 1.0f / dir[a];
        float ta = (mn[a] - origin[a]) * inv, tb = (mx[a] - origin[a]) * inv;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    out.Start = t0;
    out.End = t1;
    return out.End > out.Start;
}

// Exact ray tests of the solid shapes, in the shape's own frame, in double precision (a shot comes from
// a hundred units away and a capsule is a few tenths wide). The ray is p + t v for t in [0, 1]; a ray
// that starts inside the shape does not hit it. On a hit: the entry t and the outward normal.
using DVec3 = glm::dvec3;

bool RayBox(DVec3 p, DVec3 v, DVec3 half, double& t, DVec3& normal) {
    double enter = -1e300, exit = 1e300;
    int axis = -1;
    for (int a = 0; a < 3; ++a) {
        if (std::abs(v[a]) < 1e-300) {
            if (std::abs(p[a]) > half[a]) return false;
            continue;
        }
        double t1 = (-half[a] - p[a]) / v[a], t2 = (half[a] - p[a]) / v[a];
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > enter) {
            enter = t1;
            axis = a;
        }
        exit = std::min(exit, t2);
    }
    if (axis < 0 || enter > exit || enter < 0 || enter > 1) return false;
    t = enter;
    normal = DVec3(0);
    normal[axis] = v[axis] > 0 ? -1 : 1;
    return true;
}

bool RaySphere(DVec3 p, DVec3 v, double r, double& t, DVec3& normal) {
    double a = glm::dot(v, v), b = glm::dot(p, v), c = glm::dot(p, p) - r * r;
    if (c <= 0 || a <= 0) return false;
    double disc = b * b - a * c;
    if (disc < 0) return false;
    double hit = (-b - std::sqrt(disc)) / a;
    if (hit < 0 || hit > 1) return false;
    t = hit;
    normal = glm::normalize(p + v * hit);
    return true;
}

// Standing on Y: radius r, the caps' centres at y = +-h.
bool RayCapsule(DVec3 p, DVec3 v, double r, double h, double& t, DVec3& normal) {
    DVec3 nearest(0, std::clamp(p.y, -h, h), 0);
    if (glm::dot(p - nearest, p - nearest) <= r * r) return false;
    bool found = false;
    double a = v.x * v.x + v.z * v.z;
    if (a > 0) {
        double b = p.x * v.x + p.z * v.z, c = p.x * p.x + p.z * p.z - r * r;
        double disc = b * b - a * c;
        if (disc >= 0) {
            double side = (-b - std::sqrt(disc)) / a;
            double y = p.y + v.y * side;
            if (side >= 0 && side <= 1 && std::abs(y) <= h) {
                t = side;
                normal = glm::normalize(DVec3(p.x + v.x * side, 0, p.z + v.z * side));
                found = true;
            }
        }
    }
    for (double cap : {h, -h}) {
        double capT;
        DVec3 capNormal;
        if (RaySphere(p - DVec3(0, cap, 0), v, r, capT, capNormal) && (!found || capT < t)) {
            t = capT;
            normal = capNormal;
            found = true;
        }
    }
    return found;
}

// Shared by both queries: the filter (enabled, active, layer, shape), the exact tests of the solid
// shapes, and world-space normals. Bullet's broadphase finds what the ray may meet; solid shapes are
// then tested here (Bullet's own convex ray test is iterative and centimetres off on round shapes, and
// many times slower), meshes by Bullet's triangle tree.
struct RayCallback : btCollisionWorld::RayResultCallback {
    // The ray's part from segment.Start to segment.End, worked out in double precision.
    RayCallback(std::uint64_t sync, Vec3 origin, Vec3 dir, Segment segment)
        : CandidateSync(sync), From(DVec3(origin) + DVec3(dir) * double(segment.Start)),
          Delta(DVec3(dir) * (double(segment.End) - double(segment.Start))) {}
    std::uint64_t CandidateSync; // the sync that chose what this query may hit (its LastCandidateSync)
    DVec3 From, Delta;

    // A solid shape's hit at `fraction` of the segment, its normal in the world.
    virtual void AddSolid(const ColliderRecord& solid, float fraction, Vec3 normal) = 0;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* b = static_cast<const ColliderBody*>(object->getUserPointer());
        // Only meshes go through the broadphase; the solid shapes are tested by TestSolids.
        return b->LastCandidateSync == CandidateSync && b->HasShape && b->Type == Kind::Mesh;
    }

    // The exact tests of the solid shapes the sync found this query can hit, after the broadphase's
    // meshes (a nearest-hit query only takes a solid nearer than what it has).
    void TestSolids(const std::vector<ColliderRecord>& records, const std::vector<std::uint32_t>& solids) {
        const Vec3 from(From), delta(Delta);
        for (std::uint32_t place : solids) {
            const ColliderRecord& r = records[place];
            // Its bounds first: most of a crowd is nowhere near the ray.
            float t0 = 0, t1 = 1;
            bool outside = false;
            for (int a = 0; a < 3 && !outside; ++a) {
                if (std::abs(delta[a]) < 1e-12f) {
                    outside = from[a] < r.Min[a] || from[a] > r.Max[a];
                    continue;
                }
                float inv = 1.0f / delta[a];
                float ta = (r.Min[a] - from[a]) * inv, tb = (r.Max[a] - from[a]) * inv;
                if (ta > tb) std::swap(ta, tb);
                t0 = std::max(t0, ta);
                t1 = std::min(t1, tb);
                outside = t0 > t1 + 1e-6f;
            }
            if (!outside) TestSolid(r);
        }
    }

    void TestSolid(const ColliderRecord& r) {
        // The frame is affine, so a point at t along the ray is at t along it in the frame too.
        const glm::dmat3 toShape(r.ToShape);
        DVec3 p = toShape * (From - DVec3(r.Origin)), v = toShape * Delta;
        double t = 0;
        DVec3 n(0);
        bool hit = false;
        if (r.Type == Kind::Box) hit = RayBox(p, v, DVec3(Vec3(r.Size)), t, n);
        if (r.Type == Kind::Sphere) hit = RaySphere(p, v, r.Size.x, t, n);
        if (r.Type == Kind::Capsule) hit = RayCapsule(p, v, r.Size.x, r.Size.y * 0.5, t, n);
        // A normal goes back by the inverse-transpose: the transpose of ToShape.
        if (hit && t < m_closestHitFraction)
            AddSolid(r, float(t), Vec3(glm::normalize(glm::transpose(toShape) * n)));
    }

    static Vec3 WorldNormal(const ColliderBody& b, const btCollisionWorld::LocalRayResult& r, bool inWorld) {
        const btMatrix3x3& basis = b.Object.getWorldTransform().getBasis();
        btVector3 n = r.m_hitNormalLocal;
        if (b.Type == Kind::Mesh) {
            // Bullet tests a scaled mesh's triangles unscaled and only turns their normal into the world
            // (saying so with inWorld): the mesh's own normal, then, from which the world's is the
            // inverse-transpose of the rotation times the scale, the rotation times the inverse scale.
            if (inWorld) n = basis.transpose() * n;
            Vec3 s = b.Scale;
            for (int a = 0; a < 3; ++a)
                if (std::abs(s[a]) < 1e-12f) s[a] = 1e-12f;
            n = basis * (n / ToBt(s));
        } else if (!inWorld) {
            n = basis * n;
        }
        Vec3 v = FromBt(n);
        float len = glm::length(v);
        return len > 0 ? v / len : v;
    }
};

struct NearestCallback : RayCallback {
    using RayCallback::RayCallback;
    Collider* Hit = nullptr;
    Vec3 Normal{0, 0, 0};
    void AddSolid(const ColliderRecord& solid, float fraction, Vec3 normal) override {
        m_closestHitFraction = fraction;
        Hit = solid.Owner;
        Normal = normal;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool inWorld) override {
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        auto* body = static_cast<const ColliderBody*>(r.m_collisionObject->getUserPointer());
        Hit = &body->Owner;
        Normal = WorldNormal(*body, r, inWorld);
        return r.m_hitFraction;
    }
};

struct EveryCallback : RayCallback {
    EveryCallback(std::uint64_t sync, std::vector<RaycastHit>& hits, Vec3 origin, Vec3 dir, Segment segment)
        : RayCallback(sync, origin, dir, segment), Hits(hits), Origin(origin), Dir(dir), Range(segment) {}
    std::vector<RaycastHit>& Hits;
    Vec3 Origin, Dir;
    Segment Range;

    void Add(Collider& owner, float fraction, Vec3 normal) {
        float distance = Range.Start + fraction * (Range.End - Range.Start);
        // A mesh reports every triangle the ray crosses, one after another: keep its nearest.
        bool again = !Hits.empty() && Hits.back().Collider.Get() == &owner;
        if (again && Hits.back().Distance <= distance) return;
        if (!again) Hits.emplace_back();
        RaycastHit& h = Hits.back();
        h.Distance = distance;
        h.Point = Origin + Dir * distance;
        h.Normal = normal;
        if (!again) {
            h.Collider = &owner;
            h.Object = owner.Object();
        }
    }
    void AddSolid(const ColliderRecord& solid, float fraction, Vec3 normal) override {
        Add(*solid.Owner, fraction, normal);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool inWorld) override {
        auto* b = static_cast<const ColliderBody*>(r.m_collisionObject->getUserPointer());
        m_collisionObject = r.m_collisionObject;
        Add(b->Owner, r.m_hitFraction, WorldNormal(*b, r, inWorld));
        return m_closestHitFraction;
    }
};

bool PrepareRay(Vec3 origin, Vec3& direction, float maxDistance) {
    float length = glm::length(direction);
    if (!(length > 0) || !std::isfinite(length) || !Finite(origin) || !(maxDistance > 0)) return false;
    direction /= length;
    return true;
}

} // namespace

bool CollisionWorld::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance,
                             std::uint32_t mask) {
    if (!PrepareRay(origin, direction, maxDistance)) return false;
    SyncColliders(mask);
    State& s = *state_;
    Segment seg;
    if (!ClipRay(s.World, s.Broadphase, !s.HittableSolids.empty(), s.SolidBoundsMin, s.SolidBoundsMax, origin,
                 direction, maxDistance, seg))
        return false;
    Vec3 from = origin + direction * seg.Start, to = origin + direction * seg.End;
    NearestCallback callback(s.SyncCount, origin, direction, seg);
    s.World.rayTest(ToBt(from), ToBt(to), callback);
    callback.TestSolids(s.Records, s.HittableSolids);
    if (!callback.Hit) return false;
    float distance = seg.Start + callback.m_closestHitFraction * (seg.End - seg.Start);
    hit.Distance = distance;
    hit.Point = origin + direction * distance;
    hit.Normal = callback.Normal;
    Collider& c = *callback.Hit;
    hit.Collider = &c;
    hit.Object = c.Object();
    return true;
}

size_t CollisionWorld::RaycastAll(Vec3 origin, Vec3 direction, std::vector<RaycastHit>& hits,
                                  float maxDistance, std::uint32_t mask) {
    hits.clear();
    if (!PrepareRay(origin, direction, maxDistance)) return 0;
    SyncColliders(mask);
    State& s = *state_;
    Segment seg;
    if (!ClipRay(s.World, s.Broadphase, !s.HittableSolids.empty(), s.SolidBoundsMin, s.SolidBoundsMax, origin,
                 direction, maxDistance, seg))
        return 0;
    EveryCallback callback(s.SyncCount, hits, origin, direction, seg);
    s.World.rayTest(ToBt(origin + direction * seg.Start), ToBt(origin + direction * seg.End), callback);
    callback.TestSolids(s.Records, s.HittableSolids);
    // Nearest first; equal distances in creation order of the objects.
    std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
        if (a.Distance != b.Distance) return a.Distance < b.Distance;
        return a.Object->Sequence() < b.Object->Sequence();
    });
    return hits.size();
}

// --- Game-facing shortcuts -------------------------------------------------------------------------

namespace Physics {

namespace {
CollisionWorld* CurrentWorld() {
    CollisionWorld* world = Engine::HasCurrent() ? Engine::Current().GetSystem<CollisionWorld>() : nullptr;
    static bool told = false;
    if (!world && !told) {
        told = true;
        Log::Warning("CollisionWorld",
                     "Physics: ray cast without a collision world in the engine; it hits nothing");
    }
    return world;
}
} // namespace

bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, std::uint32_t mask) {
    CollisionWorld* world = CurrentWorld();
    return world && world->Raycast(origin, direction, hit, maxDistance, mask);
}

bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, std::uint32_t mask) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, mask);
}

size_t RaycastAll(Vec3 origin, Vec3 direction, std::vector<RaycastHit>& hits, float maxDistance,
                  std::uint32_t mask) {
    hits.clear();
    CollisionWorld* world = CurrentWorld();
    return world ? world->RaycastAll(origin, direction, hits, maxDistance, mask) : 0;
}

std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, std::uint32_t mask) {
    std::vector<RaycastHit> hits;
    RaycastAll(origin, direction, hits, maxDistance, mask);
    return hits;
}

} // namespace Physics

} // namespace engine
