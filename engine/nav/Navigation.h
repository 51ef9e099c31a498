// Walking people: a navigation mesh built from a level's walkable geometry, and agents that walk on it
// as one crowd (paths, steering, avoidance), driving their objects' position and facing.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace engine {

// Marks an object whose MeshRenderer's triangles are ground people may walk on. The navigation mesh is
// built from every active object carrying both, under each object's world transform.
class NavWalkable : public Component {};

// How the navigation mesh is built: the walker it is built for and the grid it samples the level on.
// Lengths in world units, the slope in degrees.
struct NavMeshSettings {
    float CellSize = 0.2f;   // horizontal sampling; finer follows edges better and builds slower
    float CellHeight = 0.1f; // vertical sampling
    float AgentRadius = 0.3f;
    float AgentHeight = 1.8f;
    float AgentMaxClimb = 0.4f; // a kerb or a stair step
    float AgentMaxSlope = 45;
    float MaxEdgeLength = 12;       // long edges are split so paths bend near where they must
    float MaxEdgeError = 1.3f;      // in cells: how far a polygon's outline may stray from the walkable area
    int MinRegionArea = 8;          // cells on a side: smaller islands are dropped
    int MergeRegionArea = 20;       // cells on a side: smaller regions are merged into their neighbours
    float DetailSampleDistance = 6; // in cells: height detail; 0 keeps the polygons flat
    float DetailSampleMaxError = 1; // in cell heights
};

// World-space triangles: three indices into Positions each, the front of a floor seen from above.
struct NavGeometry {
    std::vector<Vec3> Positions;
    std::vector<std::uint32_t> Indices;
};

// Where the current navigation mesh came from.
enum class NavMeshSource { None, Built, MemoryCache, DiskCache };

class NavigationSystem;

// A person walking on the navigation mesh, as one agent of the navigation system's crowd. It moves its
// object (position and yaw) in the simulation step of the frame, on the scaled frame time.
//
// How the properties map onto the crowd:
// - SetDestination: the nearest mesh point becomes the crowd agent's move target; the crowd plans the
//   path in its next update (at once when it is short, otherwise over a few frames from its queue).
// - Speed and Acceleration: the crowd agent's maximum speed and maximum acceleration.
// - AngularSpeed: ours, not the crowd's: the object turns toward the agent's velocity by at most this
//   many degrees a second.
// - StoppingDistance: ours: once the remaining distance is within it (or within ArrivalTolerance of the
//   destination), the crowd agent's move target is reset and its velocity set to exactly zero, so the
//   agent stands; from then on HasPath is false and RemainingDistance holds what was left at that moment
//   until the next destination (being jostled by passers-by does not undo an arrival).
// - Joining the crowd (at its first simulation step, or its first SetDestination) puts the object on
//   the mesh point nearest it, within a unit sideways and two up or down; farther away it waits, still.
// - Enabled (the behaviour's own flag) and the object's activity: a disabled or inactive agent is taken
//   out of the crowd and its destination dropped; enabled again, it rejoins where its object stands.
// - PathPending: a move target requested and not yet planned (the crowd's requesting and queue states).
// - HasPath: the crowd has a planned corridor toward the move target.
// - RemainingDistance: the length of the straightened path through the corridor from the agent to the
//   end of the corridor (the destination, or the nearest reachable point to it).
// - Velocity: the crowd agent's actual velocity.
// - Moving the object by hand (SetPosition, or a parent moving) puts the crowd agent where the object
//   now is, in the next simulation step, keeping its destination; Warp does the same at once. An agent
//   that had arrived stands where it is put, with no destination.
class NavMeshAgent : public Behaviour {
public:
    NavMeshAgent() = default;
    ~NavMeshAgent() override;

    float Speed = 3.5f;         // units per second
    float Acceleration = 8;     // units per second squared
    float AngularSpeed = 360;   // degrees per second
    float StoppingDistance = 0; // units
    float Radius = 0.3f;        // for avoidance between agents
    float Height = 1.8f;

    // Within this of the destination the agent counts as there, whatever its stopping distance: the
    // crowd slows down toward a target and would otherwise only approach it.
    static constexpr float ArrivalTolerance = 0.05f;

    // Asks for a path to the mesh point nearest `destination`. False (and nothing changes) when there is
    // no navigation mesh, the agent is disabled or inactive, its object is not on the mesh, or no mesh
    // point lies near the destination.
    bool SetDestination(Vec3 destination);
    // Drops the destination and stands still.
    void ResetPath();
    // Puts the agent (and its object) at the mesh point nearest `position`, keeping its destination.
    // False when no mesh point is near.
    bool Warp(Vec3 position);

    bool PathPending() const;
    bool HasPath() const;
    // Along the path; infinity while a path is pending or when none could be planned, 0 for an agent
    // that was never sent anywhere.
    float RemainingDistance() const;
    // Exactly RemainingDistance() <= distance, but the path is only measured when the straight line to
    // its end is within `distance` (a path is never shorter than that line): the arrival check to make
    // every frame, which for an agent still on its way costs a distance, not a path query.
    bool RemainingDistanceAtMost(float distance) const;
    Vec3 Velocity() const;
    // The mesh point the agent is heading for (its last accepted destination).
    Vec3 Destination() const { return destination_; }
    // Whether the agent is in the crowd right now (on the mesh, enabled and active).
    bool IsOnNavMesh() const { return crowdIndex_ >= 0; }

