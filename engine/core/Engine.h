// The engine's world: every scene object, the clocks, delayed calls, timed routines, scenes, templates
// and the services a frame step needs. One Engine is current at a time; game code reaches it through the
// free functions below (Instantiate, Destroy, FindWithTag, Time::, Scenes::).
//
// Frame step, in this order:
//  (1) input, then every system's AfterInput (the UI's pointer routing);
//  (2) pending OnStarts, in creation order;
//  (3) OnUpdate of every active, enabled behaviour, in creation order;
//  (4) due delayed calls, in due order, ties in request order;
//  (5) due timed routines;
//  (6) every system's Simulate, in the order the systems were added (navigation agents, then animators,
//      then bone palettes), on the scaled frame time: what behaviours asked for in (3)-(5) is simulated
//      in the same step, and every OnUpdate of the next step sees the simulated result;
//  (7) destruction of marked objects (OnDestroy, then freed), then what was handed to
//      ReleaseAtEndOfFrame is freed;
//  (8) a requested scene load (the old scene's objects destroyed, the new one built);
//  (9) every system's BeforeRender, then render, unless (8) built a scene: a new scene is first rendered
//      after its own first step, once its OnStarts have run, so no screen shows its template defaults.
// A Shutdown called during the step replaces (8) and (9): the step ends with the shutdown.
// The time is read once, at the start of the step. A behaviour marked for destruction never starts or
// updates again.
#pragma once

#include "engine/core/FrameInput.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class KeyValueStore;
// engine/input's state of the game's input; the engine holds it as a FrameInput (see Engine::Input).
class InputState;

// Builds a scene's contents; called inside a build, so OnCreate runs after it returns.
using SceneBuilder = std::function<void(Engine&)>;

struct SceneInfo {
    int Number = 0;
    std::string Name;
    SceneBuilder Build;
};

// A background scene load. Progress reaches 0.9 when the scene is ready; with AllowSceneActivation
// false it waits there. Setting it true lets the next frame step's scene-load step show the scene,
// after which Progress is 1 and IsDone is true.
struct AsyncOperation {
    float Progress = 0;
    bool AllowSceneActivation = true;
    bool IsDone = false;
    int SceneNumber = -1;
};

// A template object: a registered path, or a builder of its own. Instantiate builds its tree.
using TemplateBuilder = std::function<GameObject*(Engine&, GameObject* parent)>;
struct Template {
    Template() = default;
    Template(std::string path) : Path(std::move(path)) {}
    Template(const char* path) : Path(path) {}
    Template(TemplateBuilder build) : Build(std::move(build)) {}
    std::string Path;
    TemplateBuilder Build;
    bool IsSet() const { return !Path.empty() || static_cast<bool>(Build); }
};

// Draws a frame (step 9); the windowed platform provides one, headless runs have none.
class FrameRenderer {
public:
    virtual ~FrameRenderer() = default;
    virtual void Render(Engine& engine) = 0;
};

// A module that takes part in every frame step without being a behaviour (the UI's pointer routing and
// layout, the simulation of agents, animators and skins). Systems are owned by the engine and run in the
// order they were added.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    // Right after input (step 1), before any behaviour runs.
    virtual void AfterInput(Engine& /*engine*/) {}
    // After every OnUpdate, delayed call and routine of the step (step 6), before destruction: moves what
    // the behaviours steered, on Time().DeltaTime. Objects marked for destruction are still there; a
    // system skips them.
    virtual void Simulate(Engine& /*engine*/) {}
    // After a scene load (step 8), before rendering (step 9); also in a step that does not render.
    virtual void BeforeRender(Engine& /*engine*/) {}
};

struct TimeState {
    double GameTime = 0;         // sum of scaled frame times
    double RealTime = 0;         // seconds since start, unscaled
    float DeltaTime = 0;         // this frame's scaled time
    float UnscaledDeltaTime = 0; // this frame's real time, capped
    float Scale = 1;             // the time scale in effect: the game's (SetTimeScale), 0 while time is held
    std::uint64_t Frame = 0;     // frame steps begun
};

class Engine {
public:
    // Real frame times above this are cut, so a stall does not throw the game forward.
    static constexpr float MaxDeltaTime = 1.0f / 3.0f;
    // Rounds of OnDestroy in one destruction step: OnDestroy handlers that destroy more objects get
    // their turn in the next round, up to this many. Whatever is marked after the last round is freed
    // without OnDestroy, and an error line names it (a destroy loop, not a design).
    static constexpr int MaxDestroyRounds = 16;

    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine game code talks to: the one most recently constructed that still lives.
    static Engine& Current();
    static bool HasCurrent();

