// Scene objects, their components and behaviours, and the weak references the game holds to them.
// A scene object carries its own transform (position, rotation and scale relative to its parent).
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Routine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace engine {

class Engine;
class GameObject;

// Shared by an object and every reference to it; cleared when the object is gone.
struct LifeBlock {
    bool Alive = true;
};

// Base of everything a Ref can point at.
class Trackable {
public:
    Trackable() : life_(std::make_shared<LifeBlock>()) {}
    Trackable(const Trackable&) = delete;
    Trackable& operator=(const Trackable&) = delete;
    virtual ~Trackable() { life_->Alive = false; }
    const std::shared_ptr<LifeBlock>& Life() const { return life_; }

private:
    std::shared_ptr<LifeBlock> life_;
};

// Stops the program with a line naming the referenced type and whether the reference was empty or its
// target gone: dereferencing such a Ref is a broken invariant, never a null pointer to run on with.
[[noreturn]] void StopOnDeadRef(const std::type_info& type, bool wasSet);

// Weak reference to a scene object or component: reads as empty once its target is gone (destroyed at
// the end of a frame step, or unloaded with its scene). Comparing with nullptr asks exactly that.
// Get() returns null for an empty or dead reference; * and -> stop the program instead (in every build),
// so test with `if (ref)` first where the target may be gone.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : target_(target) {
        if (target) life_ = target->Life();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}

    T* Get() const { return life_ && life_->Alive ? target_ : nullptr; }
    T* operator->() const { return &**this; }
    T& operator*() const {
        // The same test as Get()'s: a set life block always comes with a target.
        if (!life_ || !life_->Alive) [[unlikely]]
            StopOnDeadRef(typeid(T), life_ != nullptr);
        return *target_;
    }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    bool operator==(const T* other) const { return Get() == other; }
    bool operator==(const Ref& other) const { return Get() == other.Get(); }
    void Reset() {
        target_ = nullptr;
        life_.reset();
    }

private:
    T* target_ = nullptr;
    std::shared_ptr<LifeBlock> life_;
};

// Something attached to a scene object. Plain components (widgets, colliders) hold data; behaviours
// also take part in the frame loop.
class Component : public Trackable {
public:
    ~Component() override = default;
    GameObject* Object() const { return owner_; }
    // Pending destruction (marked by Destroy, gone at the end of the frame step).
    bool IsDestroying() const { return destroying_; }
    // Order of the component on its object; with the object's Sequence, the engine's creation order.
    std::uint64_t Sequence() const { return sequence_; }

protected:
    // Called once, right after the component joins its object (Object() is set; the object may be
    // inactive or in a build): where a component that an engine system drives registers with it.
    virtual void OnAttached() {}

private:
    friend class GameObject;
    friend class Engine;
    GameObject* owner_ = nullptr;
    std::uint64_t sequence_ = 0; // order of the component on its object
    bool destroying_ = false;
};

// Handle of a timed routine started by a behaviour; 0 is no routine.
using RoutineId = std::uint64_t;

// A component with the lifecycle hooks the engine calls:
// - OnCreate once, when its object is first active in the hierarchy (after the whole build of a scene
//   or template, so fields set by the builder are in place);
// - OnStart once, at the start of the next frame step, before its first OnUpdate;
// - OnUpdate every frame step while enabled and active in the hierarchy;
// - OnDestroy when its object (or it) goes away, only if OnCreate ran;
// - OnApplicationPause when the game goes to the background (true) and comes back (false);
// - OnApplicationQuit before every object is destroyed at exit.
class Behaviour : public Component {
public:
    ~Behaviour() override = default;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    // Enabled, and its object active in the hierarchy.
    bool IsActiveAndEnabled() const;

