// Every human body of the play scene, civilian or target: its walking and running through its agent, its
// animation flags, its health, the reaction to a hit and the death slide. Civilians (tag "Citizen") walk
// to a random "Spawn" point and vanish there; targets (tag "Target") are steered by their TargetScript.
#pragma once

#include "engine/anim/Animator.h"
#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Engine.h"
#include "engine/geometry/Material.h"
#include "engine/nav/Navigation.h"
#include "game/common/Enums.h"
#include "game/flow/Tags.h"

#include <cstdint>
#include <memory>

namespace game {

class PlayScreenController;

class Citizen : public engine::Behaviour {
public:
    static constexpr float WalkSpeed = 1.5f; // units a second
    static constexpr float RunSpeed = 3.6f;
    static constexpr float DeathSlideTime = 1.15f; // seconds of game time from the death height to 0

    engine::Ref<engine::NavMeshAgent> NavMesh;   // found at start: the agent on this object
    engine::Ref<engine::GameObject> Dest;        // state: a civilian's "Spawn" point, chosen at start
    engine::Ref<engine::SkinnedMeshRenderer> SMR; // content (template): its material is the body's colour
    engine::Ref<engine::Animator> AnimatorC;      // found at start
    bool IsDead = false;                          // state: from the killing hit on
    float DeathTime = 0;                          // state: game seconds when the death began
    engine::Vec3 DeathEndPos{0, 0, 0};            // state: world units, the slide's end on the ground
    engine::Vec3 DeathStartPos{0, 0, 0};          // state: world units, where the body was hit
    engine::Ref<PlayScreenController> PlayScrnCtrl; // found at start (tag PlayScreenControllerTag)
    std::int32_t Health = 100; // hit points; a target's is the mission's, set by its TargetScript at start

    // Start: the play screen, animator and agent; a civilian then picks a "Spawn" point and walks there.
    void OnStart() override;
    // The death slide of a dead body; a living civilian that arrived is destroyed.
    void OnUpdate() override;

    // Sends the agent to `dest`; Run also calls RunForestRun, Walk calls WalkAnim.
    void SetDestination(engine::Vec3 dest, Enums::Action action);
    void WalkAnim();
    void RunForestRun();
    void ActivateIdleState();
    // The body's colour: the material of SMR (and of whatever else draws the clothes).
    void SetMaterial(std::shared_ptr<engine::Material> mat);
    // Struck by the player's bullet: the selected rifle's Damage off Health, Death at 0 or below.
    void Hit(bool isBack, bool isHeadshot);
    void Death(bool isBack, bool isHeadshot);
};

} // namespace game
