/*
 * Builds the state machine that animators share and plays it on one body's bones.
 * AnimatorController resolves names to indices as it is filled, so playing compares integers.
 * Animator binds on first use: Rebind matches bones and tracks into flat tables, which hold for as
 * long as Controller and SkeletonData stay the same pointers. Each Update then picks at most one
 * transition, advances the clocks, samples the current state, blends in the state being left and
 * writes the bones. pose_ keeps the blended result between updates, and an interrupted fade starts
 * from it.
 */
#include "engine/anim/Animator.h"

#include "engine/anim/AnimationSystem.h"
#include "engine/core/Log.h"

#include <algorithm>

namespace engine {

// A known name keeps its index, so conditions already resolved to it by AddTransition stay valid.
int AnimatorController::AddParameter(std::string name, bool defaultValue) {
    if (int existing = ParameterIndex(name); existing >= 0) {
        parameters_[static_cast<std::size_t>(existing)].Default = defaultValue;
        return existing;
    }
    parameters_.push_back({std::move(name), defaultValue});
    return static_cast<int>(parameters_.size()) - 1;
}

int AnimatorController::AddState(std::string name, std::shared_ptr<const AnimationClip> clip, float speed) {
    states_.push_back({std::move(name), std::move(clip), speed});
    return static_cast<int>(states_.size()) - 1;
}

// States and parameters must be added first, because both are checked or resolved here and not
// looked up again.
void AnimatorController::AddTransition(int from, int to, const std::vector<AnimatorCondition>& conditions,
                                       float duration) {
    const int states = static_cast<int>(states_.size());
    if (to < 0 || to >= states || from < AnyState || from >= states) {
        Log::Warning("Animator", "AnimatorController: transition " + std::to_string(from) + " -> " +
                                     std::to_string(to) + " names a state that does not exist; ignored");
        return;
    }
    Transition t;
    t.From = from;
    t.To = to;
    // A negative duration becomes 0, which TryTransitions treats as an immediate cut.
    t.Duration = std::max(duration, 0.0f);
    for (const AnimatorCondition& c : conditions) {
        const int index = ParameterIndex(c.Parameter);
        if (index < 0)
            Log::Warning("Animator", "AnimatorController: transition to '" +
                                         states_[static_cast<std::size_t>(to)].Name +
                                         "' tests unknown parameter '" + c.Parameter + "'; it never holds");
        // The unknown condition is kept with index -1. Dropping it would loosen the transition:
        // one whose only condition is unknown would be taken at once.
        t.Conditions.push_back({index, c.Value});
    }
    transitions_.push_back(std::move(t));
}

int AnimatorController::ParameterIndex(std::string_view name) const {
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        if (parameters_[i].Name == name) return static_cast<int>(i);
    return -1;
}

int AnimatorController::StateIndex(std::string_view name) const {
    for (std::size_t i = 0; i < states_.size(); ++i)
        if (states_[i].Name == name) return static_cast<int>(i);
    return -1;
}

void Animator::SetBool(std::string_view name, bool value) {
    // Binding first matters: a later Rebind resets values_ to the defaults and would lose the
    // value set here.
    if (!EnsureBound()) {
        Log::Warning("Animator", "SetBool('" + std::string(name) +
                                     "') before a controller and a skeleton are set; ignored");
        return;
    }
    const int index = Controller->ParameterIndex(name);
    if (index < 0) {
        Log::Warning("Animator", "parameter '" + std::string(name) + "' does not exist");
        return;
    }
    values_[static_cast<std::size_t>(index)] = value ? 1 : 0;
}

bool Animator::GetBool(std::string_view name) const {
    if (!Controller) return false;
    const int index = Controller->ParameterIndex(name);
    if (index < 0) {
        Log::Warning("Animator", "parameter '" + std::string(name) + "' does not exist");
        return false;
    }
    // Until the rebind, values_ is laid out for the previous controller and this index may mean
    // another parameter there. The default is what the rebind will store.
    if (boundController_ != Controller)
        return Controller->Parameters()[static_cast<std::size_t>(index)].Default;
    return values_[static_cast<std::size_t>(index)] != 0;
}

// Read from the bound controller, since state_ indexes its states even after Controller has been
// replaced. The view points into that controller's string.
std::string_view Animator::CurrentStateName() const {
    if (!boundController_ || state_ < 0) return {};
    return boundController_->States()[static_cast<std::size_t>(state_)].Name;
}

float Animator::TransitionWeight() const {
    if (!fading_) return 1;
    return fadeDuration_ > 0 ? std::clamp(fadeTime_ / fadeDuration_, 0.0f, 1.0f) : 1.0f;
}

// The system's destructor clears system_ in the animators it still lists, so a system that went
// first is not called here.
Animator::~Animator() {
    if (system_) system_->Unregister(this);
}

void Animator::OnAttached() {
    if (auto* system = Object()->GetEngine().GetSystem<AnimationSystem>()) system->Register(this);
}

// False also for a controller without states: Rebind leaves state_ at -1, and as the pointers then
// match, it does not run again on every update.
bool Animator::EnsureBound() {
    if (!Controller || !SkeletonData) return false;
    if (boundController_ != Controller || boundSkeleton_ != SkeletonData) Rebind();
    return state_ >= 0;
}

void Animator::Rebind() {
    boundController_ = Controller;
    boundSkeleton_ = SkeletonData;
    bones_.clear();
    trackOf_.clear();
    values_.clear();
    state_ = -1;
    fading_ = false;
    if (!Controller || !SkeletonData) return;

    std::vector<GameObject*> found = SkeletonData->FindBones(Object());
    // Missing bones stay as null entries, so bones_ keeps the skeleton's indices and lines up with
    // pose_.
    bones_.assign(found.begin(), found.end());
    for (std::size_t i = 0; i < found.size(); ++i)
        if (!found[i])
            Log::Warning("Animator", "Animator on '" + Object()->Name + "': bone '" +
                                         SkeletonData->Bones()[i].Name + "' not found; it is not animated");

    const auto& states = Controller->States();
    const std::size_t boneCount = SkeletonData->Count();
    // One row of boneCount entries per state: with 20 bones, bone 5 of state 2 is at 2 * 20 + 5 =
    // 45.
    trackOf_.assign(states.size() * boneCount, -1);
    for (std::size_t s = 0; s < states.size(); ++s) {
        if (!states[s].Clip) continue;
        const auto& tracks = states[s].Clip->Tracks;
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            const int bone =
                tracks[t].BoneName.empty() ? tracks[t].BoneIndex : SkeletonData->IndexOf(tracks[t].BoneName);
            if (bone < 0 || static_cast<std::size_t>(bone) >= boneCount) {
                Log::Warning("Animator",
                             "clip '" + states[s].Clip->Name + "' animates bone '" + tracks[t].BoneName +
                                 "' (" + std::to_string(tracks[t].BoneIndex) + "), which the skeleton lacks");
                continue;
            }
            // When two tracks of a clip name the same bone, the later one wins.
            trackOf_[s * boneCount + static_cast<std::size_t>(bone)] = static_cast<int>(t);
        }
    }

