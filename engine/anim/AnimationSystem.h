// Poses every body once a step: engine.AddSystem<AnimationSystem>() (after the navigation system, so
// animators see where the agents moved their bodies). Animators and skinned mesh renderers register
// with it when they are attached to their objects and leave it when they are freed, so a step walks
// only them, never every component of the scene.
#pragma once

#include "engine/core/Engine.h"

#include <vector>

namespace engine {

class Animator;
class SkinnedMeshRenderer;

class AnimationSystem : public EngineSystem {
public:
    AnimationSystem() = default;
    ~AnimationSystem() override;
    AnimationSystem(const AnimationSystem&) = delete;
    AnimationSystem& operator=(const AnimationSystem&) = delete;

    // Step 6, on the scaled frame time: first every active, enabled Animator poses its bones, then every
    // active SkinnedMeshRenderer, enabled or not (drawn or not: a body's exact collider may bake a hidden
    // one) refreshes its palette, each list in creation order (objects, then components on an object). Both
    // in this one system and in this order, so a palette always follows the pose of the same step and
    // what is drawn (and baked) in this frame is this step's pose. One marked for destruction is skipped.
    void Simulate(Engine& engine) override;

    // What is registered now, in the order Simulate takes them (whether or not they would run).
    const std::vector<Animator*>& Animators() const { return animators_; }
    const std::vector<SkinnedMeshRenderer*>& Skins() const { return skins_; }

private:
    friend class Animator;
    friend class SkinnedMeshRenderer;

    void Register(Animator* animator);
    void Register(SkinnedMeshRenderer* skin);
    void Unregister(Animator* animator);
    void Unregister(SkinnedMeshRenderer* skin);
    // Registers what was attached before this system was added (once, at the first step).
    void Adopt(Engine& engine);

    std::vector<Animator*> animators_;
    std::vector<SkinnedMeshRenderer*> skins_;
    bool adopted_ = false;
};

} // namespace engine
