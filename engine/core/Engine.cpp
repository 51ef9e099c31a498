#include "engine/core/Engine.h"

#include "engine/core/Log.h"
#include "engine/core/MemoryKeyValueStore.h"

#include <algorithm>
#include <cassert>

namespace engine {
namespace {
// One pointer for the whole process, not per thread. Code that switches it saves the old value and
// puts it back, so calls into different engines can nest.
Engine* current = nullptr;

// Every engine alive, oldest first; when the current one goes, the newest that is left takes over.
std::vector<Engine*>& LiveEngines() {
    // A function-local static is built on first use, so an engine constructed during static
    // initialization still finds the list ready.
    static std::vector<Engine*> live;
    return live;
}

// Frame times accumulate in floats, so a wait of exactly n frames can land a hair short of its mark.
constexpr double TimeEpsilon = 1e-6;

// Visits a parent before its children. The child list is walked in place, so f must not add or
// remove children.
template <class F>
void ForEachInTree(GameObject* root, F&& f) {
    f(root);
    for (GameObject* c : root->Children())
        ForEachInTree(c, f);
}
} // namespace

Engine::Engine() {
    LiveEngines().push_back(this);
    current = this;
    updateList_.reserve(1024);
    pendingStart_.reserve(256);
    startBatch_.reserve(256);
    delayed_.reserve(64);
    routines_.reserve(64);
}

Engine::~Engine() {
    Engine* saved = current;
    current = this; // OnDestroy handlers of this engine's objects talk to this engine
    Shutdown();
    FreeReleased();
    auto& live = LiveEngines();
    std::erase(live, this);
    current = saved != this ? saved : live.empty() ? nullptr : live.back();
}

Engine& Engine::Current() {
    assert(current && "no engine is running");
    return *current;
}

bool Engine::HasCurrent() {
    return current != nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Objects and lifecycle

GameObject* Engine::CreateObject(std::string name, GameObject* parent) {
    // Sequence numbers rise and new objects go to the end, so objects_ stays in creation order.
    // The finds, the destruction order and CreatedBefore depend on that.
    objects_.push_back(std::unique_ptr<GameObject>(new GameObject(*this, std::move(name), nextObject_++)));
    GameObject* o = objects_.back().get();
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o);
        o->RefreshActiveInHierarchy();
        // Destroy also raises destroyRequested_, so an object made by an OnDestroy handler under a
        // dying parent gets a further round.
        if (parent->destroying_) Destroy(o); // goes with the parent it was made under
    }
    return o;
}

void Engine::Build(const std::function<void()>& build) {
    ++walkDepth_;
    ++buildDepth_;
    build();
    if (--buildDepth_ == 0) {
        std::vector<Behaviour*> batch;
        batch.swap(awaitingCreate_);
        std::stable_sort(batch.begin(), batch.end(), CreatedBefore);
        for (Behaviour* b : batch)
            RunCreate(b);
    }
    EndWalk();
}

void Engine::EndWalk() {
    if (--walkDepth_ == 0 && quitRequested_) Shutdown();
}

// Orders by object first and uses the component's own sequence as tie-breaker, so the update list
// and the create batches agree on one order.
bool Engine::CreatedBefore(const Behaviour* a, const Behaviour* b) {
    if (a->Object()->Sequence() != b->Object()->Sequence())
        return a->Object()->Sequence() < b->Object()->Sequence();
    return a->sequence_ < b->sequence_;
}

void Engine::OnComponentAttached(GameObject* object, Component* component) {
    // A component added to an object that is already on its way out goes with it.
    if (object->destroying_) {
        component->destroying_ = true;
        destroyRequested_ = true;
    }
    auto* b = dynamic_cast<Behaviour*>(component);
    // A behaviour on an inactive object keeps created_ false, which is how CreateBehaviours
    // recognises it later.
    if (!b || !object->ActiveInHierarchy()) return;
    if (buildDepth_ > 0)
        awaitingCreate_.push_back(b);
    else
        RunCreate(b);
}

