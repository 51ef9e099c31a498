// The software mixer driven as a device would drive it, without one: what each frame holds when two
// clips overlap, at a volume, paused and resumed, when a clip ends or loops, and at another rate.
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

// Plays short hand-written clips through a Mixer and compares the frames it writes with sums
// worked out by hand. Each test starts voices under numeric ids, then pulls frames through
// MixMono, which continues from where the previous call left the voices, so the order and size of
// the pulls decide what a test sees. The last test has a one-channel mixer and calls Mix itself,
// because MixMono reads pairs of values.
std::shared_ptr<AudioClip> Samples(std::vector<float> samples, int rate = 44100) {
    return std::make_shared<AudioClip>("clip", std::move(samples), rate);
}

std::shared_ptr<AudioClip> Constant(float value, size_t count) {
    return Samples(std::vector<float>(count, value));
}

// `frames` stereo frames mixed now; both channels must agree, and the left one is returned.
std::vector<float> MixMono(Mixer& mixer, size_t frames) {
    std::vector<float> out(frames * 2, 99.0f); // junk: Mix must write every value
    mixer.Mix(out.data(), frames);
    std::vector<float> left;
    for (size_t f = 0; f < frames; ++f) {
        // Exact equality holds because both channels must carry the same computed value, not
        // merely a close one.
        EXPECT_EQ(out[f * 2], out[f * 2 + 1]) << "channels differ at frame " << f;
        left.push_back(out[f * 2]);
    }
    return left;
}

TEST(Mixer, TwoClipsAddUpFrameByFrameAndTheShorterOneEndsAfterItsLastSample) {
    Mixer mixer(44100, 2);
    ASSERT_TRUE(mixer.Start(1, Samples({0.1f, 0.2f, 0.3f}), 1, false));
    ASSERT_TRUE(mixer.Start(2, Constant(0.5f, 6), 1, false));
    EXPECT_EQ(mixer.VoiceCount(), 2u);

    // Two of the short clip's three samples are used up here: 0.1 + 0.5, then 0.2 + 0.5.
    std::vector<float> first = MixMono(mixer, 2);
    EXPECT_FLOAT_EQ(first[0], 0.6f);
    EXPECT_FLOAT_EQ(first[1], 0.7f);
    EXPECT_TRUE(mixer.IsPlaying(1));

    // Starts at the third sample, 0.3 + 0.5, and then crosses the end of the short clip in the
    // middle of one call.
    std::vector<float> second = MixMono(mixer, 3);
    EXPECT_FLOAT_EQ(second[0], 0.8f);
    EXPECT_FLOAT_EQ(second[1], 0.5f) << "the short clip is over: silence, not its last sample again";
    EXPECT_FLOAT_EQ(second[2], 0.5f);
    EXPECT_FALSE(mixer.IsPlaying(1)) << "a clip ends with its last sample";
    EXPECT_EQ(mixer.Volume(1), 0.0f);
    EXPECT_TRUE(mixer.IsPlaying(2));

    // Five of the six samples are gone, so one remains and the rest of the buffer must be filled
    // with zeros.
    std::vector<float> third = MixMono(mixer, 3);
    EXPECT_FLOAT_EQ(third[0], 0.5f);
    EXPECT_FLOAT_EQ(third[1], 0.0f);
    EXPECT_FALSE(mixer.IsPlaying(2)) << "ended exactly at its sixth frame";
    EXPECT_EQ(mixer.VoiceCount(), 0u);

    mixer.Collect();
    EXPECT_TRUE(mixer.Start(3, Constant(0.25f, 2), 1, false)) << "ended voices free their slots";
}

