/*
 * Moves agents over a navigation mesh with Detour's crowd. Build gets the mesh bytes from memory,
 * disk or the builder, and Adopt makes them the current State, which sends the agents out of the
 * old crowd. Each Simulate first brings the crowd in line with the objects (joining, leaving,
 * moves by hand, changed parameters), then updates the crowd, then settles plans and arrivals and
 * writes position and yaw back. Agent and system point at each other from Register until
 * Unregister or the system's end. An agent's crowdIndex_ belongs to the current state_ and is -1
 * while it is outside the crowd.
 */
#include "engine/core/Log.h"
#include "engine/geometry/MeshRenderer.h"
#include "engine/nav/Navigation.h"
#include "engine/nav/internal/NavMeshBuilder.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace engine {

namespace {

using nav_detail::MeshBytes;

// Meshes built in this run, newest last; a level loaded again takes its mesh from here.
struct MemoryCache {
    // A ninth mesh pushes out the one stored first; being used again does not renew a place.
    static constexpr std::size_t Capacity = 8;
    std::mutex Lock;
    std::vector<std::pair<std::uint64_t, MeshBytes>> Entries;
};
// Made at first use and shared by every navigation system of the process, hence the lock in the
// struct.
MemoryCache& Memory() {
    static MemoryCache cache;
    return cache;
}
// Hands out a share of the bytes, so an entry may be dropped from the list while its mesh is still
// in use.
MeshBytes FromMemory(std::uint64_t key) {
    MemoryCache& m = Memory();
    std::lock_guard lock(m.Lock);
    for (auto& [k, data] : m.Entries)
        if (k == key) return data;
    return nullptr;
}
// Does not look for an equal key, because Build comes here after FromMemory has found nothing.
void ToMemory(std::uint64_t key, MeshBytes data) {
    MemoryCache& m = Memory();
    std::lock_guard lock(m.Lock);
    if (m.Entries.size() >= MemoryCache::Capacity) m.Entries.erase(m.Entries.begin());
    m.Entries.emplace_back(key, std::move(data));
}

// Every crowd query walks polygons with the walkable flag.
constexpr unsigned short WalkFlag = 1;
// How far from an agent's object its crowd agent may be placed: a body spawned a little above the street.
constexpr float PlaceHorizontal = 1.0f;
constexpr float PlaceVertical = 2.0f;
// How far from a destination the mesh may be for the destination to count as on it.
constexpr float DestinationHorizontal = 2.0f;
constexpr float DestinationVertical = 3.0f;
// Points of the straightened path measured for the remaining distance; beyond them the rest is taken
// as a straight line to the corridor's end.
constexpr int MaxStraightPoints = 64;
// A hand move smaller than this is rounding in the object's transform, not a move.
constexpr float MovedEpsilonSquared = 1e-6f;

// Where the object stands and which way it faces, as the simulation compares and turns them. A root
// object's local transform is its world transform: read so, a body the agent moves every step never has
// its world matrix recomputed just for the agent (whoever draws or hits it does that when it must).
Vec3 Standing(const GameObject& o) {
    return o.Parent() ? o.Position() : o.LocalPosition();
}
Quat Facing(const GameObject& o) {
    return o.Parent() ? o.Rotation() : o.LocalRotation();
}

float Distance(const float* a, const float* b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

// Everything that belongs to one mesh, replaced as a whole by Adopt. Data is the shared, unchanged
// form that MeshData shows; Detour works on a copy of its own.
struct NavigationSystem::State {
    MeshBytes Data;
    dtNavMesh* Mesh = nullptr;
    dtNavMeshQuery* Query = nullptr;
    dtCrowd* Crowd = nullptr;
    dtQueryFilter Filter;
    // Scratch space for Remaining, three floats a point. It is shared by all agents, so one path
    // is measured at a time and the points do not outlast the call.
    float Straight[MaxStraightPoints * 3];

    // The crowd and the query point into the mesh, so the mesh goes last. Detour's free functions
    // accept null, which lets Adopt drop a half-made State.
    ~State() {
        dtFreeCrowd(Crowd);
        dtFreeNavMeshQuery(Query);
        dtFreeNavMesh(Mesh);
    }

    // Returns 0 when no walkable polygon is within reach; `out` counts only with a nonzero result.
    // Detour reports success even when it found nothing, so both the status and the reference are
    // checked.
    dtPolyRef Nearest(Vec3 p, float horizontal, float vertical, float* out) const {
        const float ext[3] = {horizontal, vertical, horizontal};
        dtPolyRef ref = 0;
        if (dtStatusFailed(Query->findNearestPoly(&p.x, ext, &Filter, &ref, out)) || !ref) return 0;
        // Detour picks among polygons whose quantised bounds touch the box; the point must lie in it.
        if (std::abs(out[0] - p.x) > horizontal || std::abs(out[1] - p.y) > vertical ||
            std::abs(out[2] - p.z) > horizontal)
            return 0;
        return ref;
    }
};

// NavMeshAgent

NavMeshAgent::~NavMeshAgent() {
    // After OnDestroy the link is already null and nothing is left to do.
    if (system_) system_->Unregister(this);
}

void NavMeshAgent::OnCreate() {
    // Without a system nothing happens here; the link is then made later, by System() or by
    // Build(engine).
    if (!system_)
        if (auto* s = Object()->GetEngine().GetSystem<NavigationSystem>()) s->Register(this);
}

void NavMeshAgent::OnDestroy() {
    if (system_) system_->Unregister(this);
}

// Registers the agent on first need, even from a const caller, so a null result means there is no
// system or no object.
NavigationSystem* NavMeshAgent::System() const {
    if (!system_ && Object())
        if (auto* s = Object()->GetEngine().GetSystem<NavigationSystem>())
            s->Register(const_cast<NavMeshAgent*>(this));
    return system_;
}

bool NavMeshAgent::SetDestination(Vec3 destination) {
    NavigationSystem* s = System();
    if (!s || !s->HasMesh() || !IsActiveAndEnabled() || Object()->IsDestroying()) return false;
    float nearest[3];
    const dtPolyRef ref =
        s->state_->Nearest(destination, DestinationHorizontal, DestinationVertical, nearest);
    // Up to here nothing has changed, so a refused destination leaves the current walk as it was.
    if (!ref) return false;
    // The move request needs a place in the crowd, so an agent that has not yet met a simulation
    // step joins now.
    if (crowdIndex_ < 0 && !s->Join(this)) return false;
    destination_ = Vec3(nearest[0], nearest[1], nearest[2]);
    // Polygon and point belong together and to this mesh. They are kept so that Teleport can ask
    // for the same target again; Adopt clears hasTarget_, so they are not carried to another mesh.
    targetPoly_ = ref;
    hasTarget_ = true;
    pending_ = true;
    failed_ = false;
    arrived_ = false;
    arrivedRemaining_ = 0;
    return s->RequestMove(this);
}

void NavMeshAgent::ResetPath() {
    // Arrive does the stopping but also marks an arrival. The flags are therefore cleared after
    // it, and RemainingDistance then reads 0 instead of a kept remainder.
    if (crowdIndex_ >= 0 && system_) system_->Arrive(this, 0, false);
    hasTarget_ = pending_ = failed_ = arrived_ = false;
    arrivedRemaining_ = 0;
}

bool NavMeshAgent::Warp(Vec3 position) {
    NavigationSystem* s = System();
    if (!s || !s->HasMesh()) return false;
    float nearest[3];
    if (!s->state_->Nearest(position, PlaceHorizontal, PlaceVertical, nearest)) return false;
    // The object moves first because Teleport rejoins the crowd from the object's position. An
    // agent outside the crowd just has its object placed, and a later step lets it join.
    Object()->SetPosition(Vec3(nearest[0], nearest[1], nearest[2]));
    if (crowdIndex_ >= 0) s->Teleport(this);
    return true;
}

bool NavMeshAgent::PathPending() const {
    return crowdIndex_ >= 0 && pending_;
}

bool NavMeshAgent::HasPath() const {
    return crowdIndex_ >= 0 && hasTarget_ && !pending_ && !failed_;
}

// The order of the tests matters: a pending or failed plan reads infinity, an arrival its stored
// remainder, and then an agent without a target 0. Otherwise the path is measured once per
// simulation stamp. A new destination need not clear that cache, since it stays pending until a
// Simulate, which has moved the stamp on.
float NavMeshAgent::RemainingDistance() const {
    if (crowdIndex_ >= 0 && (pending_ || failed_)) return std::numeric_limits<float>::infinity();
    if (arrived_) return arrivedRemaining_;
    if (crowdIndex_ < 0 || !hasTarget_ || !system_) return 0;
    if (remainingStamp_ != system_->SimulationStamp()) {
        remainingCache_ = system_->Remaining(this);
        remainingStamp_ = system_->SimulationStamp();
    }
    return remainingCache_;
}

bool NavMeshAgent::RemainingDistanceAtMost(float distance) const {
    // True exactly when RemainingDistance would run a path query. In the other cases its answer
    // costs nothing, and the straight-line test is skipped.
    const bool wouldMeasure = crowdIndex_ >= 0 && !pending_ && !failed_ && !arrived_ && hasTarget_ &&
                              system_ && remainingStamp_ != system_->SimulationStamp();
    // The legs of the path summed in floats may come out a rounding under the straight line; the slack
    // keeps the answer that of RemainingDistance() <= distance.
    if (wouldMeasure && system_->StraightToEnd(this) > distance + 1e-4f * (1 + std::abs(distance)))
        return false;
    return RemainingDistance() <= distance;
}

Vec3 NavMeshAgent::Velocity() const {
    if (crowdIndex_ < 0 || !system_) return Vec3(0);
    return system_->VelocityOf(this);
}

// NavigationSystem

NavigationSystem::NavigationSystem(NavMeshSettings settings) : settings_(settings) {}

// Agents may outlive the system. Cutting the links keeps their destructors from calling it; no
// agent is taken out singly because the whole crowd goes with state_.
NavigationSystem::~NavigationSystem() {
    for (NavMeshAgent* a : agents_) {
        a->system_ = nullptr;
        a->crowdIndex_ = -1;
    }
}

// A mesh in use stays, since its State holds its own share of the bytes.
void NavigationSystem::ClearMemoryCache() {
    MemoryCache& m = Memory();
    std::lock_guard lock(m.Lock);
    m.Entries.clear();
}

// Joins all walkable meshes into one world-space list. Inactive or dying objects and those without
// mesh data are left out.
NavGeometry NavigationSystem::CollectWalkable(const Engine& engine) {
    NavGeometry g;
    for (auto& o : engine.Objects()) {
        if (o->IsDestroying() || !o->ActiveInHierarchy() || !o->GetComponent<NavWalkable>()) continue;
        auto* renderer = o->GetComponent<MeshRenderer>();
        if (!renderer || !renderer->MeshData) continue;
        const Mesh& mesh = *renderer->MeshData;
        const Mat4 world = o->LocalToWorld();
        // A mirroring transform turns floors' fronts downward; swapping two corners turns them back.
        const bool mirrored = glm::determinant(glm::mat3(world)) < 0;
        // Taken before this mesh's vertices are added, it shifts the mesh's indices into the
        // common list: after 100 vertices, triangle 0, 1, 2 becomes 100, 101, 102.
        const auto base = static_cast<std::uint32_t>(g.Positions.size());
        for (const Vec3& p : mesh.Positions)
            g.Positions.push_back(Vec3(world * Vec4(p, 1)));
        // A mesh without indices has its vertices read in threes.
        const std::size_t n = mesh.Indices.empty() ? mesh.Positions.size() : mesh.Indices.size();
        for (std::size_t i = 0; i + 2 < n; i += 3) {
            std::uint32_t t[3];
            for (int k = 0; k < 3; ++k)
                t[k] = mesh.Indices.empty() ? static_cast<std::uint32_t>(i + k) : mesh.Indices[i + k];
            // Only the triangle is dropped. Its mesh's vertices stay, so the bases of later meshes
            // still fit.
            if (t[0] >= mesh.Positions.size() || t[1] >= mesh.Positions.size() ||
                t[2] >= mesh.Positions.size())
                continue;
            if (mirrored) std::swap(t[1], t[2]);
            g.Indices.insert(g.Indices.end(), {base + t[0], base + t[1], base + t[2]});
        }
    }
    return g;
}

// Registering does not yet put an agent into the crowd; that happens in its first Simulate or
// SetDestination.
bool NavigationSystem::Build(Engine& engine, int crowdCapacity) {
    // Agents made before the system was added have not met it yet.
    for (auto& o : engine.Objects())
        for (NavMeshAgent* a : o->GetComponents<NavMeshAgent>())
            if (!a->system_ && a->HasCreated() && !a->IsDestroying()) Register(a);
    return Build(CollectWalkable(engine), crowdCapacity);
}

// Tries the cheapest source first. Capacity is not part of the key, because the mesh does not
// depend on it: asking for another size can reuse the cached bytes and still gets a new crowd.
bool NavigationSystem::Build(const NavGeometry& geometry, int crowdCapacity) {
    if (crowdCapacity < 1 || crowdCapacity > MaxCapacity) {
        const int kept = std::clamp(crowdCapacity, 1, MaxCapacity);
        Log::Warning("NavigationSystem", "a crowd of " + std::to_string(crowdCapacity) +
                                             " agents was asked for; it holds " + std::to_string(kept) +
                                             " (from 1 to " + std::to_string(MaxCapacity) + ")");
        crowdCapacity = kept;
    }
    // Set before any Adopt, which sizes the crowd by it.
    capacity_ = crowdCapacity;
    const std::uint64_t key = nav_detail::NavMeshKey(geometry, settings_);
    if (MeshBytes data = FromMemory(key)) return Adopt(std::move(data), NavMeshSource::MemoryCache);
    if (!cacheFolder_.empty())
        if (MeshBytes data = nav_detail::ReadCacheFile(cacheFolder_, key)) {
            // Passes a share and keeps one, so that the bytes go to the memory cache after Detour
            // has accepted them.
            if (Adopt(data, NavMeshSource::DiskCache)) {
                ToMemory(key, std::move(data));
                return true;
            }
            Log::Warning("NavigationSystem", "Navigation cache " +
                                                 nav_detail::CacheFile(cacheFolder_, key).string() +
                                                 " holds no usable mesh; building anew");
        }
    auto built =
        std::make_shared<const std::vector<std::uint8_t>>(nav_detail::BuildNavMeshData(geometry, settings_));
    if (built->empty()) {
        Log::Warning("NavigationSystem", "Navigation mesh: no walkable ground in the level");
        // Drops the old mesh and crowd too, so that nobody goes on walking on the ground of the
        // previous level.
        Adopt(nullptr, NavMeshSource::None);
        return false;
    }
    // Bytes that Detour refuses reach neither cache.
    if (!Adopt(built, NavMeshSource::Built)) return false;
    ToMemory(key, built);
    // The result is not needed: a failed write is logged there and costs a new build in the next
    // run.
    if (!cacheFolder_.empty()) nav_detail::WriteCacheFile(cacheFolder_, key, *built);
    return true;
}

// Lets go of the old mesh before trying the new one, so after a failure there is no mesh at all.
bool NavigationSystem::Adopt(MeshBytes data, NavMeshSource source) {
    // The old crowd goes with the old mesh: its agents rejoin the new one where they stand.
    for (NavMeshAgent* a : agents_) {
        // Set directly rather than through Leave, since the crowd these indices point into is
        // about to be freed.
        a->crowdIndex_ = -1;
        a->hasTarget_ = a->pending_ = a->failed_ = a->arrived_ = false;
        a->arrivedRemaining_ = 0;
    }
    state_.reset();
    source_ = NavMeshSource::None;
    if (!data || data->empty()) return false;

    // Filled while still local and moved to state_ at the very end. Thus a non-null state_ means
    // that mesh, query and crowd are all ready, and the other methods need no further checks.
    auto s = std::make_unique<State>();
    s->Data = std::move(data);
    s->Mesh = dtAllocNavMesh();
    // Detour writes links into the tile's bytes and, with DT_TILE_FREE_DATA, frees them with
    // dtFree. Both rule out giving it the shared cache bytes.
    auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<int>(s->Data->size()), DT_ALLOC_PERM));
    if (!s->Mesh || !copy) {
        dtFree(copy);
        return false;
    }
    std::memcpy(copy, s->Data->data(), s->Data->size());
    if (dtStatusFailed(s->Mesh->init(copy, static_cast<int>(s->Data->size()), DT_TILE_FREE_DATA))) {
        // The mesh takes ownership only when init succeeds; until then the copy has to be freed
        // here.
        dtFree(copy);
        return false;
    }
    s->Query = dtAllocNavMeshQuery();
    // 2048 is the most nodes one path search may use.
    if (!s->Query || dtStatusFailed(s->Query->init(s->Mesh, 2048))) return false;
    s->Crowd = dtAllocCrowd();
    // The second argument is the largest agent radius the crowd is laid out for, here twice the
    // radius the mesh was built with.
    if (!s->Crowd || !s->Crowd->init(capacity_, settings_.AgentRadius * 2, s->Mesh)) return false;
    // The same flags as the crowd's filter 0 below, which Join selects; if they differed, Nearest
    // could pick points the crowd will not walk to.
    s->Filter.setIncludeFlags(WalkFlag);
    s->Filter.setExcludeFlags(0);
    s->Crowd->getEditableFilter(0)->setIncludeFlags(WalkFlag);
    s->Crowd->getEditableFilter(0)->setExcludeFlags(0);
    // Avoidance settings from coarse to fine; agents use the second.
    dtObstacleAvoidanceParams avoid;
    // Starts from the crowd's defaults, so the fields not set below keep their values.
    std::memcpy(&avoid, s->Crowd->getObstacleAvoidanceParams(0), sizeof avoid);
    // Columns are divisions, rings and depth of the velocity sampling; more of each costs more
    // time per agent. Join picks row 1: 5, 2, 2.
    const unsigned char levels[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < 4; ++i) {
        avoid.velBias = 0.5f;
        avoid.adaptiveDivs = levels[i][0];
        avoid.adaptiveRings = levels[i][1];
        avoid.adaptiveDepth = levels[i][2];
        s->Crowd->setObstacleAvoidanceParams(i, &avoid);
    }
    state_ = std::move(s);
    source_ = source;
    return true;
}

