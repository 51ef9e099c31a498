/*
 * Keeps the tree of scene objects consistent while it is activated, reparented and moved, and
 * passes a behaviour's delayed calls and routines on to the engine. Transform setters change local
 * values and mark the subtree stale; the next world read recomputes the cached matrices, parents
 * first. World setters convert into the parent's frame and then use the local setters. A changed
 * active flag or parent refreshes the cached activity downwards, and the engine is told only if
 * the object's state in the hierarchy flipped.
 */
#include "engine/core/Object.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/TypeName.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {

void StopOnDeadRef(const std::type_info& type, bool wasSet) {
    // Straight to stderr: the log may be captured, and nothing after this line runs.
    std::fprintf(stderr, "Ref<%s> dereferenced %s: test the reference (if (ref)) before using it\n",
                 DemangledTypeName(type).c_str(),
                 wasSet ? "after its target was destroyed" : "while empty (it was never set, or was reset)");
    // abort() need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

bool Behaviour::IsActiveAndEnabled() const {
    return enabled_ && Object() && Object()->ActiveInHierarchy() && !IsDestroying();
}

void Behaviour::Invoke(std::string_view name, float delay, std::function<void()> op) {
    Object()->GetEngine().AddDelayedCall(this, name, delay, -1.0f, std::move(op));
}
// A negative rate is raised to 0, which keeps it apart from the -1 that Invoke passes for a call
// that does not repeat.
void Behaviour::InvokeRepeating(std::string_view name, float delay, float rate, std::function<void()> op) {
    Object()->GetEngine().AddDelayedCall(this, name, delay, std::max(rate, 0.0f), std::move(op));
}
void Behaviour::CancelInvoke(std::string_view name) {
    Object()->GetEngine().CancelDelayedCalls(this, name, false);
}
void Behaviour::CancelInvoke() {
    Object()->GetEngine().CancelDelayedCalls(this, {}, true);
}
bool Behaviour::IsInvoking(std::string_view name) const {
    return Object()->GetEngine().HasDelayedCall(this, name, false);
}
bool Behaviour::IsInvoking() const {
    return Object()->GetEngine().HasDelayedCall(this, {}, true);
}

RoutineId Behaviour::StartRoutine(Routine routine) {
    if (!routine.Valid()) return 0;
    if (!Object()->ActiveInHierarchy() || IsDestroying()) {
        Log::Warning("Object", "Routine not started: object '" + Object()->Name + "' is inactive");
        return 0;
    }
    return Object()->GetEngine().StartRoutine(this, routine.Release());
}
void Behaviour::StopRoutine(RoutineId id) {
    Object()->GetEngine().StopRoutine(id);
}
void Behaviour::StopAllRoutines() {
    Object()->GetEngine().StopRoutinesOf(this);
}
bool Behaviour::IsRoutineRunning(RoutineId id) const {
    return Object()->GetEngine().IsRoutineRunning(id);
}

GameObject::GameObject(Engine& engine, std::string name, std::uint64_t sequence)
    : Name(std::move(name)), engine_(&engine), sequence_(sequence) {}

GameObject::~GameObject() = default;

// The owner and sequence are set and the component is in the list before OnAttached runs, so the
// hook can already use Object() and find itself there. The raw pointer stays good after the move
// because only ownership changes hands.
void GameObject::Attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    raw->owner_ = this;
    raw->sequence_ = nextComponent_++;
    components_.push_back(std::move(component));
    raw->OnAttached();
    engine_->OnComponentAttached(this, raw);
}

// True means a visit ended the walk, and it is passed up so that no further sibling is visited.
// Without includeInactive, an inactive object cuts off its whole subtree.
bool GameObject::Walk(bool includeInactive, const std::function<bool(const GameObject&)>& visit) const {
    if (!includeInactive && !activeInHierarchy_) return false;
    if (visit(*this)) return true;
    for (GameObject* c : children_)
        if (c->Walk(includeInactive, visit)) return true;
    return false;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    // Taken before the refresh to detect a flip: under an inactive parent, SetActive(true) changes
    // only the object's own flag and the engine hears nothing.
    bool was = activeInHierarchy_;
    RefreshActiveInHierarchy();
    if (!was && activeInHierarchy_) engine_->CreateBehaviours(this);
    if (was && !activeInHierarchy_) engine_->OnBecameInactive(this);
}

