/*
 * Builds and checks the active mission's level at creation, then peoples it at start. OnCreate
 * runs through the rules in order and the first broken one ends it through `refuse`, which undoes
 * what was built and leaves for the mission screen; only past the last rule are the rig placed and
 * the entry fee settled. OnStart relies on those checks when it gives each target its own material
 * and leaves the rest to the civilians. Meanwhile the eye's visibility is worked out on the side,
 * and OnUpdate polls for it and hands it to the cameras once.
 */
#include "game/gameplay/GameController.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/nav/Navigation.h"
#include "engine/render/Render.h"
#include "engine/render/Visibility.h"
#include "game/campaign/LevelsManager.h"
#include "game/economy/EnergyManager.h"
#include "game/flow/SceneNames.h"
#include "game/flow/Tags.h"
#include "game/gameplay/Citizen.h"
#include "game/gameplay/TargetScript.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace game {

using namespace engine;

namespace {

// How far a marker may stand from the navigation mesh and still count as on it.
constexpr float MarkerReachHorizontal = 0.5f;
constexpr float MarkerReachVertical = 0.5f;

std::string Describe(Vec3 p) {
    // snprintf cuts the text to the buffer, so very large coordinates shorten the message and do
    // not overrun it.
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", p.x, p.y, p.z);
    return buf;
}

// Every "TargetData" of the level with its script; the first one without a script is named in `missing`.
std::vector<TargetScript*> TargetScripts(std::string* missing) {
    std::vector<TargetScript*> out;
    for (GameObject* o : FindObjectsWithTag(TargetDataTag)) {
        auto* script = o->GetComponent<TargetScript>();
        if (!script) {
            if (missing && missing->empty()) *missing = o->Path();
            continue;
        }
        out.push_back(script);
    }
    return out;
}

} // namespace

// City 2, group 1 and mission 3 give "Levels/2/1/3". OnCreate takes an empty result to mean that
// no mission is active.
std::string GameController::LevelPath(const LevelsManager& levels) {
    const City* city = levels.ActiveCity();
    const MissionGroup* group = levels.ActiveMissionGroup();
    const Mission* mission = levels.ActiveMission();
    if (!city || !group || !mission) return {};
    return "Levels/" + std::to_string(city->Id) + "/" + std::to_string(group->Id) + "/" +
           std::to_string(mission->Id);
}