void Engine::CreateBehaviours(GameObject* root) {
    std::vector<Behaviour*> found;
    ForEachInTree(root, [&](GameObject* o) {
        if (!o->ActiveInHierarchy()) return;
        for (auto& c : o->components_)
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->created_) found.push_back(b);
    });
    if (buildDepth_ > 0) {
        awaitingCreate_.insert(awaitingCreate_.end(), found.begin(), found.end());
        return;
    }
    std::stable_sort(found.begin(), found.end(), CreatedBefore);
    ++walkDepth_;
    for (Behaviour* b : found)
        RunCreate(b);
    EndWalk();
}

void Engine::RunCreate(Behaviour* b) {
    // Checked again here because an OnCreate earlier in the batch may have destroyed or
    // deactivated this one. A deactivated one stays uncreated and can be picked up later.
    if (b->created_ || b->destroying_ || !b->Object()->ActiveInHierarchy()) return;
    // Set before the call, so that an OnCreate which leads back here does not run twice.
    b->created_ = true;
    b->OnCreate();
    pendingStart_.push_back(b);
}

// Expects the active flags under root to be up to date already, since it stops just those routines
// whose owner now reads as inactive. Delayed calls are left alone.
void Engine::OnBecameInactive(GameObject* root) {
    for (auto& slot : routines_) {
        if (slot.Done || slot.Stopped) continue;
        GameObject* o = slot.Owner->Object();
        if (o->IsChildOf(root) && !o->ActiveInHierarchy()) StopRoutine(slot.Id);
    }
}

// Keeps updateList_ sorted by CreatedBefore. Behaviours usually start in creation order, so the
// append is tried first; a late starter is placed by binary search, for example one of object 5
// between those of objects 4 and 7.
void Engine::InsertIntoUpdateList(Behaviour* b) {
    b->inUpdateList_ = true;
    if (updateList_.empty() || CreatedBefore(updateList_.back(), b)) {
        updateList_.push_back(b);
        return;
    }
    updateList_.insert(std::upper_bound(updateList_.begin(), updateList_.end(), b, CreatedBefore), b);
}

// Marks the whole tree at once and frees nothing. From here on the finds skip it and no start or
// update reaches it, while pointers to it stay valid until ProcessDestruction. Null and already
// marked objects are ignored.
void Engine::Destroy(GameObject* object) {
    if (!object || object->destroying_) return;
    ForEachInTree(object, [](GameObject* o) {
        o->destroying_ = true;
        for (auto& c : o->components_)
            c->destroying_ = true;
    });
    destroyRequested_ = true;
}

// Marks one component; its object and the other components stay.
void Engine::Destroy(Component* component) {
    if (!component || component->destroying_) return;
    component->destroying_ = true;
    destroyRequested_ = true;
}

void Engine::DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    if (object->Parent())
        Log::Warning("Engine", "DontDestroyOnLoad: '" + object->Name + "' is not a root; keeping its root");
    object->Root()->persistent_ = true;
}

std::vector<GameObject*> Engine::FindObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (o->ActiveInHierarchy() && !o->destroying_ && o->Tag == tag) out.push_back(o.get());
    return out;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (o->ActiveInHierarchy() && !o->destroying_ && o->Tag == tag) return o.get();
    return nullptr;
}

std::vector<GameObject*> Engine::RootObjects() const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (!o->Parent()) out.push_back(o.get());
    return out;
}