    values_.resize(Controller->Parameters().size());
    for (std::size_t i = 0; i < values_.size(); ++i)
        values_[i] = Controller->Parameters()[i].Default ? 1 : 0;

    pose_.assign(boneCount, Math::Identity());
    sourcePose_.assign(boneCount, Math::Identity());
    if (states.empty()) {
        Log::Warning("Animator", "Animator on '" + Object()->Name + "': controller has no state");
        return;
    }
    // An out-of-range default is pulled to the nearest state: 5 with three states gives 2.
    state_ = std::clamp(Controller->DefaultState(), 0, static_cast<int>(states.size()) - 1);
    stateTime_ = 0;
    // Fills pose_ without touching the bones, so a fade interrupted later always has a full pose
    // to start from.
    SampleState(state_, 0, pose_, poseHeight_);
}

// The output must already hold one entry per bone. Bones without a track and a clip without height
// keys fall back to the bind pose, so nothing is left over from the state sampled before.
void Animator::SampleState(int state, float playTime, std::vector<Quat>& rotations, float& height) const {
    const auto& bones = SkeletonData->Bones();
    const std::size_t boneCount = bones.size();
    const AnimationClip* clip = Controller->States()[static_cast<std::size_t>(state)].Clip.get();
    const float bindHeight = boneCount ? bones[0].LocalPosition.y : 0.0f;
    if (!clip) {
        for (std::size_t b = 0; b < boneCount; ++b)
            rotations[b] = bones[b].LocalRotation;
        height = bindHeight;
        return;
    }
    const float t = clip->LocalTime(playTime);
    const int* tracks = trackOf_.data() + static_cast<std::size_t>(state) * boneCount;
    for (std::size_t b = 0; b < boneCount; ++b)
        rotations[b] = tracks[b] >= 0
                           ? clip->SampleRotation(clip->Tracks[static_cast<std::size_t>(tracks[b])], t)
                           : bones[b].LocalRotation;
    height = clip->SampleRootHeight(t, bindHeight);
}