void GameController::OnCreate() {
    Engine& engine = Object()->GetEngine();
    GameObject* level = nullptr;
    std::string path = "(no level)";

    // A level that cannot be played goes back to the mission screen instead of a scene that breaks later.
    GameObject* services = FindWithTag(ServicesTag);
    LevelsManager* levels = services ? services->GetComponent<LevelsManager>() : nullptr;
    EnergyManager* energy = services ? services->GetComponent<EnergyManager>() : nullptr;
    // Captures by reference, so the message carries the path known by then and `level` is
    // destroyed only if it was already made. It returns nothing, which lets each check leave
    // OnCreate with `return refuse(...)`. Every call must stay ahead of SettleEntryFee, since a
    // refusal gives the fee back.
    auto refuse = [&](const std::string& rule) {
        Log::Error("GameController", path + ": " + rule + "; the level is refused");
        refused_ = true;
        // The mission did not start: what its entry cost comes back, and the mission screen says why.
        if (energy) energy->RefundEntryFee();
        if (levels) levels->MissionRefused = true;
        if (level) engine.Destroy(level);
        // The checks after the spawn search can still fail, so the references into the destroyed
        // level are dropped here.
        SpawnPoints.clear();
        InitialSpawnPoints.clear();
        PlayerPos.Reset();
        engine.LoadScene(SceneNames::MissionScreen);
    };

    if (!levels) return refuse("no campaign manager on the services object");
    path = LevelPath(*levels);
    if (path.empty()) {
        path = "(no level)";
        return refuse("no mission is active");
    }
    if (!engine.HasTemplate(path)) return refuse("no level template is registered at this path");
    level = engine.Instantiate(path);
    if (!level) return refuse("the level template built nothing");
    // Must come before the palette checks below, which have to judge the materials that OnStart
    // will hand out.
    if (auto* palette = level->GetComponent<LevelPalette>()) Materials = palette->Materials;

    // The tag searches find the level's markers only once the level has been instantiated.
    for (GameObject* o : FindObjectsWithTag(SpawnTag))
        SpawnPoints.emplace_back(o);
    if (SpawnPoints.empty()) return refuse("no object tagged \"Spawn\"");
    const std::vector<GameObject*> playerPos = FindObjectsWithTag(PlayerPosTag);
    if (playerPos.size() != 1)
        return refuse(std::to_string(playerPos.size()) +
                      " objects tagged \"PlayerPos\" (exactly one needed)");
    const std::vector<GameObject*> startPos = FindObjectsWithTag(StartposTag);
    if (startPos.size() != 1)
        return refuse(std::to_string(startPos.size()) + " objects tagged \"Startpos\" (exactly one needed)");

    // The palette: targets take their own material and at least one is left for the civilians.
    std::string missingScript;
    const std::vector<TargetScript*> targets = TargetScripts(&missingScript);
    if (!missingScript.empty())
        return refuse("the \"TargetData\" object " + missingScript + " has no TargetScript");
    for (size_t i = 0; i < Materials.size(); ++i)
        if (!Materials[i]) return refuse("palette entry " + std::to_string(i) + " is empty");
    // One mark for each palette entry. In a palette of 4, targets with indices 0 and 2 pass, while
    // another target with 2 is refused: OnStart empties an entry after giving it out, so the
    // second body would get no material.
    std::vector<bool> taken(Materials.size(), false);
    for (const TargetScript* t : targets) {
        const std::int32_t index = t->MaterialIndex;
        if (index < 0 || static_cast<size_t>(index) >= Materials.size())
            return refuse("target " + t->Object()->Path() + " has MaterialIndex " + std::to_string(index) +
                          " outside the palette of " + std::to_string(Materials.size()));
        if (taken[static_cast<size_t>(index)])
            return refuse("two targets share MaterialIndex " + std::to_string(index));
        taken[static_cast<size_t>(index)] = true;
    }
    // As the indices are distinct by now, one material more than there are targets is enough to
    // leave a civilian colour: 3 targets need at least 4 materials.
    if (Materials.size() <= targets.size())
        return refuse("the palette holds " + std::to_string(Materials.size()) + " materials for " +
                      std::to_string(targets.size()) + " targets (one must be left for civilians)");
    for (const TargetScript* t : targets) {
        if (t->Route.empty()) return refuse("target " + t->Object()->Path() + " has an empty route");
        for (size_t i = 0; i < t->Route.size(); ++i) {
            // Later steps count on this check: the mesh test below dereferences each route marker
            // without asking again.
            const GameObject* marker = t->Route[i].Get();
            if (!marker || !marker->GetComponent<TargetActionData>())
                return refuse("step " + std::to_string(i) + " of target " + t->Object()->Path() +
                              " has no marker with a TargetActionData");
        }
    }

    auto* nav = engine.GetSystem<NavigationSystem>();
    if (!nav) return refuse("the engine has no navigation system");
    // The crowd holds the level's walkers: its targets, its first civilians and those spawned while
    // earlier ones are still on their way.
    const int walkers = static_cast<int>(targets.size() + FindObjectsWithTag(InitialSpawnTag).size());
    // The mesh is built from the level that now stands, and the marker checks below query it, so
    // this has to sit between the two. With 3 targets and 5 first civilians the crowd gets 8 + 64
    // = 72 places.
    if (!nav->Build(engine, walkers + CrowdMargin))
        return refuse("nothing walkable to build the navigation mesh from");
    // The distance is measured again after the search, which makes the horizontal reach a circle:
    // a nearest point 0.4 away in both x and z is about 0.57 off and fails, though each axis alone
    // is within 0.5.
    auto offMesh = [&](const GameObject& marker) {
        const Vec3 p = marker.Position();
        const std::optional<Vec3> q = nav->NearestPoint(p, MarkerReachHorizontal, MarkerReachVertical);
        if (!q) return true;
        const float flat = std::hypot(q->x - p.x, q->z - p.z);
        return flat > MarkerReachHorizontal || std::fabs(q->y - p.y) > MarkerReachVertical;
    };
    auto markerRule = [&](const std::string& what, const GameObject& marker) {
        return what + " " + marker.Path() + " at " + Describe(marker.Position()) +
               " is off the navigation mesh";
    };
    for (auto& s : SpawnPoints)
        if (offMesh(*s)) return refuse(markerRule("the \"Spawn\" marker", *s));
    for (GameObject* s : FindObjectsWithTag(InitialSpawnTag))
        if (offMesh(*s)) return refuse(markerRule("the \"InitialS\" marker", *s));
    // The count check above guarantees that element 0 exists.
    if (offMesh(*startPos[0])) return refuse(markerRule("the \"Startpos\" marker", *startPos[0]));
    for (const TargetScript* t : targets)
        for (size_t i = 0; i < t->Route.size(); ++i)
            if (offMesh(*t->Route[i]))
                return refuse(markerRule("step " + std::to_string(i) + " of target " + t->Object()->Path(),
                                         *t->Route[i]));

    Player = FindWithTag(PlayerTag);
    PlayerPos = playerPos[0];
    // A scene without a rig is not refused; the level then simply stands without one. The rig is
    // moved before the eye's position is read below, so a camera carried by it is measured at its
    // final place.
    if (Player) {
        Player->SetPosition(PlayerPos->Position());
        Player->SetRotation(PlayerPos->Rotation());
    }
    // The player's eye stays where the level puts it for the whole mission (the view only turns and
    // zooms), so what the street hides from it is worked out once, beside the first frames: until then
    // the cameras draw everything they look at.
    if (GameObject* eye = FindWithTag(MainCameraTag))
        eyeWork_ = std::make_unique<EyeVisibilityWork>(engine, eye->Position());
    // Filled only after the last rule, from the same markers whose place on the mesh was just
    // checked.
    for (GameObject* s : FindObjectsWithTag(InitialSpawnTag))
        InitialSpawnPoints.emplace_back(s);
    // The level stands: the entry fee is spent for good.
    if (energy) energy->SettleEntryFee();
}