    // One frame step of `realDeltaSeconds` of real time. True when it drew a frame (a renderer is set and
    // the step built no scene): only then is there a new frame to present.
    bool Step(double realDeltaSeconds);
    // Steps of exactly `fixedStep` seconds until `seconds` have passed (rounded to whole steps).
    void Advance(double seconds, double fixedStep = 1.0 / 60.0);
    void StepFrames(int frames, double fixedStep = 1.0 / 60.0);

    // Objects.
    // A new active root object (or child of `parent`). Outside a build, a behaviour added to it runs
    // OnCreate at once; inside one, after the build.
    GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
    // Runs `build` so that OnCreate of everything it creates runs after it returns, in creation order.
    void Build(const std::function<void()>& build);
    void Destroy(GameObject* object);
    void Destroy(Component* component);
    // Keeps a root object (and so its tree) through scene loads.
    void DontDestroyOnLoad(GameObject* object);
    // Finds: FindObjectsWithTag, FindWithTag, FindObjectOfType, FindByPath (and GameObject::Find) never
    // return an object marked for destruction, nor a component that is marked or sits on a marked object:
    // from the moment Destroy is called it is gone for every find, although it lives until the end of the
    // step (so a duplicate that removes itself is never found in place of the original, and a replacement
    // made in the same step is found instead of what it replaces). Objects and Components() list them all.
    //
    // Active objects with the tag, in creation order.
    std::vector<GameObject*> FindObjectsWithTag(std::string_view tag) const;
    GameObject* FindWithTag(std::string_view tag) const;
    // Root objects (scene and persistent), in creation order; marked ones too.
    std::vector<GameObject*> RootObjects() const;
    // Object at a path of names from a root object, e.g. "Canvas/Menu/PlayBtn"; inactive ones count.
    GameObject* FindByPath(std::string_view path) const;
    // Every object, in creation order, marked ones too until they are freed.
    const std::vector<std::unique_ptr<GameObject>>& Objects() const { return objects_; }
    // The first component of that type, in creation order of objects, then component order.
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (auto& o : objects_) {
            if (o->IsDestroying() || (!includeInactive && !o->ActiveInHierarchy())) continue;
            for (auto& c : o->Components())
                if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroying()) return t;
        }
        return nullptr;
    }

    // Templates.
    void RegisterTemplate(std::string path, TemplateBuilder build);
    bool HasTemplate(std::string_view path) const;
    // Builds an instance; null (and an error line) for an unknown path or an empty template.
    GameObject* Instantiate(const Template& t, GameObject* parent = nullptr);

    // Scenes.
    void SetBuildList(std::vector<SceneInfo> scenes);
    const std::vector<SceneInfo>& BuildList() const { return scenes_; }
    // Replaces the scene at the end of this frame step; unknown scenes are logged and ignored.
    void LoadScene(int number);
    void LoadScene(std::string_view name);
    std::shared_ptr<AsyncOperation> LoadSceneAsync(int number);
    std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
    // Replaces the scene now; for start-up and tests, never from inside a frame step.
    void LoadSceneNow(int number);
    int ActiveSceneNumber() const { return activeScene_; }
    // Scenes built so far (loads of any kind); changes exactly when every non-persistent object of the
    // previous scene is gone, so data handed to that scene can be released once it moves on.
    std::uint64_t SceneLoadCount() const { return sceneLoads_; }
    std::string ActiveSceneName() const;
    int SceneNumber(std::string_view name) const;

    // Time.
    const TimeState& Time() const { return time_; }
    // The game's time scale. While time is held it is kept, and takes effect when the last hold ends.
    void SetTimeScale(float scale);
    // An overlay over the whole game (a full-screen ad) stops game time while it is up, apart from the
    // game's own scale: whatever the game sets meanwhile (a pause, a screen's start) stands once it goes,
    // and a game paused before it stays paused. Holds nest; each HoldTime has one ReleaseTime.
    void HoldTime();
    void ReleaseTime();

    // Input, fed by the platform or the driver: the InputState of engine/input (include
    // engine/input/Input.h to use it), made on first use. The engine itself only begins its frames.
    template <class State = InputState>
    State& Input() {
        if (!input_) input_ = std::make_unique<State>();
        return static_cast<State&>(*input_);
    }

    // Preferences store; an in-memory store until the application sets its own.
    KeyValueStore& Prefs();
    void SetPrefs(std::shared_ptr<KeyValueStore> store);

    // Adds a system (owned by the engine) and returns it.
    template <class T, class... A>
    T* AddSystem(A&&... args) {
        auto s = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = s.get();
        systems_.push_back(std::move(s));
        return raw;
    }
    // The first system of that type, or null.
    template <class T>
    T* GetSystem() const {
        for (auto& s : systems_)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }

    void SetRenderer(FrameRenderer* renderer) { renderer_ = renderer; }
    FrameRenderer* Renderer() const { return renderer_; }

    // Application lifecycle: OnApplicationPause to every behaviour.
    void SetPaused(bool paused);
    // OnApplicationQuit to every behaviour, then every object destroyed. Runs once; the destructor
    // calls it if nobody did. Called while the engine walks its objects (inside a frame step, a build, a
    // scene load or an activation: from a hook, a delayed call, a routine or a system), it is carried
    // out when that walk ends: at the end of the frame step, in place of its scene load and its render,
    // after the step's own destruction; IsShutDown turns true then.
    void Shutdown();
    bool IsShutDown() const { return shutDown_; }

    // Deferred release: holds `object` until the destruction point of the frame step (7), after the
    // step's OnDestroy handlers, and frees it there; handed over after that point (in a scene load, a
    // render, or outside any step) it is freed at the next step's. Shutdown frees whatever is held, after
    // every object's OnDestroy, and the destructor whatever is handed over after that. For an object that
    // must outlive the event it is dropped in (an ad closed from inside its own close event). An object
    // whose destructor releases more has them freed in the same round, up to MaxDestroyRounds rounds.
    void ReleaseAtEndOfFrame(std::shared_ptr<void> object);
    // Objects held for release and not yet freed.
    size_t HeldForRelease() const { return releasing_.size(); }

    bool InFrameStep() const { return stepping_; }
    size_t BehaviourCount() const { return updateList_.size(); }