bool NavigationSystem::HasMesh() const {
    return state_ != nullptr;
}

std::span<const std::uint8_t> NavigationSystem::MeshData() const {
    // The span holds no share of the bytes, so count on it only until the next Build.
    if (!state_) return {};
    return {state_->Data->data(), state_->Data->size()};
}

int NavigationSystem::PolygonCount() const {
    if (!state_) return 0;
    const dtNavMesh* mesh = state_->Mesh;
    int count = 0;
    // A tile slot may be empty, which shows as a missing header.
    for (int i = 0; i < mesh->getMaxTiles(); ++i)
        if (const dtMeshTile* t = mesh->getTile(i); t && t->header) count += t->header->polyCount;
    return count;
}

std::optional<Vec3> NavigationSystem::NearestPoint(Vec3 point, float horizontal, float vertical) const {
    if (!state_) return std::nullopt;
    float out[3];
    if (!state_->Nearest(point, horizontal, vertical, out)) return std::nullopt;
    return Vec3(out[0], out[1], out[2]);
}

int NavigationSystem::ActiveAgentCount() const {
    int n = 0;
    for (const NavMeshAgent* a : agents_)
        n += a->crowdIndex_ >= 0;
    return n;
}

// Calling it again for the same agent does nothing, so the list has each agent once.
void NavigationSystem::Register(NavMeshAgent* agent) {
    if (agent->system_ == this) return;
    agent->system_ = this;
    agents_.push_back(agent);
}