// Splits at the first slash: "Canvas/Menu/PlayBtn" gives the root name "Canvas" and the rest
// "Menu/PlayBtn". Without a slash the whole path is the root name.
GameObject* Engine::FindByPath(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (auto& o : objects_) {
        if (o->Parent() || o->destroying_ || o->Name != rootName) continue;
        if (rest.empty()) return o.get();
        // Roots may share a name, so a miss under one of them moves on to the next.
        if (GameObject* found = o->Find(rest)) return found;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Destruction

void Engine::ProcessDestruction(bool unloadScene) {
    if (unloadScene)
        destroyRequested_ = true;
    else if (!destroyRequested_)
        return;
    // Marks whatever sits under a marked object (parented there after it was marked); new marks mean
    // another round of OnDestroy.
    auto markTrees = [this, unloadScene] {
        if (unloadScene)
            for (auto& o : objects_)
                if (!o->parent_ && !o->persistent_) Destroy(o.get());
        for (auto& o : objects_)
            if (o->destroying_)
                ForEachInTree(o.get(), [this](GameObject* x) {
                    if (!x->destroying_) destroyRequested_ = true;
                    x->destroying_ = true;
                    for (auto& c : x->components_) {
                        if (!c->destroying_) destroyRequested_ = true;
                        c->destroying_ = true;
                    }
                });
    };
    // OnDestroy handlers may destroy more; those get their OnDestroy in a further round, and nothing is
    // freed before the last round. A bounded number of rounds keeps a destroy loop from hanging.
    bool settled = false;
    for (int round = 0; round < MaxDestroyRounds; ++round) {
        markTrees();
        if (!destroyRequested_) {
            settled = true;
            break;
        }
        destroyRequested_ = false;

        // OnDestroy: trees in creation order of their roots, children before their parent.
        std::vector<GameObject*> roots;
        for (auto& o : objects_)
            if (o->destroying_ && (!o->parent_ || !o->parent_->destroying_)) roots.push_back(o.get());
        std::vector<Behaviour*> calls;
        std::function<void(GameObject*)> post = [&](GameObject* o) {
            for (GameObject* c : o->children_)
                post(c);
            for (auto& c : o->components_)
                if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->created_) calls.push_back(b);
        };
        for (GameObject* r : roots)
            post(r);
        // Components destroyed on their own, on objects that stay.
        for (auto& o : objects_) {
            if (o->destroying_) continue;
            for (auto& c : o->components_)
                if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && c->destroying_ && b->created_)
                    calls.push_back(b);
        }
        for (Behaviour* b : calls) {
            b->created_ = false; // OnDestroy runs once
            b->OnDestroy();
        }
    }
    if (!settled) markTrees();
    // Marked since the last round: freed without their OnDestroy. Say so, naming the first.
    size_t skipped = 0;
    const GameObject* firstSkipped = nullptr;
    if (!settled && destroyRequested_)
        for (auto& o : objects_)
            for (auto& c : o->components_)
                if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && c->destroying_ && b->created_) {
                    if (!firstSkipped) firstSkipped = o.get();
                    ++skipped;
                }
    destroyRequested_ = false;
    if (skipped > 0)
        Log::Error("Engine", "Destroy: OnDestroy handlers still destroyed objects after " +
                                 std::to_string(MaxDestroyRounds) + " rounds; " + std::to_string(skipped) +
                                 " behaviour(s) freed without OnDestroy, the first on '" +
                                 firstSkipped->Path() + "'");

    // Forget everything that points at the dying, then free it.
    std::erase_if(updateList_, [](Behaviour* b) { return b->destroying_; });
    std::erase_if(pendingStart_, [](Behaviour* b) { return b->destroying_; });
    std::erase_if(awaitingCreate_, [](Behaviour* b) { return b->destroying_; });
    for (auto& d : delayed_)
        if (d.Live && d.Owner->destroying_) d.Live = false;
    for (auto& slot : routines_)
        if (!slot.Done && slot.Owner->destroying_) StopRoutine(slot.Id);
    std::erase_if(delayed_, [](const DelayedCall& d) { return !d.Live; });
    std::erase_if(routines_, [](const RoutineSlot& s) { return s.Done; });

    for (auto& o : objects_) {
        if (o->destroying_) {
            if (o->parent_ && !o->parent_->destroying_) std::erase(o->parent_->children_, o.get());
            continue;
        }
        std::erase_if(o->components_, [](const std::unique_ptr<Component>& c) { return c->destroying_; });
    }
    // Free children before parents so no destructor sees a freed parent: deepest first.
    std::vector<std::pair<int, std::unique_ptr<GameObject>>> dying;
    for (auto& o : objects_) {
        if (!o->destroying_) continue;
        int depth = 0;
        for (const GameObject* p = o->parent_; p; p = p->parent_)
            ++depth;
        dying.emplace_back(depth, std::move(o));
    }
    std::erase(objects_, nullptr);
    std::stable_sort(dying.begin(), dying.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& d : dying)
        d.second.reset();
}

// ---------------------------------------------------------------------------------------------------------
// Frame step