    // Delayed calls of the behaviour's own operation, identified by name. Delays and rates count game
    // time (they freeze while the time scale is 0). Due calls run in step 4 of the frame step, in due
    // order, ties in request order, and only once game time has passed since the request (or the last
    // run): a call with no delay waits while the time scale is 0, and one requested in OnUpdate runs in
    // that step when its frame time is not 0. A repeating call with a rate of 0 or less runs once per
    // frame step in which game time passes.
    void Invoke(std::string_view name, float delay, std::function<void()> op);
    void InvokeRepeating(std::string_view name, float delay, float rate, std::function<void()> op);
    template <class T>
    void Invoke(std::string_view name, float delay, void (T::*op)()) {
        Invoke(name, delay, [self = static_cast<T*>(this), op] { (self->*op)(); });
    }
    template <class T>
    void InvokeRepeating(std::string_view name, float delay, float rate, void (T::*op)()) {
        InvokeRepeating(name, delay, rate, [self = static_cast<T*>(this), op] { (self->*op)(); });
    }
    void CancelInvoke(std::string_view name);
    void CancelInvoke();
    bool IsInvoking(std::string_view name) const;
    bool IsInvoking() const;

    // Starts a timed routine: it runs at once up to its first wait, then resumes in step 5 of later frame
    // steps. Routines end with their behaviour (destroyed) and when its object is deactivated. Refused
    // (returns 0, logs a warning) while the object is inactive. Stopping a routine also stops the child
    // routine it awaits (and so on down).
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();
    bool IsRoutineRunning(RoutineId id) const;

    virtual void OnCreate() {}
    virtual void OnStart() {}
    virtual void OnUpdate() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

    bool HasCreated() const { return created_; }
    bool HasStarted() const { return started_; }

private:
    friend class Engine;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool inUpdateList_ = false;
};

enum class Space { Self, World };

// A node of the scene: name, tag, physics layer, active flag, transform, children and components.
// Created through Engine::CreateObject or a template; destroyed with Destroy.
class GameObject : public Trackable {
public:
    ~GameObject() override;

    std::string Name;
    std::string Tag = "Untagged";
    int Layer = 0;

    Engine& GetEngine() const { return *engine_; }
    std::uint64_t Sequence() const { return sequence_; }

    // Activation: ActiveSelf is the object's own flag; ActiveInHierarchy also needs every ancestor active.
    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    bool IsPersistent() const { return persistent_; }
    bool IsDestroying() const { return destroying_; }