// The crowd place goes first, while the agent is still linked. Clearing system_ keeps the agent's
// destructor from doing this a second time.
void NavigationSystem::Unregister(NavMeshAgent* agent) {
    if (agent->crowdIndex_ >= 0) Leave(agent);
    agents_.erase(std::remove(agents_.begin(), agents_.end(), agent), agents_.end());
    agent->system_ = nullptr;
}

// Returns whether the agent is in the crowd afterwards, so calling it for a member is harmless.
// Otherwise it finds the mesh point, takes a crowd place there and moves the object onto it. It
// does not touch the destination fields, on which Teleport relies.
bool NavigationSystem::Join(NavMeshAgent* agent) {
    if (!state_ || agent->crowdIndex_ >= 0) return agent->crowdIndex_ >= 0;
    GameObject* o = agent->Object();
    float at[3];
    // Too far from the mesh is no error: the agent stays out, and Simulate tries again at each
    // step.
    if (!state_->Nearest(o->Position(), PlaceHorizontal, PlaceVertical, at)) return false;
    dtCrowdAgentParams p{};
    p.radius = agent->Radius;
    p.height = agent->Height;
    p.maxAcceleration = agent->Acceleration;
    p.maxSpeed = agent->Speed;
    // Both ranges grow with the radius: 0.3 gives 3.6 units for seeing neighbours and 9 for
    // shortening the path. ApplyParameters must use the same factors.
    p.collisionQueryRange = agent->Radius * 12;
    p.pathOptimizationRange = agent->Radius * 30;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 1;
    p.separationWeight = 2;
    p.queryFilterType = 0;
    const int index = state_->Crowd->addAgent(at, &p);
    if (index < 0) {
        // Simulate tries to join at each step, so without this flag a full crowd would fill the
        // log.
        if (agent->toldCrowdFull_) return false;
        agent->toldCrowdFull_ = true;
        Log::Warning("NavigationSystem", "the crowd is full (" + std::to_string(capacity_) +
                                             " agents, as the level asked); " + o->Path() +
                                             " is refused and stands still until one leaves");
        return false;
    }
    agent->crowdIndex_ = index;
    // What the crowd now knows; ApplyParameters does nothing until a property differs from it.
    agent->appliedSpeed_ = agent->Speed;
    agent->appliedAcceleration_ = agent->Acceleration;
    agent->appliedRadius_ = agent->Radius;
    agent->appliedHeight_ = agent->Height;
    o->SetPosition(Vec3(at[0], at[1], at[2]));
    // Read back from the object instead of taken from `at`, so that rounding in the transform does
    // not look like a move by hand in the next step.
    agent->lastWritten_ = Standing(*o);
    return true;
}

