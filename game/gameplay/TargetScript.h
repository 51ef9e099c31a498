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

// One step of a route, on a marker object whose world position is the step's place. Content (the level
// reader) sets all three from the level's layout.
class TargetActionData : public engine::Behaviour {
public:
    float Time = 0;                            // content: game seconds a Wait step lasts
    Enums::Action Type = Enums::Action::Spawn; // content: what the step does
    bool CanDie = true; // content: the target may be killed while this is its current step
};

class TargetScript : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> Route; // content: markers carrying TargetActionData
    std::int32_t NextActionIndex = 0;                   // state: the index in Route of the next step
    bool InAction = false;                              // state: a step is in progress
    engine::Ref<engine::GameObject> TargetObj;          // state: the body, given by SetTargetObject
    bool IsStarted = false;                             // state: SetTargetObject has run
    engine::Ref<Citizen> CitizenScript;                 // state: the body's Citizen
    engine::Ref<engine::NavMeshAgent> NaviMesh;         // state: the body's agent
    bool IsWalking = false;                             // state: a Walk or Run step is under way
    bool TargetEscaped = false;                         // state: the body reached the end of its route
    engine::Ref<PlayScreenController> PlayScrnCtrl;     // start: tag PlayScreenControllerTag
    std::int32_t MaterialIndex = 0;                     // content: the body's entry in the level palette
    engine::Ref<TargetActionData> actionData;           // state: the step in progress
    // The step that was in progress when the body died, whose CanDie the timing check reads (Escape
    // replaces actionData with the last marker's, which must not excuse a kill at the wrong moment).
    engine::Ref<TargetActionData> StepAtDeath;
    bool TimingReported = false; // state: this target's timing failure has been reported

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
    engine::Ref<engine::GameObject> Target; // found in its update: the first object tagged TargetTag
    void OnUpdate() override;
};

} // namespace game