// Constructor and destructor are defined here because the header only declares EyeVisibilityWork,
// and the unique_ptr needs the complete type to delete it.
GameController::GameController() = default;
GameController::~GameController() = default;

void GameController::OnUpdate() {
    // Empty after a refusal, without a main camera, and once the result has been given out.
    if (!eyeWork_) return;
    // Poll yields null while the work still runs, so the cameras stay untouched until a result
    // exists.
    if (auto visibility = eyeWork_->Poll()) GiveEyeVisibility(std::move(visibility));
}

void GameController::WaitForEyeVisibility() {
    // Wait has returned its result before GiveEyeVisibility drops the work object. A second call
    // finds no work and does nothing.
    if (eyeWork_) GiveEyeVisibility(eyeWork_->Wait());
}

void GameController::GiveEyeVisibility(std::shared_ptr<const EyeVisibility> visibility) {
    // Ends the polling in OnUpdate, so the result is handed out once.
    eyeWork_.reset();
    Log::Info("GameController", std::to_string(visibility->Hidden.size()) + " of " +
                                    std::to_string(visibility->Candidates) +
                                    " static meshes are hidden from the player's eye");
    // Both cameras share one result, and either may be absent. The pointer is copied in the loop
    // and moved into the member only afterwards; moving it earlier would leave a camera with null.
    for (const char* tag : {MainCameraTag, ZoomCamTag})
        if (GameObject* o = FindWithTag(tag))
            if (auto* camera = o->GetComponent<Camera>()) camera->Visibility = visibility;
    eyeVisibility_ = std::move(visibility);
}

void GameController::OnStart() {
    if (refused_) return;
    Targets.clear();
    for (GameObject* o : FindObjectsWithTag(TargetDataTag))
        Targets.emplace_back(o);
    for (auto& entry : Targets) {
        auto* script = entry->GetComponent<TargetScript>();
        GameObject* body = Instantiate(CitizenTemplate);
        if (!script || !body) continue;
        // Citizen's OnStart reads this tag: set before that runs, it keeps the body from picking a
        // "Spawn" point and walking off like a civilian.
        body->Tag = TargetTag;
        script->SetTargetObject(body);
        const auto index = static_cast<size_t>(script->MaterialIndex);
        if (index < Materials.size()) {
            if (auto* citizen = body->GetComponent<Citizen>()) citizen->SetMaterial(Materials[index]);
            // An emptied entry marks the material as taken. With a palette of 4 and targets on 0
            // and 2, the loop below leaves entries 1 and 3 to the civilians.
            Materials[index] = nullptr;
        }
    }
    CitizenMaterials.clear();
    // The sizes are unsigned, so the comparison keeps the subtraction from wrapping round to a
    // huge reserve.
    CitizenMaterials.reserve(Materials.size() > Targets.size() ? Materials.size() - Targets.size() : 0);
    for (auto& m : Materials)
        if (m) CitizenMaterials.push_back(m);
    for (auto& point : InitialSpawnPoints)
        if (point) CreateCitizen(point->Position());
    // The first timed civilian comes after one full interval; until then the initial ones fill the
    // street.
    InvokeRepeating("Spawn", SpawnInterval, SpawnInterval, &GameController::Spawn);
}

GameObject* GameController::CreateCitizen(Vec3 position) {
    GameObject* body = Instantiate(CitizenTemplate);
    if (!body) return nullptr;
    body->SetPosition(position);
    // With no colours left to choose from, the body keeps the material of its template.
    if (!CitizenMaterials.empty()) {
        // The pick does not use the material up, so several civilians may wear the same one.
        const int pick = Random::Range(0, static_cast<int>(CitizenMaterials.size()));
        if (auto* citizen = body->GetComponent<Citizen>())
            citizen->SetMaterial(CitizenMaterials[static_cast<size_t>(pick)]);
    }
    // Activated last, so the body comes to life with its position and colour already set.
    body->SetActive(true);
    return body;
}

void GameController::Spawn() {
    if (SpawnPoints.empty()) return;
    GameObject* point =
        SpawnPoints[static_cast<size_t>(Random::Range(0, static_cast<int>(SpawnPoints.size())))].Get();
    // A point that no longer exists costs this round its civilian; the timer goes on.
    if (point) CreateCitizen(point->Position());
}

} // namespace game