    // Components, in the order they were added. Asking an object you hold, components marked for
    // destruction are still returned until they are gone at the end of the frame step (unlike the finds,
    // Find and Engine's Find*, which skip whatever is marked).
    template <class T, class... A>
    T* AddComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // Depth first, this object first; inactive objects only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        Walk(includeInactive, [&](const GameObject& o) {
            found = o.GetComponent<T>();
            return found != nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        Walk(includeInactive, [&](const GameObject& o) {
            for (T* t : o.GetComponents<T>())
                out.push_back(t);
            return false;
        });
        return out;
    }
    // This object and its ancestors, nearest first.
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* o = this; o; o = o->parent_)
            if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    // Hierarchy.
    GameObject* Parent() const { return parent_; }
    GameObject* Root();
    const std::vector<GameObject*>& Children() const { return children_; }
    size_t ChildCount() const { return children_.size(); }
    GameObject* Child(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
    // Direct child by name, or a path of names separated by '/'; inactive children count, children marked
    // for destruction do not (the rule of every find, see Engine). Null if none.
    GameObject* Find(std::string_view path) const;
    // Reparents; with worldPositionStays the world position, rotation and scale are kept.
    void SetParent(GameObject* parent, bool worldPositionStays = true);
    bool IsChildOf(const GameObject* ancestor) const;
    // Position in the parent's children list.
    size_t SiblingIndex() const;
    void SetSiblingIndex(size_t index);
    // Object path from its root, names joined by '/'.
    std::string Path() const;

    // Transform, relative to the parent.
    Vec3 LocalPosition() const { return localPosition_; }
    Quat LocalRotation() const { return localRotation_; }
    Vec3 LocalScale() const { return localScale_; }
    void SetLocalPosition(Vec3 p) {
        localPosition_ = p;
        MarkTransformChanged();
    }
    void SetLocalRotation(Quat q) {
        localRotation_ = glm::normalize(q);
        MarkTransformChanged();
    }
    void SetLocalScale(Vec3 s) {
        localScale_ = s;
        MarkTransformChanged();
    }
    Vec3 LocalEulerAngles() const { return Math::ToEuler(localRotation_); }
    void SetLocalEulerAngles(Vec3 degrees) { SetLocalRotation(Math::FromEuler(degrees)); }

    // Transform in the world. Cached: a read recomputes only what changed since the last one (this
    // object's or an ancestor's local transform, or its parent), so reading every bone of a deep rig
    // every frame costs one matrix product per bone, not one per bone and ancestor.
    Vec3 Position() const;
    // The local rotations composed up the chain (a parent's scale does not turn its children).
    Quat Rotation() const;
    // How long one unit of each local axis is in the world (the lengths of the world matrix's columns),
    // negative where the axis points against the one Rotation gives it. Exact whenever the world matrix
    // is a rotation times a scale; a turned child of a non-uniformly scaled parent is sheared in general,
    // and no three numbers tell its scale then.
    Vec3 LossyScale() const;
    void SetPosition(Vec3 p);
    void SetRotation(Quat q);
    Vec3 EulerAngles() const { return Math::ToEuler(Rotation()); }
    void SetEulerAngles(Vec3 degrees) { SetRotation(Math::FromEuler(degrees)); }
    Mat4 LocalToWorld() const;
    Mat4 WorldToLocal() const;
    // Moves on whenever the world transform changes after it was last read (its own local transform's,
    // an ancestor's or its parent's change): a reader that kept what it read, and the number then, knows
    // it is still right while the number stays. Reading it costs no recomputation.
    std::uint32_t TransformVersion() const { return transformVersion_; }

    Vec3 Forward() const { return Rotation() * Math::Forward(); }
    Vec3 Up() const { return Rotation() * Math::Up(); }
    Vec3 Right() const { return Rotation() * Math::Right(); }

    // Between this object's frame and the world: points take position, rotation and scale; directions
    // only rotation; vectors rotation and scale.
    Vec3 TransformPoint(Vec3 p) const;
    Vec3 InverseTransformPoint(Vec3 p) const;
    Vec3 TransformDirection(Vec3 d) const { return Rotation() * d; }
    Vec3 InverseTransformDirection(Vec3 d) const { return glm::inverse(Rotation()) * d; }
    Vec3 TransformVector(Vec3 v) const;
    Vec3 InverseTransformVector(Vec3 v) const;

    // Turns by angles (z, then x, then y) about the object's own axes or the world's.
    void Rotate(Vec3 degrees, Space relativeTo = Space::Self);
    void Rotate(Vec3 axis, float degrees, Space relativeTo = Space::Self);
    void Translate(Vec3 offset, Space relativeTo = Space::Self);
    void LookAt(Vec3 worldPoint, Vec3 up = Math::Up());

private:
    friend class Engine;
    GameObject(Engine& engine, std::string name, std::uint64_t sequence);
    void Attach(std::unique_ptr<Component> component);
    // Pre-order walk; stops early when visit returns true.
    bool Walk(bool includeInactive, const std::function<bool(const GameObject&)>& visit) const;
    void RefreshActiveInHierarchy();
    // The world transform of this object and of everything under it is stale. A stale object's
    // descendants are all stale (so marking stops at one already stale), and a fresh one's ancestors are
    // all fresh.
    void MarkTransformChanged() {
        if (!worldStale_) MarkSubtreeStale();
    }
    void MarkSubtreeStale();
    // Recomputes the cached world transform, ancestors first, if it is stale.
    void RefreshWorld() const;

    Engine* engine_;
    std::uint64_t sequence_;
    std::uint64_t nextComponent_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool persistent_ = false;
    bool destroying_ = false;
    std::uint32_t transformVersion_ = 0; // beside the flags and Layer: one read of memory for a ray's filter
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Vec3 localPosition_{0, 0, 0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};
    // World transform cache.
    mutable Mat4 world_{1};
    mutable Mat4 worldInverse_{1};
    mutable Quat worldRotation_{1, 0, 0, 0};
    mutable bool worldStale_ = true;
    mutable bool inverseStale_ = true;
};

} // namespace engine