    void OnCreate() override;
    void OnDestroy() override;

private:
    friend class NavigationSystem;
    NavigationSystem* System() const;

    NavigationSystem* system_ = nullptr;
    int crowdIndex_ = -1;
    std::uint64_t targetPoly_ = 0;
    Vec3 destination_{0, 0, 0};
    bool hasTarget_ = false; // a destination is set and not yet reached
    bool pending_ = false;   // requested, the crowd has not planned it yet
    bool failed_ = false;    // the crowd could not plan a path
    bool arrived_ = false;
    float arrivedRemaining_ = 0;
    Vec3 lastWritten_{0, 0, 0};
    // The facing the system last wrote (as the object then read it) and its yaw in degrees.
    bool faced_ = false;
    Quat facedRotation_{1, 0, 0, 0};
    float facedYaw_ = 0;
    bool toldCrowdFull_ = false; // the warning that the crowd is full is given once per agent
    float appliedSpeed_ = -1, appliedAcceleration_ = -1, appliedRadius_ = -1, appliedHeight_ = -1;
    mutable float remainingCache_ = 0;
    mutable std::uint64_t remainingStamp_ = 0;
};

// Owns the navigation mesh, its queries and the crowd of agents (at most CrowdCapacity() at once, as
// the level asks when it builds the mesh). Add it to the engine before the agents, build the mesh when
// a level is created, and its Simulate moves every agent in the simulation step.
class NavigationSystem : public EngineSystem {
public:
    // The crowd a build makes unless it asks for another size; and the most any build may ask for.
    static constexpr int DefaultCapacity = 256;
    static constexpr int MaxCapacity = 4096;

    explicit NavigationSystem(NavMeshSettings settings = {});
    ~NavigationSystem() override;
    NavigationSystem(const NavigationSystem&) = delete;
    NavigationSystem& operator=(const NavigationSystem&) = delete;

    const NavMeshSettings& Settings() const { return settings_; }
    // Where built meshes are kept between runs (e.g. the data folder); empty: memory only.
    void SetCacheFolder(std::filesystem::path folder) { cacheFolder_ = std::move(folder); }

    // Builds the mesh from every active object with NavWalkable and a MeshRenderer, or takes it from the
    // cache (this run's memory, then the cache folder) when the geometry and settings are the same.
    // The crowd on it holds `crowdCapacity` agents at once (the level's walkers and a margin); a
    // capacity below 1 or above MaxCapacity is logged and brought within them. Agents already in the
    // crowd rejoin the new mesh where they stand; those beyond its capacity are refused (logged, they
    // stand still) until others leave. False (and no mesh) when there is nothing walkable.
    bool Build(Engine& engine, int crowdCapacity = DefaultCapacity);
    bool Build(const NavGeometry& geometry, int crowdCapacity = DefaultCapacity);
    // The walkable triangles Build(engine) would use.
    static NavGeometry CollectWalkable(const Engine& engine);
    // Forgets every mesh this run has built (the cache folder stays).
    static void ClearMemoryCache();

    bool HasMesh() const;
    NavMeshSource Source() const { return source_; }
    // The mesh as it is built and cached; equal bytes, equal mesh.
    std::span<const std::uint8_t> MeshData() const;
    int PolygonCount() const;

    // The mesh point nearest `point` within `horizontal` units sideways and `vertical` up or down.
    std::optional<Vec3> NearestPoint(Vec3 point, float horizontal = 2, float vertical = 3) const;

    // Agents in the crowd right now, and the most it holds (that of the last build).
    int ActiveAgentCount() const;
    int CrowdCapacity() const { return capacity_; }
    // Straightened paths measured so far for remaining distances (a path query each): what a frame's
    // arrival checks should not add to while their agents are far from their ends.
    std::uint64_t PathMeasureCount() const { return pathMeasures_; }

    void Simulate(Engine& engine) override;

private:
    friend class NavMeshAgent;
    struct State;

    bool Adopt(std::shared_ptr<const std::vector<std::uint8_t>> data, NavMeshSource source);
    void Register(NavMeshAgent* agent);
    void Unregister(NavMeshAgent* agent);
    bool Join(NavMeshAgent* agent);
    void Leave(NavMeshAgent* agent);
    bool RequestMove(NavMeshAgent* agent);
    void Arrive(NavMeshAgent* agent, float remaining, bool snap);
    void ApplyParameters(NavMeshAgent* agent);
    float Remaining(const NavMeshAgent* agent) const;
    // The straight line from the crowd agent to the end of its corridor: never more than Remaining.
    float StraightToEnd(const NavMeshAgent* agent) const;
    Vec3 VelocityOf(const NavMeshAgent* agent) const;
    void Teleport(NavMeshAgent* agent);
    void Face(NavMeshAgent* agent, Vec3 velocity, float dt);
    std::uint64_t SimulationStamp() const { return stamp_; }

    NavMeshSettings settings_;
    std::filesystem::path cacheFolder_;
    NavMeshSource source_ = NavMeshSource::None;
    std::unique_ptr<State> state_;
    std::vector<NavMeshAgent*> agents_;
    std::uint64_t stamp_ = 1;
    int capacity_ = DefaultCapacity;
    mutable std::uint64_t pathMeasures_ = 0;
};

} // namespace engine