// The crowd may give the freed index to another agent, so it must not be kept. The destination is
// dropped as well.
void NavigationSystem::Leave(NavMeshAgent* agent) {
    if (state_ && agent->crowdIndex_ >= 0) state_->Crowd->removeAgent(agent->crowdIndex_);
    agent->crowdIndex_ = -1;
    agent->hasTarget_ = agent->pending_ = agent->failed_ = agent->arrived_ = false;
    agent->arrivedRemaining_ = 0;
}

// Takes the agent out and lets it join again where its object stands. Leave is not used, since it
// would drop the destination that has to survive.
void NavigationSystem::Teleport(NavMeshAgent* agent) {
    const bool wasWalking = agent->hasTarget_;
    state_->Crowd->removeAgent(agent->crowdIndex_);
    // Without this Join would see a member and return at once, with an index already given up.
    agent->crowdIndex_ = -1;
    agent->arrived_ = false;
    agent->arrivedRemaining_ = 0;
    // The new spot is off the mesh: the agent is outside the crowd now, and its destination goes
    // too.
    if (!Join(agent)) {
        agent->hasTarget_ = agent->pending_ = agent->failed_ = false;
        return;
    }
    if (wasWalking) {
        // The old corridor led from somewhere else: plan again from here.
        agent->pending_ = true;
        agent->failed_ = false;
        RequestMove(agent);
    }
}

