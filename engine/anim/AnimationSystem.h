// Poses every body once a step: engine.AddSystem<AnimationSystem>() (after the navigation system, so
// animators see where the agents moved their bodies).
#pragma once

#include "engine/core/Engine.h"

#include <vector>

namespace engine {

class Animator;
class SkinnedMeshRenderer;

class AnimationSystem : public EngineSystem {
public:
    // Step 6, on the scaled frame time: first every active, enabled Animator poses its bones, then every
    // active SkinnedMeshRenderer (drawn or not: a body's exact collider may bake a hidden one) refreshes
    // its palette. Both in this one system and in this order, so a palette always follows the pose of
    // the same step and what is drawn (and baked) in this frame is this step's pose.
    void Simulate(Engine& engine) override;

private:
    // Reused every step, so the steady state allocates nothing.
    std::vector<Animator*> animators_;
    std::vector<SkinnedMeshRenderer*> skins_;
};

} // namespace engine