TEST(Mixer, VolumeScalesEachVoiceIsClampedAndChangesTakeEffectAtTheNextMix) {
    struct Case {
        float Volume;
        float Heard; // of a sample of 0.8
    };
    // Volumes outside 0 to 1 are clamped, so 1.5 is heard as 0.8 * 1 and -1 as silence, not as an
    // inverted sample.
    const Case cases[] = {{0.5f, 0.4f}, {1.0f, 0.8f}, {1.5f, 0.8f}, {0.0f, 0.0f}, {-1.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("volume " + std::to_string(c.Volume));
        Mixer mixer(44100, 2);
        // At 100 samples the clip cannot run out in the two frames mixed, so the IsPlaying check
        // below depends on volume alone.
        ASSERT_TRUE(mixer.Start(7, Constant(0.8f, 100), c.Volume, false));
        EXPECT_FLOAT_EQ(MixMono(mixer, 1)[0], c.Heard);
        EXPECT_FLOAT_EQ(mixer.Volume(7), std::min(std::max(c.Volume, 0.0f), 1.0f));
        // 0.8 * 0.25 gives 0.2 in the very next frame; a gradual fade to the new volume would fail
        // here.
        mixer.SetVolume(7, 0.25f);
        EXPECT_FLOAT_EQ(MixMono(mixer, 1)[0], 0.2f);
        EXPECT_TRUE(mixer.IsPlaying(7)) << "a silent voice still plays";
    }
}

TEST(Mixer, PausedWritesSilenceAndEveryVoiceResumesWhereItStopped) {
    Mixer mixer(44100, 2);
    ASSERT_TRUE(mixer.Start(1, Samples({0.1f, 0.2f, 0.3f, 0.4f}), 1, false));
    EXPECT_FLOAT_EQ(MixMono(mixer, 1)[0], 0.1f);
    mixer.SetPaused(true);
    EXPECT_TRUE(mixer.Paused());
    // 64 frames are far more than the three samples left, so a voice that kept advancing while
    // paused would be over by now.
    for (float v : MixMono(mixer, 64))
        EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(mixer.IsPlaying(1)) << "pausing is no end";
    mixer.SetPaused(false);
    std::vector<float> resumed = MixMono(mixer, 4);
    EXPECT_FLOAT_EQ(resumed[0], 0.2f);
    EXPECT_FLOAT_EQ(resumed[1], 0.3f);
    EXPECT_FLOAT_EQ(resumed[2], 0.4f);
    EXPECT_FLOAT_EQ(resumed[3], 0.0f);
    EXPECT_FALSE(mixer.IsPlaying(1));
}

TEST(Mixer, ALoopingVoiceWrapsToItsStartUntilStopped) {
    Mixer mixer(44100, 2);
    ASSERT_TRUE(mixer.Start(1, Samples({0.1f, 0.2f, 0.3f}), 1, true));
    // Seven frames are two full passes and one sample more, so the wrap is crossed twice inside a
    // single call.
    std::vector<float> out = MixMono(mixer, 7);
    const float expected[] = {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f};
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_FLOAT_EQ(out[i], expected[i]) << "frame " << i;
    EXPECT_TRUE(mixer.IsPlaying(1));
    mixer.Stop(1);
    EXPECT_FALSE(mixer.IsPlaying(1));
    EXPECT_EQ(MixMono(mixer, 1)[0], 0.0f);
}

TEST(Mixer, TheSumIsCutToFullScaleAndStopAllSilencesEverything) {
    Mixer mixer(44100, 2);
    ASSERT_TRUE(mixer.Start(1, Constant(0.75f, 10), 1, false));
    ASSERT_TRUE(mixer.Start(2, Constant(0.75f, 10), 1, false));
    ASSERT_TRUE(mixer.Start(3, Constant(-0.5f, 10), 1, false));
    // The cut must come after all voices are added: cutting after each one would give 1.0 - 0.5 =
    // 0.5 here.
    EXPECT_FLOAT_EQ(MixMono(mixer, 1)[0], 1.0f) << "0.75 + 0.75 - 0.5 is over full scale";
    mixer.Stop(3);
    EXPECT_FLOAT_EQ(MixMono(mixer, 1)[0], 1.0f);
    mixer.StopAll();
    EXPECT_EQ(mixer.VoiceCount(), 0u);
    EXPECT_EQ(MixMono(mixer, 1)[0], 0.0f);
}

TEST(Mixer, AClipAtHalfTheRateLastsTwiceAsManyFramesBetweenItsSamples) {
    Mixer mixer(44100, 2);
    ASSERT_TRUE(mixer.Start(1, Samples({0.2f, 0.4f, 0.6f}, 22050), 1, false));
    std::vector<float> out = MixMono(mixer, 7);
    // The clip advances half a sample per frame, so odd frames lie midway between neighbours: (0.2
    // + 0.4) / 2 = 0.3. Frame 5 is at position 2.5, past the last sample, and blends 0.6 with
    // silence to 0.3; frame 6 is at 3.0, the end.
    const float expected[] = {0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.3f, 0.0f};
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-6f) << "frame " << i;
    EXPECT_FALSE(mixer.IsPlaying(1)) << "three samples at half the rate are six frames";
}

TEST(Mixer, RefusesWhatItCannotPlayAndMoreVoicesThanItHolds) {
    Mixer mixer(44100, 1);
    EXPECT_FALSE(mixer.Start(1, nullptr, 1, false));
    EXPECT_FALSE(mixer.Start(1, Samples({}), 1, false));
    EXPECT_FALSE(mixer.Start(0, Constant(0.1f, 4), 1, false)) << "0 is no voice";
    // This clip is given a function instead of samples, and nothing has run it yet, so Start has
    // to refuse it rather than call the function.
    auto unready = std::make_shared<AudioClip>("later", 4, [] { return std::vector<float>(4, 0.1f); });
    EXPECT_FALSE(mixer.Start(1, unready, 1, false)) << "the mixer never synthesises on the device's thread";

    auto clip = Constant(0.001f, 4);
    // Looping keeps all slots taken. The refused starts above must not have used one up, or the
    // last start here would fail.
    for (VoiceId v = 1; v <= Mixer::MaxVoices; ++v)
        ASSERT_TRUE(mixer.Start(v, clip, 1, true));
    EXPECT_FALSE(mixer.Start(Mixer::MaxVoices + 1, clip, 1, true));
    // No Collect or Mix comes between the stop and the next start, so Stop alone must make the
    // slot available.
    mixer.Stop(5);
    EXPECT_TRUE(mixer.Start(Mixer::MaxVoices + 1, clip, 1, true)) << "a stopped voice frees its slot";
    float out[2] = {};
    mixer.Mix(out, 2);
    // 0.256 is 256 voices at 0.001, so this number has to change along with MaxVoices. The sum
    // stays well under full scale, and the tolerance absorbs the rounding of that many float
    // additions.
    EXPECT_NEAR(out[0], 0.256f, 1e-5f) << "one channel: every voice at 0.001";
}

} // namespace
} // namespace engine