// Sets this object before its children, as each child reads its parent's fresh flag.
void GameObject::RefreshActiveInHierarchy() {
    activeInHierarchy_ = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
    for (GameObject* c : children_)
        c->RefreshActiveInHierarchy();
}

GameObject* GameObject::Root() {
    GameObject* o = this;
    while (o->parent_)
        o = o->parent_;
    return o;
}

// Takes the first live child matching each name and does not go back to try a namesake if the rest
// of the path fails. Empty names are skipped, so "/Arm//Hand" equals "Arm/Hand"; a path with no
// names gives null, not this object.
GameObject* GameObject::Find(std::string_view path) const {
    const GameObject* at = this;
    while (!path.empty() && at) {
        size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (name.empty()) continue;
        const GameObject* next = nullptr;
        for (GameObject* c : at->children_)
            if (!c->destroying_ && c->Name == name) {
                next = c;
                break;
            }
        at = next;
    }
    return const_cast<GameObject*>(at == this ? nullptr : at);
}

bool GameObject::IsChildOf(const GameObject* ancestor) const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (o == ancestor) return true;
    return false;
}

void GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // IsChildOf starts at the object itself, so this also refuses making an object its own parent.
    if (parent && parent->IsChildOf(this)) {
        Log::Error("Object", "SetParent: '" + Name + "' cannot become a child of its own descendant");
        return;
    }
    // The world values must be read while the old parent is still linked. Reading them also
    // freshens the cache, so the mark below takes effect and moves the version on.
    const Mat4 world = LocalToWorld();
    const Quat worldRot = Rotation();
    const Vec3 worldScale = LossyScale();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    MarkTransformChanged();
    if (worldPositionStays) {
        SetPosition(Vec3(world[3]));
        SetRotation(worldRot);
        // Each local axis as long in the world as it was: under the new parent one unit of it, turned by
        // the new local rotation, lands on `unit`, and the local scale makes up the rest. That keeps the
        // whole world matrix whenever some local scale can; where none can (the new parent would shear
        // the child), the axes' world lengths are still kept.
        const glm::mat3 parentLinear = parent_ ? glm::mat3(parent_->LocalToWorld()) : glm::mat3(1.0f);
        const glm::mat3 turn = glm::mat3_cast(localRotation_);
        Vec3 scale = worldScale;
        // Needs the local rotation just set above. For example, an axis 3 long in the world, under
        // an unturned parent scaled by 2, gets 3 / 2 = 1.5, negative if it pointed against `unit`.
        // Where the parent flattens the axis to length 0, the world scale is kept instead of
        // dividing by zero.
        for (int a = 0; a < 3; ++a) {
            const Vec3 unit = parentLinear * turn[a];
            const float unitLength = glm::length(unit);
            if (unitLength > 0)
                scale[a] = std::abs(worldScale[a]) / unitLength *
                           (glm::dot(Vec3(world[a]), unit) < 0 ? -1.0f : 1.0f);
        }
        SetLocalScale(scale);
    }
    // Under a parent on its way out, the object goes with it; it is marked now, so it stops updating.
    if (parent_ && parent_->destroying_) engine_->Destroy(this);
    bool was = activeInHierarchy_;
    RefreshActiveInHierarchy();
    if (!was && activeInHierarchy_) engine_->CreateBehaviours(this);
    if (was && !activeInHierarchy_) engine_->OnBecameInactive(this);
}

size_t GameObject::SiblingIndex() const {
    if (!parent_) return 0;
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return static_cast<size_t>(it - parent_->children_.begin());
}

// The index counts places with this object already taken out: moving A in [A, B, C] to 2 leaves
// [B, C], then gives [B, C, A]. Larger indexes are cut to the end; a root is left alone.
void GameObject::SetSiblingIndex(size_t index) {
    if (!parent_) return;
    auto& list = parent_->children_;
    std::erase(list, this);
    index = std::min(index, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), this);
}

std::string GameObject::Path() const {
    std::string path = Name;
    for (const GameObject* o = parent_; o; o = o->parent_)
        path = o->Name + "/" + path;
    return path;
}

void GameObject::MarkSubtreeStale() {
    worldStale_ = true;
    // MarkTransformChanged skips objects already stale, so several moves with no world read
    // between them advance the version once.
    ++transformVersion_;
    for (GameObject* c : children_)
        c->MarkTransformChanged();
}