bool Engine::Step(double realDeltaSeconds) {
    if (shutDown_) return false;
    Engine* saved = current;
    current = this;
    stepping_ = true;
    ++walkDepth_;
    double real = std::max(0.0, realDeltaSeconds);
    time_.Frame++;
    callEpoch_ = time_.GameTime;
    time_.UnscaledDeltaTime = static_cast<float>(std::min(real, static_cast<double>(MaxDeltaTime)));
    time_.DeltaTime = time_.UnscaledDeltaTime * time_.Scale;
    time_.GameTime += time_.DeltaTime;
    time_.RealTime += real;

    if (input_) input_->BeginFrame();
    for (auto& s : systems_)
        s->AfterInput(*this);
    RunPendingStarts();
    RunUpdates();
    callEpoch_ = time_.GameTime;
    RunDelayedCalls();
    RunRoutines();
    for (auto& s : systems_)
        s->Simulate(*this);
    ProcessDestruction();
    FreeReleased();
    // A quit asked for during the step takes the place of its scene load and its frame: it runs once
    // nothing walks the objects any more, below.
    bool draw = false;
    if (!quitRequested_) {
        const bool built = ProcessSceneLoad();
        for (auto& s : systems_)
            s->BeforeRender(*this);
        // A scene built just now has not started: it shows after its own first step.
        draw = renderer_ && !built;
        if (draw) renderer_->Render(*this);
    }
    stepping_ = false;
    EndWalk();
    current = saved;
    return draw;
}

void Engine::Advance(double seconds, double fixedStep) {
    // Adding 0.5 before the cut rounds to the nearest step. At 1/60 s per step, 0.01 s gives 0.6
    // and runs one step, while 0.005 s gives 0.3 and runs none.
    int frames = static_cast<int>(seconds / fixedStep + 0.5);
    StepFrames(frames, fixedStep);
}

void Engine::StepFrames(int frames, double fixedStep) {
    for (int i = 0; i < frames && !shutDown_; ++i)
        Step(fixedStep);
}

void Engine::RunPendingStarts() {
    if (pendingStart_.empty()) return;
    startBatch_.clear();
    // Behaviours created by an OnStart land in the emptied pendingStart_ and start in the next
    // step. Swapping lets both vectors keep their capacity.
    std::swap(startBatch_, pendingStart_);
    for (Behaviour* b : startBatch_) {
        // Marked for destruction (even in its own OnCreate, or by an OnStart earlier in this batch): it
        // never starts, and it goes at the end of the step.
        if (b->started_ || b->destroying_) continue;
        if (!b->enabled_ || !b->Object()->ActiveInHierarchy()) {
            pendingStart_.push_back(b); // starts when it is first active and enabled
            continue;
        }
        b->started_ = true;
        b->OnStart();
        // Inserted even if its OnStart has just destroyed it; RunUpdates skips it and
        // ProcessDestruction takes it out.
        InsertIntoUpdateList(b);
    }
    startBatch_.clear();
}

void Engine::RunUpdates() {
    // The list only changes in steps 2 and 7, never while this loop runs. A behaviour marked for
    // destruction, even by an OnUpdate earlier in this loop, is skipped.
    for (Behaviour* b : updateList_)
        if (b->enabled_ && !b->destroying_ && b->owner_->activeInHierarchy_) b->OnUpdate();
}

void Engine::SetTimeScale(float scale) {
    gameScale_ = std::max(0.0f, scale);
    time_.Scale = timeHolds_ > 0 ? 0.0f : gameScale_;
}

void Engine::HoldTime() {
    ++timeHolds_;
    time_.Scale = 0;
}

void Engine::ReleaseTime() {
    assert(timeHolds_ > 0 && "ReleaseTime without its HoldTime");
    if (timeHolds_ > 0 && --timeHolds_ == 0) time_.Scale = gameScale_;
}

// ---------------------------------------------------------------------------------------------------------
// Delayed calls

void Engine::AddDelayedCall(Behaviour* owner, std::string_view name, float delay, float rate,
                            std::function<void()> op) {
    if (!owner || owner->destroying_) return;
    // Due counts from the present game time, but Since comes from callEpoch_, which decides
    // whether the call may still run in this step. A negative delay acts as none; a negative rate
    // means the call runs once.
    delayed_.push_back({owner, std::string(name), std::move(op), time_.GameTime + std::max(0.0f, delay), rate,
                        nextCallOrder_++, callEpoch_, true});
}

