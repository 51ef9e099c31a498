// A target's script: its route of step markers (TargetActionData), played step by step by TargetScript
// on the target's body; and TargetCamScript, the picture-in-picture camera that shows the target's face.
#pragma once

#include "engine/core/Engine.h"
#include "engine/nav/Navigation.h"
#include "game/common/Enums.h"
#include "game/flow/Tags.h"
#include "game/gameplay/Citizen.h"

#include <cstdint>
#include <vector>

namespace game {

// One step of a route, on a marker object whose world position is the step's place.
class TargetActionData : public engine::Behaviour {
public:
    float Time = 0; // seconds a Wait step lasts
    Enums::Action Type = Enums::Action::Spawn;
    bool CanDie = true; // the target may be killed while this is its current step
};

class TargetScript : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> Route; // level setting: markers carrying TargetActionData
    std::int32_t NextActionIndex = 0;
    bool InAction = false;
    engine::Ref<engine::GameObject> TargetObj;
    bool IsStarted = false;
    engine::Ref<Citizen> CitizenScript;
    engine::Ref<engine::NavMeshAgent> NaviMesh;
    bool IsWalking = false;
    bool TargetEscaped = false;
    engine::Ref<PlayScreenController> PlayScrnCtrl; // start step
    std::int32_t MaterialIndex = 0;                 // level setting
    engine::Ref<TargetActionData> actionData;
    // The step that was in progress when the body died, whose CanDie the timing check reads (Escape
    // replaces actionData with the last marker's, which must not excuse a kill at the wrong moment).
    engine::Ref<TargetActionData> StepAtDeath;
    bool TimingReported = false;

    // Positions the body at "Startpos", binds it, gives it the active mission's Health.
    void SetTargetObject(engine::GameObject* body);
    void OnStart() override;
    void OnUpdate() override;
    void ChangeAction();
    void FinishWaitAction();
    // After every shot: the rest of the route becomes a run to its last marker, and the wait in progress
    // (if any) is called off, so the target leaves the game only at the end of its route.
    void Escape();
    // Keeps the step in progress as StepAtDeath the first time the body is seen dead.
    void NoteDeath();
    // The timing check: a dead body whose step at death forbids dying fails the mission with Timing, once
    // per target. True when this target's death broke its step's rule (reported now or before).
    bool CheckTiming();
};

class TargetCamScript : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> Target;
    void OnUpdate() override;
};

} // namespace game