void GameObject::RefreshWorld() const {
    if (!worldStale_) return;
    // Scale applies first, then rotation, then translation, so an object's own scale does not
    // stretch its local position.
    const Mat4 local = glm::translate(Mat4(1), localPosition_) * glm::mat4_cast(localRotation_) *
                       glm::scale(Mat4(1), localScale_);
    if (parent_) {
        parent_->RefreshWorld();
        world_ = parent_->world_ * local;
        // Composed from rotations alone rather than taken from the matrix, which may hold scale or
        // shear; normalising stops rounding from building up down the chain.
        worldRotation_ = glm::normalize(parent_->worldRotation_ * localRotation_);
    } else {
        world_ = local;
        worldRotation_ = localRotation_;
    }
    worldStale_ = false;
    inverseStale_ = true;
}

Mat4 GameObject::LocalToWorld() const {
    RefreshWorld();
    return world_;
}

Mat4 GameObject::WorldToLocal() const {
    RefreshWorld();
    // Tested only after RefreshWorld, which sets this flag when it rebuilds the matrix. The
    // inverse is thus computed on demand, once per rebuild.
    if (inverseStale_) {
        worldInverse_ = glm::inverse(world_);
        inverseStale_ = false;
    }
    return worldInverse_;
}

Vec3 GameObject::Position() const {
    RefreshWorld();
    return Vec3(world_[3]);
}

Quat GameObject::Rotation() const {
    RefreshWorld();
    return worldRotation_;
}

Vec3 GameObject::LossyScale() const {
    RefreshWorld();
    // Not the product of the local scales: under a turned child of a stretched parent the stretch falls
    // on whichever of the child's axes the turn brought along it.
    const glm::mat3 axes = glm::mat3_cast(worldRotation_);
    Vec3 scale;
    for (int a = 0; a < 3; ++a) {
        const Vec3 column(world_[a]);
        const float length = glm::length(column);
        // With no parent and local scale (-1, 1, 1), the first column is (-1, 0, 0) against a
        // rotation axis of (1, 0, 0), so the result is -1 for x.
        scale[a] = glm::dot(column, axes[a]) < 0 ? -length : length;
    }
    return scale;
}

void GameObject::SetPosition(Vec3 p) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

// Undoes the parent's turn first: under a parent turned 90 degrees about Y, a world turn of 120
// about Y is stored as 30.
void GameObject::SetRotation(Quat q) {
    SetLocalRotation(parent_ ? glm::inverse(parent_->Rotation()) * q : q);
}

// A fourth component of 1 lets the matrix add its translation; the vector versions below pass 0 to
// leave it out.
Vec3 GameObject::TransformPoint(Vec3 p) const {
    return Vec3(LocalToWorld() * Vec4(p, 1));
}
Vec3 GameObject::InverseTransformPoint(Vec3 p) const {
    return Vec3(WorldToLocal() * Vec4(p, 1));
}
Vec3 GameObject::TransformVector(Vec3 v) const {
    return Vec3(LocalToWorld() * Vec4(v, 0));
}
Vec3 GameObject::InverseTransformVector(Vec3 v) const {
    return Vec3(WorldToLocal() * Vec4(v, 0));
}

// Multiplying on the right turns about the object's own axes, on the left about the world's; the
// axis overload follows the same rule.
void GameObject::Rotate(Vec3 degrees, Space relativeTo) {
    Quat r = Math::FromEuler(degrees);
    if (relativeTo == Space::Self)
        SetLocalRotation(localRotation_ * r);
    else
        SetRotation(r * Rotation());
}

void GameObject::Rotate(Vec3 axis, float degrees, Space relativeTo) {
    Quat r = Math::AngleAxis(degrees, axis);
    if (relativeTo == Space::Self)
        SetLocalRotation(localRotation_ * r);
    else
        SetRotation(r * Rotation());
}

// A Self offset is turned but not scaled, so an offset of length 1 moves the object 1 world unit
// even at scale 3.
void GameObject::Translate(Vec3 offset, Space relativeTo) {
    SetPosition(Position() + (relativeTo == Space::Self ? TransformDirection(offset) : offset));
}

// A point at the object's own position gives no direction, and LookRotation then yields identity,
// which resets the world rotation.
void GameObject::LookAt(Vec3 worldPoint, Vec3 up) {
    SetRotation(Math::LookRotation(worldPoint - Position(), up));
}

} // namespace engine