void Engine::CancelDelayedCalls(const Behaviour* owner, std::string_view name, bool all) {
    // Marks entries without erasing them, because a running operation may cancel calls while
    // RunDelayedCalls is still working through the list.
    for (auto& d : delayed_)
        if (d.Live && d.Owner == owner && (all || d.Name == name)) d.Live = false;
}

bool Engine::HasDelayedCall(const Behaviour* owner, std::string_view name, bool any) const {
    for (auto& d : delayed_)
        if (d.Live && d.Owner == owner && (any || d.Name == name)) return true;
    return false;
}

void Engine::RunDelayedCalls() {
    if (delayed_.empty()) return;
    const double now = time_.GameTime + TimeEpsilon;
    const std::uint64_t firstNew = nextCallOrder_; // calls requested from here on wait for a later frame
    // Picks the earliest due call with a full scan and starts over after running it, since the
    // operation may have cancelled other calls or moved the list.
    for (;;) {
        size_t best = delayed_.size();
        for (size_t i = 0; i < delayed_.size(); ++i) {
            const auto& d = delayed_[i];
            // Game time must have passed since the request (or the last run), so that even a call with no
            // delay waits while the time scale is 0.
            if (!d.Live || d.Order >= firstNew || d.RanInFrame == time_.Frame || d.Due > now ||
                time_.GameTime <= d.Since)
                continue;
            // Two calls due at the same time run in the order they were requested.
            if (best == delayed_.size() || d.Due < delayed_[best].Due ||
                (d.Due == delayed_[best].Due && d.Order < delayed_[best].Order))
                best = i;
        }
        if (best == delayed_.size()) break;
        auto& d = delayed_[best];
        // The operation may add calls (reallocating the list) or cancel this one, so run a moved-out copy.
        std::function<void()> op = std::move(d.Op);
        // Kept because d may dangle once the operation has run; the order number is unique and
        // finds the entry again.
        const std::uint64_t order = d.Order;
        bool repeating = d.Rate >= 0;
        if (repeating) {
            // The next due time builds on the last one, so lateness does not add up: a call due at
            // 2.0 with rate 0.5 that runs at 2.03 is next due at 2.5. A rate of 0 means once per
            // step in which game time passes.
            d.Due = d.Rate > 0 ? d.Due + d.Rate : time_.GameTime;
            d.Since = time_.GameTime;
            d.RanInFrame = time_.Frame;
        } else {
            // A single call is dead before its operation runs, so HasDelayedCall no longer reports
            // it from inside.
            d.Live = false;
        }
        if (op) op();
        if (repeating) {
            for (auto& again : delayed_)
                if (again.Order == order) {
                    // The operation goes back into its entry unless it cancelled itself.
                    if (again.Live) again.Op = std::move(op);
                    break;
                }
        }
    }
    std::erase_if(delayed_, [](const DelayedCall& d) { return !d.Live; });
}

// ---------------------------------------------------------------------------------------------------------
// Timed routines

RoutineId Engine::StartRoutine(Behaviour* owner, Routine::Handle h) {
    // Runs the routine at once up to its first wait, so one that never waits has finished before
    // the id is returned. Owner and Id are filled in before that, because the body runs inside the
    // first resume.
    RoutineId id = nextRoutine_++;
    h.promise().Owner = owner;
    h.promise().Id = id;
    routines_.push_back({owner, h, id, false, false, false});
    ResumeRoutine(routines_.back());
    return id;
}

void Engine::PrepareWait(Routine::Handle h, WaitKind kind, double until) {
    // Until is an absolute time on the clock that belongs to the kind. Condition and Child are
    // cleared here, so a wait that uses either has to set it after this call.
    WaitState& w = h.promise().Wait;
    w.Kind = kind;
    w.Until = until;
    // RunRoutines compares this with the current frame, so no wait ends in the frame it began, not
    // even one of zero seconds.
    w.Frame = time_.Frame;
    w.Condition = nullptr;
    w.Child = 0;
}

// The pointer holds just until routines_ grows or is erased from. Ids start at 1, which leaves 0
// free to mean no routine.
Engine::RoutineSlot* Engine::FindRoutine(RoutineId id) {
    for (auto& s : routines_)
        if (s.Id == id) return &s;
    return nullptr;
}

