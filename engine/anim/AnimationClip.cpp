/*
 * Builds keyframed clips and reads them back at a given moment. The Add methods find or create a
 * track and insert in time order, which the samplers' binary search relies on. A reader turns play
 * time into clip time with LocalTime, then hands it to the samplers, which blend the two
 * surrounding keys.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

template <class Key>
void InsertKey(std::vector<Key>& keys, Key key) {
    // upper_bound places a key after those with an equal time, so duplicates keep the order they
    // were added in.
    auto at = std::upper_bound(keys.begin(), keys.end(), key.Time,
                               [](float t, const Key& k) { return t < k.Time; });
    keys.insert(at, key);
}

// The two keys around `t` and the blend factor between them; a looping clip's keys wrap across
// `length`, one played once holds its end keys.
template <class Key>
void Neighbours(const std::vector<Key>& keys, float t, float length, bool loop, const Key*& a, const Key*& b,
                float& f) {
    // Finds the first key strictly later than t. Callers deal with an empty list beforehand, since
    // front() and back() need a key.
    auto next =
        std::upper_bound(keys.begin(), keys.end(), t, [](float time, const Key& k) { return time < k.Time; });
    float ta = 0, tb = 0;
    if (next == keys.begin() || next == keys.end()) {
        a = &keys.back();
        b = &keys.front();
        if (!loop) {
            a = b = next == keys.begin() ? &keys.front() : &keys.back();
            f = 0;
            return;
        }
        // Shifts one key by a whole length so that the pair surrounds t. With Length 2 and keys at
        // 0.5 and 1.5, t = 0.25 gives ta = -0.5, tb = 0.5 and f = 0.75, while t = 1.75 gives ta =
        // 1.5, tb = 2.5 and f = 0.25.
        ta = a->Time - (next == keys.begin() ? length : 0);
        tb = b->Time + (next == keys.end() ? length : 0);
    } else {
        a = &*(next - 1);
        b = &*next;
        ta = a->Time;
        tb = b->Time;
    }
    f = tb > ta ? std::clamp((t - ta) / (tb - ta), 0.0f, 1.0f) : 1.0f;
}

} // namespace

BoneTrack& AnimationClip::TrackFor(std::string_view bone, int boneIndex) {
    for (BoneTrack& track : Tracks)
        if (bone.empty() ? track.BoneName.empty() && track.BoneIndex == boneIndex : track.BoneName == bone)
            return track;
    // The returned reference points into Tracks, so it holds only until another track is added.
    Tracks.push_back({std::string(bone), bone.empty() ? boneIndex : -1, {}});
    return Tracks.back();
}

void AnimationClip::AddRotationKey(std::string_view bone, float time, Quat value) {
    InsertKey(TrackFor(bone, -1).Keys, RotationKey{time, glm::normalize(value)});
}

void AnimationClip::AddRotationKey(int boneIndex, float time, Quat value) {
    InsertKey(TrackFor({}, boneIndex).Keys, RotationKey{time, glm::normalize(value)});
}

void AnimationClip::AddRootHeightKey(float time, float height) {
    InsertKey(RootHeight, FloatKey{time, height});
}

float AnimationClip::LocalTime(float playTime) const {
    if (!(Length > 0)) return 0;
    if (!Loop) return std::clamp(playTime, 0.0f, Length);
    float t = std::fmod(playTime, Length);
    // fmod keeps the sign of playTime: -0.5 with Length 2 stays -0.5 and becomes 1.5 here.
    if (t < 0) t += Length;
    // fmod of a value just below a multiple of Length can round up to Length itself.
    return t < Length ? t : 0.0f;
}

Quat AnimationClip::SampleRotation(const BoneTrack& track, float clipTime) const {
    if (track.Keys.empty()) return Math::Identity();
    if (track.Keys.size() == 1) return track.Keys.front().Value;
    const RotationKey *a = nullptr, *b = nullptr;
    float f = 0;
    Neighbours(track.Keys, clipTime, Length, Loop, a, b, f);
    return glm::slerp(a->Value, b->Value, f);
}

float AnimationClip::SampleRootHeight(float clipTime, float fallback) const {
    if (RootHeight.empty()) return fallback;
    if (RootHeight.size() == 1) return RootHeight.front().Value;
    const FloatKey *a = nullptr, *b = nullptr;
    float f = 0;
    Neighbours(RootHeight, clipTime, Length, Loop, a, b, f);
    return a->Value + (b->Value - a->Value) * f;
}

} // namespace engine
