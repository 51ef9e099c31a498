#include "engine/anim/AnimationClip.h"

#include "tests/engine/anim/AnimTestSupport.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

using testing_anim::AboutZ;
using testing_anim::SameRotation;

// Keys: 0 deg at 0.25 s, 90 deg at 0.75 s, in a clip 1 s long; heights 1.0 at 0.25 s, 0.5 at 0.75 s.
AnimationClip TwoKeyClip(bool loop) {
    AnimationClip clip;
    clip.Name = "swing";
    clip.Length = 1;
    clip.Loop = loop;
    clip.AddRotationKey("Fore", 0.75f, AboutZ(90));
    clip.AddRotationKey("Fore", 0.25f, AboutZ(0)); // out of order on purpose: keys are kept sorted
    clip.AddRootHeightKey(0.25f, 1.0f);
    clip.AddRootHeightKey(0.75f, 0.5f);
    return clip;
}

struct SampleCase {
    const char* What;
    bool Loop;
    float PlayTime;
    float Degrees; // expected turn about Z
    float Height;
};

TEST(AnimationClip, SamplesKeysWithSlerpAndWrapsOrClampsAtTheEnds) {
    const SampleCase cases[] = {
        {"on the first key", true, 0.25f, 0, 1.0f},
        {"half way between keys turns half way", true, 0.5f, 45, 0.75f},
        {"a quarter of the way", true, 0.375f, 22.5f, 0.875f},
        {"on the last key", true, 0.75f, 90, 0.5f},
        // Looping: after the last key the clip blends back towards the first, which comes again 1 s on.
        {"looping, past the last key, across the wrap", true, 1.0f, 45, 0.75f},
        {"looping, before the first key, across the wrap", true, 0.0f, 45, 0.75f},
        {"looping, a second lap reads as the first", true, 1.5f, 45, 0.75f},
        {"looping, many laps later", true, 10.375f, 22.5f, 0.875f},
        // Played once: before the first key it holds the first, after the length the last.
        {"once, before the first key", false, 0.0f, 0, 1.0f},
        {"once, between keys", false, 0.5f, 45, 0.75f},
        {"once, after the last key", false, 0.9f, 90, 0.5f},
        {"once, long after the end", false, 7.0f, 90, 0.5f},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.What);
        AnimationClip clip = TwoKeyClip(c.Loop);
        ASSERT_EQ(clip.Tracks.size(), 1u);
        const float t = clip.LocalTime(c.PlayTime);
        EXPECT_TRUE(SameRotation(clip.SampleRotation(clip.Tracks[0], t), AboutZ(c.Degrees)));
        EXPECT_NEAR(clip.SampleRootHeight(t, -1.0f), c.Height, 1e-5f);
    }
}

TEST(AnimationClip, LocalTimeWrapsWhenLoopingAndClampsOtherwise) {
    AnimationClip clip;
    clip.Length = 2;
    clip.Loop = true;
    EXPECT_FLOAT_EQ(clip.LocalTime(5.5f), 1.5f);
    EXPECT_FLOAT_EQ(clip.LocalTime(4.0f), 0.0f);
    clip.Loop = false;
    EXPECT_FLOAT_EQ(clip.LocalTime(5.5f), 2.0f);
    EXPECT_FLOAT_EQ(clip.LocalTime(-1.0f), 0.0f);
}

TEST(AnimationClip, AClipWithoutHeightKeysLeavesTheRootHeight) {
    AnimationClip clip;
    clip.AddRotationKey(0, 0, AboutZ(10));
    EXPECT_FLOAT_EQ(clip.SampleRootHeight(0.5f, 0.9f), 0.9f);
    ASSERT_EQ(clip.Tracks.size(), 1u);
    EXPECT_TRUE(clip.Tracks[0].BoneName.empty());
    EXPECT_EQ(clip.Tracks[0].BoneIndex, 0);
    EXPECT_TRUE(SameRotation(clip.SampleRotation(clip.Tracks[0], 0.7f), AboutZ(10)));
}

} // namespace
} // namespace engine