void Engine::ResumeRoutine(RoutineSlot& slotRef) {
    // Resuming may start routines and grow the list, so hold the id, not the slot.
    RoutineId id = slotRef.Id;
    Routine::Handle h = slotRef.Handle;
    slotRef.Running = true;
    // Clears the old wait, so that FinishRoutine does not take a child awaited earlier for one
    // still being awaited.
    h.promise().Wait.Kind = WaitKind::None;
    h.resume();
    // The slot may have moved but still exists, because stopping a routine marks its slot and
    // leaves it in the list.
    RoutineSlot* slot = FindRoutine(id);
    slot->Running = false;
    // A routine stopped from its own body runs on to its next wait and is freed here, since a
    // coroutine cannot be destroyed while it executes.
    if (slot->Stopped || h.done()) FinishRoutine(*slot);
}

void Engine::FinishRoutine(RoutineSlot& slot) {
    if (slot.Done) return;
    // Set first, so that a stop triggered while the frame is being destroyed finds the routine
    // already done.
    slot.Done = true;
    RoutineId awaited = 0;
    if (slot.Handle) {
        // The promise lives inside the coroutine frame, so the child id must be read before
        // destroy(). The stop then passes down the chain: if A awaits B and B awaits C, stopping A
        // ends all three.
        if (const WaitState& w = slot.Handle.promise().Wait; w.Kind == WaitKind::Child) awaited = w.Child;
        slot.Handle.destroy();
    }
    slot.Handle = {};
    // A routine that ends early takes the child it awaits with it; nobody is left to resume.
    if (awaited) StopRoutine(awaited);
}

// Unknown and finished ids are ignored, so a stale id may be passed.
void Engine::StopRoutine(RoutineId id) {
    RoutineSlot* slot = FindRoutine(id);
    if (!slot || slot->Done) return;
    if (slot->Running)
        slot->Stopped = true;
    else
        FinishRoutine(*slot);
}

void Engine::StopRoutinesOf(const Behaviour* owner) {
    for (size_t i = 0; i < routines_.size(); ++i)
        if (routines_[i].Owner == owner && !routines_[i].Done) StopRoutine(routines_[i].Id);
}

// An id whose slot has been erased counts as not running, and so does a routine that is stopped
// but has not yet left its body. A wait on a child relies on both.
bool Engine::IsRoutineRunning(RoutineId id) const {
    for (auto& s : routines_)
        if (s.Id == id) return !s.Done && !s.Stopped;
    return false;
}

void Engine::RunRoutines() {
    const size_t count = routines_.size(); // routines started during this step wait at least a frame
    for (size_t i = 0; i < count; ++i) {
        RoutineSlot& slot = routines_[i];
        if (slot.Done || slot.Stopped || slot.Running) continue;
        // This refers into the coroutine frame, not into the slot, so it stays valid when
        // routines_ grows.
        const WaitState& w = slot.Handle.promise().Wait;
        // A routine without a wait set by PrepareWait is left alone.
        if (w.Kind == WaitKind::None || time_.Frame <= w.Frame) continue;
        bool ready = false;
        switch (w.Kind) {
        case WaitKind::GameSeconds:
            // A wait until 0.5 passes at a summed time of 0.4999999, because the tolerance lifts
            // it just over the mark.
            ready = time_.GameTime + TimeEpsilon >= w.Until;
            break;
        case WaitKind::RealSeconds:
            // Real time ignores the time scale, so this wait also ends while the game stands
            // still.
            ready = time_.RealTime + TimeEpsilon >= w.Until;
            break;
        case WaitKind::NextFrame:
            ready = true;
            break;
        case WaitKind::Until: {
            // The condition may stop its own routine; while it runs the routine counts as running, so
            // the stop only marks it and the condition is not freed under its own feet.
            routines_[i].Running = true;
            // An empty condition counts as met.
            ready = !w.Condition || w.Condition();
            RoutineSlot& tested = routines_[i]; // the condition may have started routines and grown the list
            tested.Running = false;
            if (tested.Stopped) {
                FinishRoutine(tested);
                ready = false;
            }
            break;
        }
        case WaitKind::Child:
            // Ready as soon as the child has ended or been stopped. A child placed later in the
            // list that ends in this pass is noticed by its parent in the next step.
            ready = !IsRoutineRunning(w.Child);
            break;
        case WaitKind::None:
            break;
        }
        // The condition may have stopped this very routine.
        if (ready && !routines_[i].Done && !routines_[i].Stopped) ResumeRoutine(routines_[i]);
    }
    // Slots are erased after the loop, so the indexes used above keep pointing at the same
    // routines.
    std::erase_if(routines_, [](const RoutineSlot& s) { return s.Done; });
}

