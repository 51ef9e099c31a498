/*
 * Moves a body through its agent and keeps the animator's flags and the agent's speed in step with
 * it. A living civilian walks until it arrives and is destroyed; a target's body waits for outside
 * calls to SetDestination and the animation methods. Hit takes the rifle's damage off Health and
 * passes to Death, which sets IsDead, after which OnUpdate does the slide alone. Methods that may
 * run before OnStart look up the components they lack.
 */
#include "game/gameplay/Citizen.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "game/armory/WeaponsManager.h"
#include "game/gameplay/PlayScreenController.h"

#include <algorithm>

namespace game {

using namespace engine;

void Citizen::OnStart() {
    if (GameObject* screen = FindWithTag(PlayScreenControllerTag))
        PlayScrnCtrl = screen->GetComponent<PlayScreenController>();
    AnimatorC = Object()->GetComponent<Animator>();
    NavMesh = Object()->GetComponent<NavMeshAgent>();

    // Targets are steered by their script; only civilians choose where to go.
    if (Object()->Tag != CitizenTag) return;
    std::vector<GameObject*> spawns = FindObjectsWithTag(SpawnTag);
    if (spawns.empty()) return;
    // The result is used as an index, so Range must leave its upper bound out.
    GameObject* dest = spawns[static_cast<size_t>(Random::Range(0, static_cast<int>(spawns.size())))];
    Dest = dest;
    SetDestination(dest->Position(), Enums::Action::Walk);
}

void Citizen::OnUpdate() {
    if (IsDead) {
        // Clamping holds the body at the end point once the slide is over. From height 2, half of
        // DeathSlideTime (0.575 s) gives t = 0.5 and height 1.
        const float t =
            std::clamp(static_cast<float>(Time::GameTime() - DeathTime) / DeathSlideTime, 0.0f, 1.0f);
        Object()->SetPosition(DeathStartPos + (DeathEndPos - DeathStartPos) * t);
        return;
    }
    if (Object()->Tag != CitizenTag) return;
    NavMeshAgent* agent = NavMesh.Get();
    // Until the path is worked out, the agent's distance and speed say nothing of the walk, and a
    // civilian that has just set out could pass for one that has arrived.
    if (!agent || agent->PathPending()) return;
    const Vec3 v = agent->Velocity();
    // Being near is not enough: the agent must also have dropped its path or stand still, so a
    // civilian does not vanish in mid-step.
    if (agent->RemainingDistanceAtMost(agent->StoppingDistance) &&
        (!agent->HasPath() || glm::dot(v, v) == 0.0f))
        Destroy(Object());
}

void Citizen::SetDestination(Vec3 dest, Enums::Action action) {
    // A target's script may steer the body in the frame it was activated, before its own start step.
    if (!NavMesh) NavMesh = Object()->GetComponent<NavMeshAgent>();
    if (NavMesh) NavMesh->SetDestination(dest);
    // Other actions change the destination only; speed and animation flags stay as they were.
    if (action == Enums::Action::Run)
        RunForestRun();
    else if (action == Enums::Action::Walk)
        WalkAnim();
}

void Citizen::WalkAnim() {
    if (!NavMesh) NavMesh = Object()->GetComponent<NavMeshAgent>();
    if (!AnimatorC) AnimatorC = Object()->GetComponent<Animator>();
    if (NavMesh) NavMesh->Speed = WalkSpeed;
    if (AnimatorC) {
        AnimatorC->SetBool("Escape", false);
        AnimatorC->SetBool("Walk", true);
    }
}

void Citizen::RunForestRun() {
    if (!NavMesh) NavMesh = Object()->GetComponent<NavMeshAgent>();
    if (!AnimatorC) AnimatorC = Object()->GetComponent<Animator>();
    if (NavMesh) NavMesh->Speed = RunSpeed;
    if (AnimatorC) {
        AnimatorC->SetBool("Escape", true);
        AnimatorC->SetBool("Walk", false);
    }
}

void Citizen::ActivateIdleState() {
    if (!AnimatorC) AnimatorC = Object()->GetComponent<Animator>();
    if (AnimatorC) {
        AnimatorC->SetBool("Walk", false);
        AnimatorC->SetBool("Escape", false);
    }
}

void Citizen::SetMaterial(std::shared_ptr<Material> mat) {
    // The far clothes follow the near clothes' material (the body's own detail switch), so SMR is all.
    if (SMR) SMR->MaterialData = std::move(mat);
}

void Citizen::Hit(bool isBack, bool isHeadshot) {
    const WeaponsManager* weapons = WeaponsManager::Instance.Get();
    const Weapon* weapon = weapons ? weapons->SelectedWeapon : nullptr;
    if (!weapon) {
        Log::Error("Citizen",
                   "Citizen '" + Object()->Name + "' was hit with no rifle selected; the hit does nothing");
        return;
    }
    // With 100 health and a damage of 60, the first hit leaves 40 and the second -20, which kills.
    Health -= weapon->Damage();
    if (Health <= 0) Death(isBack, isHeadshot);
}

void Citizen::Death(bool isBack, bool isHeadshot) {
    if (!PlayScrnCtrl)
        if (GameObject* screen = FindWithTag(PlayScreenControllerTag))
            PlayScrnCtrl = screen->GetComponent<PlayScreenController>();
    // Hit comes here only at 0 health or below, so a headshot the body survives adds no bonus.
    if (isHeadshot && PlayScrnCtrl && PlayScrnCtrl->SucceedPanel)
        if (auto* hud = PlayScrnCtrl->SucceedPanel->GetComponent<SuccessHud>())
            hud->UpdateHeadshot(PlayScreenController::HeadShotBonus);

    const Vec3 p = Object()->Position();
    DeathStartPos = p;
    DeathEndPos = Vec3(p.x, 0, p.z);
    DeathTime = static_cast<float>(Time::GameTime());
    IsDead = true;
    if (!NavMesh) NavMesh = Object()->GetComponent<NavMeshAgent>();
    // The agent must let go of the body, as OnUpdate now sets its position directly.
    if (NavMesh) NavMesh->SetEnabled(false);
    if (!AnimatorC) AnimatorC = Object()->GetComponent<Animator>();
    if (AnimatorC) AnimatorC->SetBool(isBack ? "DeathF" : "DeathB", true);

    if (Object()->Tag == CitizenTag && PlayScrnCtrl)
        PlayScrnCtrl->FailedMission(Enums::GameOverType::CitizenDead);
}

} // namespace game