// Only places the request. The plan comes during a later crowd update, and Simulate clears
// pending_ when it sees the outcome; a refused request drops the target at once.
bool NavigationSystem::RequestMove(NavMeshAgent* agent) {
    const float target[3] = {agent->destination_.x, agent->destination_.y, agent->destination_.z};
    if (state_->Crowd->requestMoveTarget(agent->crowdIndex_, static_cast<dtPolyRef>(agent->targetPoly_),
                                         target))
        return true;
    agent->hasTarget_ = agent->pending_ = false;
    return false;
}

// Stops the agent for good, in one of two ways. Without `snap` it stands where it is and keeps
// `remaining`: with a stopping distance of 1 it may halt 0.9 short. With `snap` it is first drawn
// along the corridor onto the target and 0 remains.
void NavigationSystem::Arrive(NavMeshAgent* agent, float remaining, bool snap) {
    dtCrowd* crowd = state_->Crowd;
    dtCrowdAgent* ag = crowd->getEditableAgent(agent->crowdIndex_);
    if (snap) {
        float target[3];
        dtVcopy(target, ag->corridor.getTarget());
        ag->corridor.movePosition(target, state_->Query, &state_->Filter);
        // Taken from the corridor, which holds the position actually reached. Simulate writes npos
        // to the object after this call, so the snap shows in the same step.
        dtVcopy(ag->npos, ag->corridor.getPos());
        remaining = 0;
    }
    crowd->resetMoveTarget(agent->crowdIndex_);
    // Standing means exactly still: the crowd would otherwise ease the velocity down over frames.
    dtVset(ag->vel, 0, 0, 0);
    dtVset(ag->nvel, 0, 0, 0);
    dtVset(ag->dvel, 0, 0, 0);
    agent->hasTarget_ = agent->pending_ = agent->failed_ = false;
    agent->arrived_ = true;
    agent->arrivedRemaining_ = remaining;
}