// ---------------------------------------------------------------------------------------------------------
// Templates

void Engine::RegisterTemplate(std::string path, TemplateBuilder build) {
    // Registering a path again replaces its builder.
    templates_[std::move(path)] = std::move(build);
}

bool Engine::HasTemplate(std::string_view path) const {
    // The map compares with std::less<>, so a string_view is looked up without making a temporary
    // string.
    return templates_.find(path) != templates_.end();
}

GameObject* Engine::Instantiate(const Template& t, GameObject* parent) {
    const TemplateBuilder* build = t.Build ? &t.Build : nullptr;
    if (!build && !t.Path.empty()) {
        auto it = templates_.find(t.Path);
        if (it != templates_.end()) build = &it->second;
    }
    if (!build) {
        Log::Error("Engine", t.Path.empty() ? std::string("Instantiate: empty template")
                                            : "Instantiate: unknown template '" + t.Path + "'");
        return nullptr;
    }
    GameObject* result = nullptr;
    TemplateBuilder keep = *build; // the builder may register templates and move the map around
    Build([&] {
        result = keep(*this, parent);
        if (result && parent && result->Parent() != parent) result->SetParent(parent, false);
    });
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Scenes

void Engine::SetBuildList(std::vector<SceneInfo> scenes) {
    scenes_ = std::move(scenes);
}

// Returns -1 for an unknown name. Negative also means "no request" in requestedScene_, so scene
// numbers must be 0 or higher.
int Engine::SceneNumber(std::string_view name) const {
    for (auto& s : scenes_)
        if (s.Name == name) return s.Number;
    return -1;
}

std::string Engine::ActiveSceneName() const {
    for (auto& s : scenes_)
        if (s.Number == activeScene_) return s.Name;
    return {};
}

void Engine::LoadScene(int number) {
    for (auto& s : scenes_)
        if (s.Number == number) {
            requestedScene_ = number;
            return;
        }
    Log::Error("Engine", "LoadScene: no scene number " + std::to_string(number));
}

void Engine::LoadScene(std::string_view name) {
    int n = SceneNumber(name);
    if (n < 0) {
        Log::Error("Engine", "LoadScene: no scene named '" + std::string(name) + "'");
        return;
    }
    requestedScene_ = n;
}

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(int number) {
    auto op = std::make_shared<AsyncOperation>();
    op->SceneNumber = number;
    bool known = std::any_of(scenes_.begin(), scenes_.end(), [&](auto& s) { return s.Number == number; });
    if (!known) {
        Log::Error("Engine", "LoadSceneAsync: no scene number " + std::to_string(number));
        return op; // never completes
    }
    if (asyncLoad_)
        Log::Warning("Engine", "LoadSceneAsync: a background load was already waiting; it is replaced");
    asyncLoad_ = op;
    return op;
}

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(std::string_view name) {
    int n = SceneNumber(name);
    if (n < 0) {
        Log::Error("Engine", "LoadSceneAsync: no scene named '" + std::string(name) + "'");
        return std::make_shared<AsyncOperation>();
    }
    return LoadSceneAsync(n);
}

bool Engine::ProcessSceneLoad() {
    int number = -1;
    if (requestedScene_ >= 0) {
        number = requestedScene_;
        requestedScene_ = -1;
        if (asyncLoad_) {
            Log::Warning("Engine", "A scene load replaced a waiting background load");
            asyncLoad_.reset();
        }
    } else if (asyncLoad_) {
        // Building a scene is quick, so its load is ready by the first scene-load step.
        if (asyncLoad_->Progress < 0.9f) asyncLoad_->Progress = 0.9f;
        if (!asyncLoad_->AllowSceneActivation) return false;
        number = asyncLoad_->SceneNumber;
        asyncLoad_->Progress = 1.0f;
        asyncLoad_->IsDone = true;
        asyncLoad_.reset();
    }
    if (number < 0) return false;
    ProcessDestruction(true);
    BuildScene(number);
    return true;
}

void Engine::LoadSceneNow(int number) {
    if (stepping_) {
        Log::Warning("Engine", "LoadSceneNow inside a frame step; loading at the end of the step instead");
        LoadScene(number);
        return;
    }
    Engine* saved = current;
    current = this;
    ++walkDepth_;
    ProcessDestruction(true);
    BuildScene(number);
    EndWalk();
    current = saved;
}

void Engine::BuildScene(int number) {
    for (auto& s : scenes_) {
        if (s.Number != number) continue;
        activeScene_ = number;
        ++sceneLoads_;
        SceneBuilder build = s.Build;
        Build([&] {
            if (build) build(*this);
        });
        return;
    }
    Log::Error("Engine", "No scene number " + std::to_string(number));
}

// ---------------------------------------------------------------------------------------------------------
// Services and application lifecycle

KeyValueStore& Engine::Prefs() {
    if (!prefs_) prefs_ = std::make_shared<MemoryKeyValueStore>();
    return *prefs_;
}

void Engine::SetPrefs(std::shared_ptr<KeyValueStore> store) {
    // After a null store, the next Prefs() call makes a fresh in-memory one. A reference from an
    // earlier Prefs() call may dangle, as the engine gives up its share of the old store.
    prefs_ = std::move(store);
}

void Engine::SetPaused(bool paused) {
    Engine* saved = current;
    current = this;
    // Handlers may create or destroy objects, so they run from a list of references that are
    // tested before use. Created behaviours are told even if they are disabled or inactive.
    std::vector<Ref<Behaviour>> all;
    for (auto& o : objects_)
        for (auto& c : o->components_)
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->created_) all.emplace_back(b);
    for (auto& b : all)
        if (b) b->OnApplicationPause(paused);
    current = saved;
}

