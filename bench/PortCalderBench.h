// Port Calder for the simulation benchmarks, as the play scene has it: the street built from its own
// template, its navigation mesh built from that street (taken from this run's memory after the first),
// and points spread over the mesh for walkers to go to.
#pragma once

#include "content/play/PlayTemplates.h"
#include "content/streets/Streets.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/core/Engine.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/render/Render.h"
#include "game/gameplay/Citizen.h"

#include <cstdint>
#include <cstring>
#include <glm/geometric.hpp>
#include <memory>
#include <random>
#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <vector>

namespace bench_port_calder {

struct Street {
    std::unique_ptr<engine::Engine> Engine;
    engine::CollisionWorld* World = nullptr;
    engine::NavigationSystem* Nav = nullptr;
    engine::AnimationSystem* Anim = nullptr;
    std::vector<engine::Vec3> Points; // on the mesh, in a fixed scatter
    bool Ok = false;
};

// The systems in the application's order; a crowd of `crowdCapacity`, as a level asks for.
inline Street MakeStreet(int crowdCapacity, std::size_t points = 1200) {
    Street s;
    s.Engine = std::make_unique<engine::Engine>();
    s.World = s.Engine->AddSystem<engine::CollisionWorld>();
    s.Nav = s.Engine->AddSystem<engine::NavigationSystem>();
    s.Anim = s.Engine->AddSystem<engine::AnimationSystem>();
    content::RegisterStreets(*s.Engine);
    if (!s.Engine->Instantiate("Streets/0")) return s;
    if (!s.Nav->Build(*s.Engine, crowdCapacity)) return s;
    // The walkable street lies within these bounds (the level files' spawn points sit at their edges).
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(-26, 26), z(-8, 168);
    for (int tries = 0; s.Points.size() < points && tries < 200000; ++tries)
        if (auto p = s.Nav->NearestPoint({x(random), 0.15f, z(random)}, 0.3f, 1.0f)) s.Points.push_back(*p);
    s.Ok = s.Points.size() == points;
    return s;
}

// The street's navigation mesh, as bytes a raw crowd can be made from.
inline std::vector<std::uint8_t> MeshBytes(const Street& s) {
    const auto data = s.Nav->MeshData();
    return {data.begin(), data.end()};
}

// Walks its citizen body from point to point as a target's steps do (a body tagged "Target" is steered
// from outside), one in four at a run, asking about arrival as the game's walkers do.
class Walk : public engine::Behaviour {
public:
    const std::vector<engine::Vec3>* Points = nullptr;
    std::mt19937* Random = nullptr;
    game::Citizen* Body = nullptr;
    bool Runs = false;
    void OnUpdate() override {
        const engine::NavMeshAgent* a = Body->NavMesh.Get();
        if (!a) return;
        const engine::Vec3 v = a->Velocity();
        if (a->PathPending() || !a->RemainingDistanceAtMost(a->StoppingDistance) ||
            (a->HasPath() && glm::dot(v, v) != 0.0f))
            return;
        Body->SetDestination((*Points)[(*Random)() % Points->size()],
                             Runs ? game::Enums::Action::Run : game::Enums::Action::Walk);
    }
};

// The play scene's own citizen bodies (agents, animators, skins, colliders) at the street's first
// `count` points, tagged as targets so that Walk steers them, and a main camera on the shooting position
// (the bodies choose their near or far meshes by it).
inline std::vector<engine::GameObject*> AddWalkingCitizens(Street& street, int count, std::mt19937& random) {
    engine::Engine& e = *street.Engine;
    content::play::RegisterPlayTemplates(e);
    engine::GameObject* cam = e.CreateObject("camera");
    cam->Tag = "MainCamera";
    cam->AddComponent<engine::Camera>();
    cam->SetPosition(content::streets::port_calder::PlayerPos);
    cam->SetEulerAngles(content::streets::port_calder::PlayerAngles);
    std::vector<engine::GameObject*> bodies;
    for (int i = 0; i < count && static_cast<std::size_t>(i) < street.Points.size(); ++i) {
        engine::GameObject* body = e.Instantiate(content::play::CitizenTemplatePath);
        body->Tag = game::TargetTag;
        body->SetPosition(street.Points[static_cast<std::size_t>(i)]);
        auto* walk = body->AddComponent<Walk>();
        walk->Points = &street.Points;
        walk->Random = &random;
        walk->Body = body->GetComponent<game::Citizen>();
        walk->Runs = i % 4 == 0;
        body->SetActive(true);
        bodies.push_back(body);
    }
    return bodies;
}

// How near its end a walker of the crowd benchmarks stops.
constexpr float StopWithin = 0.5f;

// Detour's crowd alone on the same mesh bytes, set up as the engine sets up its own, walking the same
// walks: walkers that stand are sent to a random point, and one within StopWithin of its end (measured
// along its path, as the engine does) stops dead.
class RawCrowd {
public:
    RawCrowd(const std::vector<std::uint8_t>& bytes, int capacity, float agentRadius) {
        mesh_ = dtAllocNavMesh();
        auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<int>(bytes.size()), DT_ALLOC_PERM));
        std::memcpy(copy, bytes.data(), bytes.size());
        ok_ = dtStatusSucceed(mesh_->init(copy, static_cast<int>(bytes.size()), DT_TILE_FREE_DATA));
        query_ = dtAllocNavMeshQuery();
        ok_ = ok_ && dtStatusSucceed(query_->init(mesh_, 2048));
        crowd_ = dtAllocCrowd();
        ok_ = ok_ && crowd_->init(capacity, agentRadius * 2, mesh_);
        filter_.setIncludeFlags(1);
        filter_.setExcludeFlags(0);
        crowd_->getEditableFilter(0)->setIncludeFlags(1);
        crowd_->getEditableFilter(0)->setExcludeFlags(0);
        dtObstacleAvoidanceParams avoid;
        std::memcpy(&avoid, crowd_->getObstacleAvoidanceParams(0), sizeof avoid);
        const unsigned char levels[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int i = 0; i < 4; ++i) {
            avoid.velBias = 0.5f;
            avoid.adaptiveDivs = levels[i][0];
            avoid.adaptiveRings = levels[i][1];
            avoid.adaptiveDepth = levels[i][2];
            crowd_->setObstacleAvoidanceParams(i, &avoid);
        }
    }
    ~RawCrowd() {
        dtFreeCrowd(crowd_);
        dtFreeNavMeshQuery(query_);
        dtFreeNavMesh(mesh_);
    }
    RawCrowd(const RawCrowd&) = delete;
    RawCrowd& operator=(const RawCrowd&) = delete;
    bool Ok() const { return ok_; }

    bool Add(engine::Vec3 at, float speed) {
        dtCrowdAgentParams p{};
        p.radius = 0.3f;
        p.height = 1.8f;
        p.maxAcceleration = 8;
        p.maxSpeed = speed;
        p.collisionQueryRange = p.radius * 12;
        p.pathOptimizationRange = p.radius * 30;
        p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                        DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
        p.obstacleAvoidanceType = 1;
        p.separationWeight = 2;
        float nearest[3];
        if (!Nearest(at, 1, 2, nearest)) return false;
        if (crowd_->addAgent(nearest, &p) < 0) return false;
        walkers_.push_back({});
        return true;
    }

    // One frame: the walkers that stand are sent on (as the behaviours do), the crowd moves, and those
    // within their stopping distance of their end stop (as the engine's agents do).
    void Step(float dt, const std::vector<engine::Vec3>& points, std::mt19937& random) {
        for (std::size_t i = 0; i < walkers_.size(); ++i) {
            Walker& w = walkers_[i];
            const bool standing = !w.Sent || w.Arrived;
            if (!standing) continue;
            float target[3];
            const dtPolyRef ref = Nearest(points[random() % points.size()], 2, 3, target);
            if (!ref || !crowd_->requestMoveTarget(static_cast<int>(i), ref, target)) continue;
            w.Sent = true;
            w.Arrived = false;
        }
        crowd_->update(dt, nullptr);
        for (std::size_t i = 0; i < walkers_.size(); ++i) {
            Walker& w = walkers_[i];
            dtCrowdAgent* ag = crowd_->getEditableAgent(static_cast<int>(i));
            if (!w.Sent || w.Arrived || ag->targetState != DT_CROWDAGENT_TARGET_VALID) continue;
            const float* end = ag->corridor.getTarget();
            if (dtVdist(ag->npos, end) > StopWithin) continue;
            if (Remaining(*ag) > StopWithin) continue;
            crowd_->resetMoveTarget(static_cast<int>(i));
            dtVset(ag->vel, 0, 0, 0);
            dtVset(ag->nvel, 0, 0, 0);
            dtVset(ag->dvel, 0, 0, 0);
            w.Arrived = true;
        }
    }
    // Where walker i stands now.
    const float* Position(int i) const { return crowd_->getAgent(i)->npos; }
    int Walking() const {
        int n = 0;
        for (const Walker& w : walkers_)
            n += w.Sent && !w.Arrived;
        return n;
    }

