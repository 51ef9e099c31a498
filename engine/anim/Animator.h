// Animation state machines: an AnimatorController (shared by every body of a kind) holds named boolean
// parameters, states that play clips and transitions between them; an Animator (one per body) keeps
// its own parameter values and playing state and poses its skeleton's bone objects.
#pragma once

#include "engine/anim/AnimationClip.h"
#include "engine/anim/Skeleton.h"
#include "engine/core/Object.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct AnimatorCondition {
    std::string Parameter;
    bool Value = true; // the condition holds while the parameter has this value
};

struct AnimatorState {
    std::string Name;
    std::shared_ptr<const AnimationClip> Clip; // none: the bind pose
    float Speed = 1;                           // clip seconds per second of play
};

class AnimatorController {
public:
    // A transition's source that stands for every state.
    static constexpr int AnyState = -1;

    struct Parameter {
        std::string Name;
        bool Default = false;
    };
    struct Transition {
        int From = AnyState;
        int To = 0;
        struct Condition {
            int Parameter = -1; // index; -1 (an unknown name) never holds
            bool Value = true;
        };
        std::vector<Condition> Conditions; // all must hold; none: taken at once
        float Duration = 0;                // cross-fade, seconds of play
    };

    // Adds a parameter (or changes the default of an existing one); returns its index.
    int AddParameter(std::string name, bool defaultValue = false);
    // Adds a state and returns its index; the first state added is the default one.
    int AddState(std::string name, std::shared_ptr<const AnimationClip> clip, float speed = 1);
    // From a state (or AnyState) to another when every condition holds, cross-fading over `duration`
    // seconds. Transitions are tried in the order added; the first that holds is taken. A transition
    // never restarts the state the machine is already in: one from a state to itself is never taken,
    // and an AnyState transition that holds while the machine is in its destination keeps it there
    // and ends the search (so AnyState transitions fire once, and of two that hold the first added
    // wins for good). A condition on an unknown parameter is logged and never holds.
    void AddTransition(int from, int to, const std::vector<AnimatorCondition>& conditions, float duration);
    void SetDefaultState(int state) { defaultState_ = state; }

    int ParameterIndex(std::string_view name) const;
    int StateIndex(std::string_view name) const;
    const std::vector<Parameter>& Parameters() const { return parameters_; }
    const std::vector<AnimatorState>& States() const { return states_; }
    const std::vector<Transition>& Transitions() const { return transitions_; }
    int DefaultState() const { return defaultState_; }

private:
    std::vector<Parameter> parameters_;
    std::vector<AnimatorState> states_;
    std::vector<Transition> transitions_;
    int defaultState_ = 0;
};

// Plays a controller on the skeleton whose bone objects sit under this component's object. The
// AnimationSystem updates it every step with the scaled frame time (a time scale of 0 freezes the pose)
// and writes the bones' local rotations and the root bone's (the skeleton's first) height. Bones a
// clip has no track for stay in their bind rotation.
class AnimationSystem;

class Animator : public Component {
public:
    Animator() = default;
    ~Animator() override;
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    std::shared_ptr<const AnimatorController> Controller;
    std::shared_ptr<const Skeleton> SkeletonData;
    bool Enabled = true; // a disabled animator holds its pose (the system skips it)
    float Speed = 1;     // multiplies the frame time

    // Named boolean parameters. A name the controller does not have is logged and ignored (GetBool
    // reads false). Setting a parameter takes effect at the animator's next update.
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;

    // The state the machine is in: once a transition begins, its destination. -1 when unbound.
    int CurrentState() const { return state_; }
    std::string_view CurrentStateName() const;
    // Seconds the current state has played (unwrapped).
    float StateTime() const { return stateTime_; }
    bool IsInTransition() const { return fading_; }
    // Weight of the current state while cross-fading into it (0 at the start, 1 when done).
    float TransitionWeight() const;

    // Evaluates transitions, advances by `deltaSeconds` (times Speed) and writes the pose.
    void Update(float deltaSeconds);
    // Finds the bone objects by name under this object and matches the clips' tracks to them; resets
    // the parameters to their defaults and the machine to the default state. Done on first use and
    // whenever Controller or SkeletonData is replaced; call it after rebuilding the bones.
    void Rebind();
    const std::vector<Ref<GameObject>>& Bones() const { return bones_; }

protected:
    // Registers with the engine's AnimationSystem, if it has one yet (one added later adopts it).
    void OnAttached() override;

private:
    friend class AnimationSystem;
    bool EnsureBound();
    void TryTransitions();
    void SampleState(int state, float playTime, std::vector<Quat>& rotations, float& height) const;

    // What the bones and tracks were matched against; held, so a replacement is never mistaken for it.
    std::shared_ptr<const AnimatorController> boundController_;
    std::shared_ptr<const Skeleton> boundSkeleton_;
    std::vector<Ref<GameObject>> bones_;
    std::vector<int> trackOf_; // [state * bones + bone]: track index in the state's clip, or -1
    std::vector<char> values_; // parameter values
    int state_ = -1;
    float stateTime_ = 0;
    int source_ = -1; // state faded from; -1 with fading_: the frozen pose in sourcePose_
    float sourceTime_ = 0;
    bool fading_ = false;
    float fadeTime_ = 0, fadeDuration_ = 0;
    std::vector<Quat> pose_, sourcePose_; // the pose written last, the pose faded from
    float poseHeight_ = 0, sourceHeight_ = 0;
    AnimationSystem* system_ = nullptr; // the system it is registered with, until either goes
};

} // namespace engine