void Engine::Shutdown() {
    if (shutDown_) return;
    if (walkDepth_ > 0) {
        // Freeing every object now would pull them from under the loop that called us.
        quitRequested_ = true;
        return;
    }
    Engine* saved = current;
    current = this;
    std::vector<Ref<Behaviour>> all;
    for (auto& o : objects_)
        for (auto& c : o->components_)
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->created_) all.emplace_back(b);
    // A quit handler that asks to quit again is already being served.
    ++walkDepth_;
    for (auto& b : all)
        if (b) b->OnApplicationQuit();
    --walkDepth_;
    quitRequested_ = false;
    shutDown_ = true;
    // Objects created by OnDestroy handlers are destroyed in the next round.
    for (int round = 0; round < MaxDestroyRounds && !objects_.empty(); ++round) {
        for (auto& o : objects_)
            if (!o->Parent()) Destroy(o.get());
        ProcessDestruction();
    }
    if (!objects_.empty())
        Log::Error("Engine",
                   "Shutdown: OnDestroy handlers still created objects after " +
                       std::to_string(MaxDestroyRounds) + " rounds; " + std::to_string(objects_.size()) +
                       " object(s) freed without OnDestroy, the first '" + objects_.front()->Path() + "'");
    for (auto& slot : routines_)
        FinishRoutine(slot);
    routines_.clear();
    delayed_.clear();
    FreeReleased();
    current = saved;
}

void Engine::ReleaseAtEndOfFrame(std::shared_ptr<void> object) {
    if (object) releasing_.push_back(std::move(object));
}

void Engine::FreeReleased() {
    // A destructor that releases more puts it in releasing_, not in the round being freed.
    for (int round = 0; round < MaxDestroyRounds && !releasing_.empty(); ++round) {
        freeing_.swap(releasing_);
        freeing_.clear();
    }
    if (!releasing_.empty())
        Log::Error("Engine", "ReleaseAtEndOfFrame: destructors still released objects after " +
                                 std::to_string(MaxDestroyRounds) + " rounds; " +
                                 std::to_string(releasing_.size()) +
                                 " object(s) wait for the next destruction point");
}

} // namespace engine