private:
    friend class GameObject;
    friend class Behaviour;
    friend class Routine;
    friend struct WaitSeconds;
    friend struct WaitRealSeconds;
    friend struct NextFrame;
    friend struct WaitUntil;

    struct DelayedCall {
        Behaviour* Owner;
        std::string Name;
        std::function<void()> Op;
        double Due;
        float Rate;          // < 0: single
        std::uint64_t Order; // request order, which breaks ties in due time
        double Since;        // game time that must have passed before it runs (its request, its last run)
        bool Live;
        std::uint64_t RanInFrame = 0; // a repeating call runs at most once per frame step
    };
    struct RoutineSlot {
        Behaviour* Owner;
        Routine::Handle Handle;
        RoutineId Id;
        bool Running; // inside resume right now
        bool Stopped; // to be destroyed once it is not running
        bool Done;
    };

    // Creation order of objects, then component order on an object.
    static bool CreatedBefore(const Behaviour* a, const Behaviour* b);
    void OnComponentAttached(GameObject* object, Component* component);
    void CreateBehaviours(GameObject* root);
    void RunCreate(Behaviour* b);
    void OnBecameInactive(GameObject* root);
    void InsertIntoUpdateList(Behaviour* b);
    void RunPendingStarts();
    void RunUpdates();
    void RunDelayedCalls();
    void RunRoutines();
    // With unloadScene, every non-persistent root goes, including roots that OnDestroy handlers create
    // while the old scene goes: they belong to it.
    void ProcessDestruction(bool unloadScene = false);
    // True when it built a scene.
    bool ProcessSceneLoad();
    void DestroyTree(GameObject* object);
    // Ends what raised walkDepth_; the last to end carries out a shutdown asked for meanwhile.
    void EndWalk();
    void ForgetBehaviour(Behaviour* b);
    void FreeReleased();
    void BuildScene(int number);
    void ResumeRoutine(RoutineSlot& slot);
    RoutineSlot* FindRoutine(RoutineId id);
    void FinishRoutine(RoutineSlot& slot);
    void PrepareWait(Routine::Handle h, WaitKind kind, double until);

    RoutineId StartRoutine(Behaviour* owner, Routine::Handle h);
    void StopRoutine(RoutineId id);
    void StopRoutinesOf(const Behaviour* owner);
    bool IsRoutineRunning(RoutineId id) const;
    void AddDelayedCall(Behaviour* owner, std::string_view name, float delay, float rate,
                        std::function<void()> op);
    void CancelDelayedCalls(const Behaviour* owner, std::string_view name, bool all);
    bool HasDelayedCall(const Behaviour* owner, std::string_view name, bool any) const;

    TimeState time_;
    float gameScale_ = 1; // what the game set; time_.Scale while nothing holds time
    int timeHolds_ = 0;
    std::unique_ptr<FrameInput> input_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::uint64_t nextObject_ = 1;
    int buildDepth_ = 0;
    std::vector<Behaviour*> awaitingCreate_;
    std::vector<Behaviour*> pendingStart_;
    std::vector<Behaviour*> startBatch_;
    std::vector<Behaviour*> updateList_;
    bool updateListDirty_ = false;
    bool destroyRequested_ = false;
    std::vector<DelayedCall> delayed_;
    std::uint64_t nextCallOrder_ = 1;
    // What a delayed call requested now counts from: the start of this step's frame time while
    // behaviours run (the step's time passes during them), the current game time otherwise.
    double callEpoch_ = 0;
    std::vector<RoutineSlot> routines_;
    RoutineId nextRoutine_ = 1;
    bool routinesDirty_ = false;
    std::vector<SceneInfo> scenes_;
    int activeScene_ = -1;
    std::uint64_t sceneLoads_ = 0;
    int requestedScene_ = -1;
    std::shared_ptr<AsyncOperation> asyncLoad_;
    std::map<std::string, TemplateBuilder, std::less<>> templates_;
    std::shared_ptr<KeyValueStore> prefs_;
    FrameRenderer* renderer_ = nullptr;
    std::vector<std::unique_ptr<EngineSystem>> systems_;
    std::vector<std::shared_ptr<void>> releasing_; // held until the destruction point
    std::vector<std::shared_ptr<void>> freeing_;   // the round being freed (kept for its capacity)
    bool stepping_ = false;
    // Loops over the objects and behaviours in progress (a frame step, builds, a scene load, an
    // activation's OnCreates): while any runs, Shutdown waits for it (quitRequested_).
    int walkDepth_ = 0;
    bool quitRequested_ = false;
    bool shutDown_ = false;
};