private:
    struct Walker {
        bool Sent = false, Arrived = false;
    };
    dtPolyRef Nearest(engine::Vec3 p, float horizontal, float vertical, float* out) const {
        const float ext[3] = {horizontal, vertical, horizontal};
        dtPolyRef ref = 0;
        if (dtStatusFailed(query_->findNearestPoly(&p.x, ext, &filter_, &ref, out))) return 0;
        return ref;
    }
    float Remaining(const dtCrowdAgent& ag) {
        const dtPathCorridor& corridor = ag.corridor;
        const float* end = corridor.getTarget();
        int count = 0;
        query_->findStraightPath(ag.npos, end, corridor.getPath(), corridor.getPathCount(), straight_,
                                 nullptr, nullptr, &count, 64);
        if (count == 0) return dtVdist(ag.npos, end);
        float sum = dtVdist(ag.npos, straight_);
        for (int i = 1; i < count; ++i)
            sum += dtVdist(straight_ + (i - 1) * 3, straight_ + i * 3);
        return sum + dtVdist(straight_ + (count - 1) * 3, end);
    }

    dtNavMesh* mesh_ = nullptr;
    dtNavMeshQuery* query_ = nullptr;
    dtCrowd* crowd_ = nullptr;
    dtQueryFilter filter_;
    bool ok_ = false;
    std::vector<Walker> walkers_;
    float straight_[64 * 3];
};

} // namespace bench_port_calder
