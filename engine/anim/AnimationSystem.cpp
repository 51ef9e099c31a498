#include "engine/anim/AnimationSystem.h"

#include "engine/anim/Animator.h"
#include "engine/anim/SkinnedMesh.h"

#include <algorithm>

namespace engine {

namespace {

// Creation order: the object's, then the component's on it.
bool CreatedBefore(const Component* a, const Component* b) {
    const std::uint64_t oa = a->Object()->Sequence(), ob = b->Object()->Sequence();
    return oa != ob ? oa < ob : a->Sequence() < b->Sequence();
}

// Components are usually attached in creation order, so the place is almost always the end.
template <class T>
void InsertInOrder(std::vector<T*>& list, T* item) {
    if (std::find(list.begin(), list.end(), item) != list.end()) return;
    list.insert(std::upper_bound(list.begin(), list.end(), item, CreatedBefore), item);
}

template <class T>
void Erase(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

bool Runs(const Component& c) {
    const GameObject* o = c.Object();
    return !c.IsDestroying() && !o->IsDestroying() && o->ActiveInHierarchy();
}

} // namespace

AnimationSystem::~AnimationSystem() {
    for (Animator* a : animators_)
        a->system_ = nullptr;
    for (SkinnedMeshRenderer* s : skins_)
        s->system_ = nullptr;
}

void AnimationSystem::Register(Animator* animator) {
    animator->system_ = this;
    InsertInOrder(animators_, animator);
}

void AnimationSystem::Register(SkinnedMeshRenderer* skin) {
    skin->system_ = this;
    InsertInOrder(skins_, skin);
}

void AnimationSystem::Unregister(Animator* animator) {
    Erase(animators_, animator);
    animator->system_ = nullptr;
}

void AnimationSystem::Unregister(SkinnedMeshRenderer* skin) {
    Erase(skins_, skin);
    skin->system_ = nullptr;
}

void AnimationSystem::Adopt(Engine& engine) {
    adopted_ = true;
    for (const auto& object : engine.Objects())
        for (const auto& component : object->Components()) {
            if (auto* animator = dynamic_cast<Animator*>(component.get())) {
                if (!animator->system_) Register(animator);
            } else if (auto* skin = dynamic_cast<SkinnedMeshRenderer*>(component.get())) {
                if (!skin->system_) Register(skin);
            }
        }
}

void AnimationSystem::Simulate(Engine& engine) {
    if (!adopted_) Adopt(engine);
    const float dt = engine.Time().DeltaTime;
    // Indexed, not iterated: an animator's update may attach components (a new body), which registers
    // them and may grow the list; those run from the next step.
    for (std::size_t i = 0, n = animators_.size(); i < n && i < animators_.size(); ++i) {
        Animator* animator = animators_[i];
        if (animator->Enabled && Runs(*animator)) animator->Update(dt);
    }
    // Skins on one object follow the same bones as a rule (a body's clothes and flesh): those after
    // the first take the bones' transforms from it.
    const SkinnedMeshRenderer* first = nullptr;
    for (std::size_t i = 0, n = skins_.size(); i < n && i < skins_.size(); ++i) {
        SkinnedMeshRenderer* skin = skins_[i];
        if (!Runs(*skin)) continue;
        if (first && first->Object() == skin->Object()) {
            skin->UpdatePalette(*first);
        } else {
            skin->UpdatePalette();
            first = skin;
        }
    }
}

} // namespace engine