void Animator::TryTransitions() {
    for (const auto& transition : Controller->Transitions()) {
        const bool fromAny = transition.From == AnimatorController::AnyState;
        // A transition from a state to itself is passed over and the search goes on, unlike an
        // any-state one, which ends it below.
        if (!fromAny && (transition.From != state_ || transition.To == state_)) continue;
        bool holds = true;
        for (const auto& c : transition.Conditions)
            if (c.Parameter < 0 || (values_[static_cast<std::size_t>(c.Parameter)] != 0) != c.Value) {
                holds = false;
                break;
            }
        if (!holds) continue;
        // Already where it leads: the state plays on. Looking further would let a later any-state
        // transition that holds too take the machine away, and this one bring it back the next step.
        if (transition.To == state_) return;
        if (transition.Duration > 0) {
            if (fading_) {
                // Interrupted mid-fade: fade on from the pose as it stands.
                sourcePose_ = pose_;
                sourceHeight_ = poseHeight_;
                // -1 stops Update from resampling the source, so the frozen blend stays as the
                // start of the new fade. Fading from the old state's clip instead would make the
                // body jump.
                source_ = -1;
            } else {
                // Saved before state_ and stateTime_ are overwritten below. The state being left
                // keeps playing from here during the fade.
                source_ = state_;
                sourceTime_ = stateTime_;
            }
            fading_ = true;
            fadeTime_ = 0;
            fadeDuration_ = transition.Duration;
        } else {
            fading_ = false;
        }
        state_ = transition.To;
        stateTime_ = 0;
        return;
    }
}

void Animator::Update(float deltaSeconds) {
    if (!EnsureBound()) return;
    TryTransitions();

    const float dt = deltaSeconds * Speed;
    const auto& states = Controller->States();
    // Runs after TryTransitions, so a state entered in this step already advances by it.
    stateTime_ += dt * states[static_cast<std::size_t>(state_)].Speed;
    if (fading_) {
        if (source_ >= 0) sourceTime_ += dt * states[static_cast<std::size_t>(source_)].Speed;
        // Fade time follows the animator's Speed but not the states' speeds. A 0.2 s fade stepped
        // by 0.05 s has weight 0.25 in its first update.
        fadeTime_ += dt;
        // Ended before sampling, so the final step shows the new state alone.
        if (fadeTime_ >= fadeDuration_) fading_ = false;
    }

    SampleState(state_, stateTime_, pose_, poseHeight_);
    if (fading_) {
        if (source_ >= 0) SampleState(source_, sourceTime_, sourcePose_, sourceHeight_);
        const float w = TransitionWeight();
        for (std::size_t b = 0; b < pose_.size(); ++b)
            pose_[b] = Math::Nlerp(sourcePose_[b], pose_[b], w);
        poseHeight_ = sourceHeight_ + (poseHeight_ - sourceHeight_) * w;
    }

    for (std::size_t b = 0; b < bones_.size(); ++b) {
        GameObject* bone = bones_[b].Get();
        if (!bone) continue;
        bone->SetLocalRotation(pose_[b]);
        if (b == 0) {
            // x and z are reset to the bind pose on every update; only the height is animated.
            Vec3 p = SkeletonData->Bones()[0].LocalPosition;
            p.y = poseHeight_;
            bone->SetLocalPosition(p);
        }
    }
}

} // namespace engine