void NavigationSystem::ApplyParameters(NavMeshAgent* agent) {
    if (agent->appliedSpeed_ == agent->Speed && agent->appliedAcceleration_ == agent->Acceleration &&
        agent->appliedRadius_ == agent->Radius && agent->appliedHeight_ == agent->Height)
        return;
    // Starts from the current parameters to keep the update flags, avoidance type and separation
    // weight that Join set.
    dtCrowdAgentParams p = state_->Crowd->getAgent(agent->crowdIndex_)->params;
    p.maxSpeed = agent->Speed;
    p.maxAcceleration = agent->Acceleration;
    p.radius = agent->Radius;
    p.height = agent->Height;
    p.collisionQueryRange = agent->Radius * 12;
    p.pathOptimizationRange = agent->Radius * 30;
    state_->Crowd->updateAgentParameters(agent->crowdIndex_, &p);
    agent->appliedSpeed_ = agent->Speed;
    agent->appliedAcceleration_ = agent->Acceleration;
    agent->appliedRadius_ = agent->Radius;
    agent->appliedHeight_ = agent->Height;
}

// Adds up the legs from the agent over the path's corners to the corridor's end. From (0,0,0)
// around a corner at (3,0,0) to (3,0,4) that is 3 + 4 = 7, where StraightToEnd gives 5. Without a
// corridor or any points the straight line has to do.
float NavigationSystem::Remaining(const NavMeshAgent* agent) const {
    if (!state_ || agent->crowdIndex_ < 0) return 0;
    const dtCrowdAgent* ag = state_->Crowd->getAgent(agent->crowdIndex_);
    const dtPathCorridor& corridor = ag->corridor;
    const float* pos = ag->npos;
    const float* end = corridor.getTarget();
    if (corridor.getPathCount() == 0) return Distance(pos, end);
    // Counted after the early return, so that only real path queries show in PathMeasureCount.
    ++pathMeasures_;
    int count = 0;
    float* pts = state_->Straight;
    state_->Query->findStraightPath(pos, end, corridor.getPath(), corridor.getPathCount(), pts, nullptr,
                                    nullptr, &count, MaxStraightPoints);
    if (count == 0) return Distance(pos, end);
    // The first point is normally the agent's own position, so this leg adds about nothing.
    float sum = Distance(pos, pts);
    for (int i = 1; i < count; ++i)
        sum += Distance(pts + (i - 1) * 3, pts + i * 3);
    // Zero when the points reach the end; when the buffer is full, this is the straight rest
    // beyond the last point.
    return sum + Distance(pts + (count - 1) * 3, end);
}