// Game-facing shortcuts to the current engine.
inline GameObject* Instantiate(const Template& t, GameObject* parent = nullptr) {
    return Engine::Current().Instantiate(t, parent);
}
inline void Destroy(GameObject* object) {
    Engine::Current().Destroy(object);
}
inline void Destroy(Component* component) {
    Engine::Current().Destroy(component);
}
// `object` (a unique_ptr or shared_ptr of any type) is freed at the end of the current frame step.
inline void ReleaseAtEndOfFrame(std::shared_ptr<void> object) {
    Engine::Current().ReleaseAtEndOfFrame(std::move(object));
}
inline void DontDestroyOnLoad(GameObject* object) {
    Engine::Current().DontDestroyOnLoad(object);
}
inline GameObject* FindWithTag(std::string_view tag) {
    return Engine::Current().FindWithTag(tag);
}
inline std::vector<GameObject*> FindObjectsWithTag(std::string_view tag) {
    return Engine::Current().FindObjectsWithTag(tag);
}
template <class T>
T* FindObjectOfType(bool includeInactive = false) {
    return Engine::Current().FindObjectOfType<T>(includeInactive);
}

namespace Time {
inline double GameTime() {
    return Engine::Current().Time().GameTime;
}
inline double RealTime() {
    return Engine::Current().Time().RealTime;
}
inline float DeltaTime() {
    return Engine::Current().Time().DeltaTime;
}
inline float UnscaledDeltaTime() {
    return Engine::Current().Time().UnscaledDeltaTime;
}
inline float Scale() {
    return Engine::Current().Time().Scale;
}
inline void SetScale(float scale) {
    Engine::Current().SetTimeScale(scale);
}
inline std::uint64_t FrameCount() {
    return Engine::Current().Time().Frame;
}
} // namespace Time

namespace Scenes {
inline void Load(int number) {
    Engine::Current().LoadScene(number);
}
inline void Load(std::string_view name) {
    Engine::Current().LoadScene(name);
}
inline std::shared_ptr<AsyncOperation> LoadAsync(std::string_view name) {
    return Engine::Current().LoadSceneAsync(name);
}
inline int ActiveNumber() {
    return Engine::Current().ActiveSceneNumber();
}
inline std::string ActiveName() {
    return Engine::Current().ActiveSceneName();
}
} // namespace Scenes

template <class State = InputState>
State& Input() {
    return Engine::Current().Input<State>();
}

} // namespace engine
