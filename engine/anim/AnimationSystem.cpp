/*
 * Gathers the animators and skins of the active objects, then updates them in two passes, because
 * a skin may be listed before the animator that moves its bones.
 */
#include "engine/anim/AnimationSystem.h"

#include "engine/anim/Animator.h"
#include "engine/anim/SkinnedMesh.h"

namespace engine {

void AnimationSystem::Simulate(Engine& engine) {
    // The lists hold raw pointers meant for this step alone, so they are gathered afresh from the
    // scene.
    animators_.clear();
    skins_.clear();
    for (const auto& object : engine.Objects()) {
        if (object->IsDestroying() || !object->ActiveInHierarchy()) continue;
        for (const auto& component : object->Components()) {
            if (component->IsDestroying()) continue;
            if (auto* animator = dynamic_cast<Animator*>(component.get())) {
                if (animator->Enabled) animators_.push_back(animator);
            } else if (auto* skin = dynamic_cast<SkinnedMeshRenderer*>(component.get())) {
                skins_.push_back(skin);
            }
        }
    }
    const float dt = engine.Time().DeltaTime;
    for (Animator* animator : animators_)
        animator->Update(dt);
    for (SkinnedMeshRenderer* skin : skins_)
        skin->UpdatePalette();
}

} // namespace engine