float NavigationSystem::StraightToEnd(const NavMeshAgent* agent) const {
    if (!state_ || agent->crowdIndex_ < 0) return 0;
    const dtCrowdAgent* ag = state_->Crowd->getAgent(agent->crowdIndex_);
    return Distance(ag->npos, ag->corridor.getTarget());
}

Vec3 NavigationSystem::VelocityOf(const NavMeshAgent* agent) const {
    if (!state_ || agent->crowdIndex_ < 0) return Vec3(0);
    const float* v = state_->Crowd->getAgent(agent->crowdIndex_)->vel;
    return Vec3(v[0], v[1], v[2]);
}

// Turns the object toward its horizontal velocity by a limited step. At 360 degrees a second and a
// frame of 1/60 second the step is 6: facing 0 and wanting 90, it ends at 6.
void NavigationSystem::Face(NavMeshAgent* agent, Vec3 velocity, float dt) {
    // Slower than 0.001 units a second the direction is mostly noise, so the facing stays.
    if (velocity.x * velocity.x + velocity.z * velocity.z < 1e-6f) return;
    GameObject* o = agent->Object();
    const Quat facing = Facing(*o);
    // Still the turn this system wrote last (nobody turned the object since): its yaw is known.
    const bool ours = agent->faced_ && facing == agent->facedRotation_;
    float current = agent->facedYaw_;
    // Someone else turned the object, or it was never faced: its yaw has to be worked out from
    // where it really looks.
    if (!ours) {
        const Vec3 forward = facing * Math::Forward();
        current = std::atan2(forward.x, forward.z) * Math::Rad2Deg;
    }
    const float wanted = std::atan2(velocity.x, velocity.z) * Math::Rad2Deg;
    // A negative speed would give std::clamp a lower bound above the upper one, which is
    // undefined; it counts as 0.
    const float turn = std::max(0.0f, agent->AngularSpeed) * dt;
    const float delta = std::clamp(Math::DeltaAngle(current, wanted), -turn, turn);
    // When the rotation is not ours, it is written even without a turn: that removes any tilt and
    // records the facing for the next step.
    if (ours && delta == 0) return; // already facing that way, as written
    const float yaw = Math::DeltaAngle(0, current + delta);
    // A turn about Y alone: what FromEuler(0, yaw, 0) makes, without its two other turns.
    o->SetRotation(glm::angleAxis(yaw * Math::Deg2Rad, Vec3(0, 1, 0)));
    agent->faced_ = true;
    // Read back as the object reports it, because the next step compares for exact equality.
    agent->facedRotation_ = Facing(*o);
    agent->facedYaw_ = yaw;
}

