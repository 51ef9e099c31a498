// A keyframed animation: local rotations of bones (by name, or by skeleton index when the name is
// empty) and the height of the root bone, over a length in seconds, looping or played once. Clips are
// immutable once built and shared by every animator that plays them.
#pragma once

#include "engine/core/Math.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct RotationKey {
    float Time = 0; // seconds from the clip's start
    Quat Value{1, 0, 0, 0};
};

struct FloatKey {
    float Time = 0;
    float Value = 0;
};

struct BoneTrack {
    std::string BoneName;          // empty: BoneIndex names the bone
    int BoneIndex = -1;            // index in the skeleton, used when BoneName is empty
    std::vector<RotationKey> Keys; // in ascending time
};

class AnimationClip {
public:
    std::string Name;
    float Length = 1; // seconds; a looping clip wraps here
    bool Loop = true;
    std::vector<BoneTrack> Tracks;
    std::vector<FloatKey> RootHeight; // height of the root bone (its local y); empty: the clip leaves it

    // Adds a key to the bone's track (made on first use), keeping keys in time order.
    void AddRotationKey(std::string_view bone, float time, Quat value);
    void AddRotationKey(int boneIndex, float time, Quat value);
    void AddRootHeightKey(float time, float height);

    // The clip's own time for a play time in seconds: wrapped into [0, Length) when looping, clamped to
    // [0, Length] otherwise (a clip played once holds its last pose).
    float LocalTime(float playTime) const;
    // Track values at a clip time (from LocalTime): spherical interpolation between the neighbouring
    // keys, linear for heights. Before the first key or after the last, a looping clip interpolates
    // across the wrap (last key to first key, Length apart); a clip played once holds the end key.
    Quat SampleRotation(const BoneTrack& track, float clipTime) const;
    float SampleRootHeight(float clipTime, float fallback) const;

private:
    BoneTrack& TrackFor(std::string_view bone, int boneIndex);
};

} // namespace engine
