#include "game/gameplay/TargetScript.h"

#include "engine/core/Log.h"
#include "game/campaign/LevelsManager.h"
#include "game/gameplay/PlayScreenController.h"

namespace game {

using namespace engine;

void TargetScript::SetTargetObject(GameObject* body) {
    if (!body) return;
    if (GameObject* start = FindWithTag(StartposTag)) body->SetLocalPosition(start->LocalPosition());
    TargetObj = body;
    CitizenScript = body->GetComponent<Citizen>();
    NaviMesh = body->GetComponent<NavMeshAgent>();
    IsStarted = true;
    const LevelsManager* levels = LevelsManager::Instance.Get();
    if (CitizenScript && levels && levels->ActiveMission())
        CitizenScript->Health = levels->ActiveMission()->Health;
}

void TargetScript::OnStart() {
    if (GameObject* screen = FindWithTag(PlayScreenControllerTag))
        PlayScrnCtrl = screen->GetComponent<PlayScreenController>();
}

void TargetScript::NoteDeath() {
    if (StepAtDeath || !CitizenScript || !CitizenScript->IsDead) return;
    StepAtDeath = actionData;
}

bool TargetScript::CheckTiming() {
    NoteDeath();
    if (!CitizenScript || !CitizenScript->IsDead) return false;
    // A body killed before its first step was taken has no step to forbid it.
    if (!StepAtDeath || StepAtDeath->CanDie) return false;
    // The flag limits the report to one, while the result stays true on later calls for the same
    // death.
    if (!TimingReported) {
        TimingReported = true;
        if (PlayScrnCtrl) PlayScrnCtrl->FailedMission(Enums::GameOverType::Timing);
    }
    return true;
}

void TargetScript::OnUpdate() {
    CheckTiming();

    if (!IsStarted || TargetEscaped || !CitizenScript || CitizenScript->IsDead) return;
    if (!InAction) {
        ChangeAction();
        return;
    }
    NavMeshAgent* agent = NaviMesh.Get();
    if (!IsWalking || !agent || agent->PathPending() || !agent->Enabled()) return;
    if (!agent->RemainingDistanceAtMost(agent->StoppingDistance)) return;
    const Vec3 v = agent->Velocity();
    if (!agent->HasPath() || glm::dot(v, v) == 0.0f) InAction = false;
}

void TargetScript::ChangeAction() {
    if (InAction || TargetEscaped) return;
    if (NextActionIndex >= static_cast<std::int32_t>(Route.size())) {
        TargetEscaped = true;
        if (PlayScrnCtrl) PlayScrnCtrl->FailedMission(Enums::GameOverType::Escaped);
        if (TargetObj) Destroy(TargetObj.Get());
        return;
    }
    IsWalking = false;
    GameObject* marker = Route[static_cast<size_t>(NextActionIndex)].Get();
    ++NextActionIndex;
    TargetActionData* data = marker ? marker->GetComponent<TargetActionData>() : nullptr;
    if (!data) {
        // The level check refuses such a route; a script put together elsewhere skips the step.
        Log::Error("TargetScript", "TargetScript '" + Object()->Name + "': step " +
                                       std::to_string(NextActionIndex - 1) +
                                       " has no marker with a TargetActionData; skipped");
        return;
    }
    actionData = data;
    InAction = true;
    switch (data->Type) {
    case Enums::Action::Spawn:
        if (TargetObj) {
            TargetObj->SetPosition(marker->Position());
            TargetObj->SetActive(true);
        }
        InAction = false;
        break;
    case Enums::Action::Walk:
    case Enums::Action::Run:
        if (CitizenScript) CitizenScript->SetDestination(marker->Position(), data->Type);
        IsWalking = true;
        break;
    case Enums::Action::Wait:
        if (CitizenScript) CitizenScript->ActivateIdleState();
        Invoke("FinishWaitAction", data->Time, &TargetScript::FinishWaitAction);
        break;
    case Enums::Action::Speak:
        break;
    }
}

void TargetScript::FinishWaitAction() {
    InAction = false;
}

void TargetScript::Escape() {
    // The shot that called this may have killed the body: its step in progress is what the timing
    // check must read, not the last marker's that replaces it here.
    NoteDeath();
    // A wait in progress belongs to the step that the run replaces: left pending, its end would cut the
    // run short and the target would vanish wherever it then was.
    CancelInvoke("FinishWaitAction");
    InAction = false;
    if (Route.empty()) return;
    NextActionIndex = static_cast<std::int32_t>(Route.size()) - 1;
    GameObject* last = Route.back().Get();
    TargetActionData* data = last ? last->GetComponent<TargetActionData>() : nullptr;
    if (!data) return;
    actionData = data;
    actionData->Type = Enums::Action::Run;
}

void TargetCamScript::OnUpdate() {
    if (!Target) {
        Target = FindWithTag(TargetTag);
        return;
    }
    GameObject* target = Target.Get();
    Object()->SetPosition(target->TransformPoint(Vec3(0, 1, 2.3f)));
    // The camera stands in front of the target, so it takes the target's yaw plus a half turn to
    // look back: 30 becomes 210.
    Vec3 angles = target->EulerAngles();
    angles.y += 180;
    Object()->SetEulerAngles(angles);
}

} // namespace game