void NavigationSystem::Simulate(Engine& engine) {
    // Comes before any return, so remaining distances cached in the last step are measured anew
    // even if nothing moves.
    ++stamp_;
    if (!state_) return;
    const float dt = engine.Time().DeltaTime;

    for (std::size_t i = 0; i < agents_.size(); ++i) {
        NavMeshAgent* a = agents_[i];
        GameObject* o = a->Object();
        if (o->IsDestroying() || a->IsDestroying()) continue;
        // Disabling has no hook of its own here; the agent leaves the crowd at the next step that
        // finds it disabled or inactive.
        if (!a->IsActiveAndEnabled()) {
            if (a->crowdIndex_ >= 0) Leave(a);
            continue;
        }
        if (a->crowdIndex_ < 0) {
            // Join has just set the parameters and the last position, so the checks below have
            // nothing to find. The agent already takes part in this step's update.
            Join(a);
            continue;
        }
        const Vec3 d = Standing(*o) - a->lastWritten_;
        // The limit is a squared length: 0.001 units. A shift of 0.0005 gives 0.00000025 and is
        // ignored.
        if (glm::dot(d, d) > MovedEpsilonSquared) Teleport(a);
        // Teleport may have failed to rejoin, so the index is checked again.
        if (a->crowdIndex_ >= 0) ApplyParameters(a);
    }

    if (dt <= 0) return; // time stands still: so do the agents, and no plan advances
    state_->Crowd->update(dt, nullptr);

    for (NavMeshAgent* a : agents_) {
        if (a->crowdIndex_ < 0) continue;
        GameObject* o = a->Object();
        if (o->IsDestroying() || a->IsDestroying()) continue;
        const dtCrowdAgent* ag = state_->Crowd->getAgent(a->crowdIndex_);
        // Settled before the arrival test, because until the plan is valid the corridor may still
        // lead to an older target. Other target states leave the agent pending.
        if (a->pending_) {
            if (ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
                a->pending_ = false;
            } else if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED) {
                a->pending_ = false;
                a->failed_ = true;
            }
        }
        if (a->hasTarget_ && !a->pending_ && !a->failed_) {
            // The path is never shorter than the straight line, so the full measure is only needed near
            // the end.
            const float stop = std::max(a->StoppingDistance, NavMeshAgent::ArrivalTolerance);
            if (Distance(ag->npos, ag->corridor.getTarget()) <= stop) {
                const float remaining = Remaining(a);
                // The agent's own stopping distance is tested first, so an agent meant to halt
                // early is not pulled onto the target. With a stopping distance of 0 and 0.04
                // left, the branch below snaps it the rest of the way.
                if (remaining <= a->StoppingDistance) {
                    Arrive(a, remaining, false);
                } else if (remaining <= NavMeshAgent::ArrivalTolerance) {
                    Arrive(a, remaining, true);
                } else {
                    // Measured where the agent now stands, for the rest of this step and the next
                    // behaviours' checks.
                    a->remainingCache_ = remaining;
                    a->remainingStamp_ = stamp_;
                }
            }
        }
        // Comes after Arrive so that a snapped position is written at once. Arrive has also zeroed
        // the velocity, so Face then leaves the facing alone.
        o->SetPosition(Vec3(ag->npos[0], ag->npos[1], ag->npos[2]));
        // The reference for the next step: a larger difference from it then counts as a move by
        // hand.
        a->lastWritten_ = Standing(*o);
        Face(a, Vec3(ag->vel[0], ag->vel[1], ag->vel[2]), dt);
    }
}

} // namespace engine
