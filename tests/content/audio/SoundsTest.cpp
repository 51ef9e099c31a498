// The synthesised clips: length, level, determinism, seamless loops and the shape of the shot.
#include "content/audio/Sounds.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace content::Sounds {
namespace {

using engine::AudioClip;

struct ClipCase {
    std::string Name;
    std::function<std::shared_ptr<AudioClip>()> Cached, Make;
    double Seconds;
};

void PrintTo(const ClipCase& c, std::ostream* out) {
    *out << c.Name;
}
std::string CaseName(const ::testing::TestParamInfo<ClipCase>& info) {
    return info.param.Name;
}

class GeneratedClip : public ::testing::TestWithParam<ClipCase> {};
class GeneratedLoop : public ::testing::TestWithParam<ClipCase> {};

const ClipCase Shot{"RifleShot", RifleShot, MakeRifleShot, 0.6};
const ClipCase Street{"StreetAmbience", StreetAmbience, MakeStreetAmbience, 8};
const ClipCase Theme{"MenuTheme", MenuTheme, MakeMenuTheme, 16};

float Rms(const std::vector<float>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(s[i]) * s[i];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(to - from)));
}

TEST_P(GeneratedClip, HasItsLengthAtTheGameRateAndIsTheSameClipOnEveryCall) {
    std::shared_ptr<AudioClip> clip = GetParam().Cached();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Name(), GetParam().Name);
    EXPECT_EQ(clip->SampleRate(), 44100);
    EXPECT_NEAR(clip->Duration(), GetParam().Seconds, 1.0 / 44100);
    EXPECT_EQ(GetParam().Cached(), clip);
}

TEST_P(GeneratedClip, IsMadeTheSameWayEveryTime) {
    std::shared_ptr<AudioClip> fresh = GetParam().Make(), cached = GetParam().Cached();
    ASSERT_NE(fresh, cached);
    EXPECT_EQ(fresh->Samples(), cached->Samples());
}

TEST_P(GeneratedClip, IsAudibleAndPeakNormalisedBelowFullScale) {
    const std::vector<float>& s = GetParam().Cached()->Samples();
    float peak = 0;
    for (float v : s) {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, std::abs(v));
    }
    EXPECT_NEAR(peak, 0.89f, 1e-4f);
    EXPECT_GT(Rms(s, 0, s.size()), 0.02f);
}

float Percentile99(std::vector<float> values) {
    auto at = values.begin() + static_cast<long>(values.size() * 99 / 100);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// How far each sample of a loop is from what a linear predictor of order 16, fitted to the whole loop
// (taken as circular), expects from the samples before it. Low-frequency parts that do not line up
// at the seam hide among bright noise in plain sample steps, but stand out here.
std::vector<float> PredictionErrors(const std::vector<float>& s) {
    constexpr size_t Order = 16;
    const size_t n = s.size();
    // The loop with its last Order samples in front and its first Order behind, so that every index
    // used below is plain: x[Order + i] is s[i] for i in [-Order, n + Order).
    std::vector<double> x(n + 2 * Order);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = s[(i + n - Order) % n];
    const double* loop = x.data() + Order;
    std::vector<double> r(Order + 1), a(Order + 1), previous;
    for (size_t k = 0; k <= Order; ++k)
        for (size_t i = 0; i < n; ++i)
            r[k] += loop[i] * loop[i + k];
    // Levinson-Durbin.
    a[0] = 1;
    double error = r[0];
    for (size_t i = 1; i <= Order; ++i) {
        double acc = r[i];
        for (size_t j = 1; j < i; ++j)
            acc += a[j] * r[i - j];
        double k = -acc / error;
        previous = a;
        for (size_t j = 1; j < i; ++j)
            a[j] = previous[j] + k * previous[i - j];
        a[i] = k;
        error *= 1 - k * k;
    }
    std::vector<float> errors(n);
    for (size_t i = 0; i < n; ++i) {
        double e = 0;
        for (size_t j = 0; j <= Order; ++j)
            e += a[j] * x[Order + i - j];
        errors[i] = static_cast<float>(std::abs(e));
    }
    return errors;
}

// Played in a loop, the end runs into the start as smoothly as the clip runs anywhere else: the step
// across the seam is no larger than a typical step, the first samples after it are as predictable as
// typical ones, and the level does not sag around the seam (nor anywhere else).
TEST_P(GeneratedLoop, LoopsWithoutASeam) {
    const std::vector<float>& s = GetParam().Cached()->Samples();
    std::vector<float> steps(s.size() - 1);
    for (size_t i = 0; i + 1 < s.size(); ++i)
        steps[i] = std::abs(s[i + 1] - s[i]);
    float typicalStep = Percentile99(steps);
    EXPECT_GT(typicalStep, 0.0f);
    EXPECT_LE(std::abs(s.front() - s.back()), typicalStep);

    std::vector<float> errors = PredictionErrors(s);
    float typicalError = Percentile99(errors);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_LE(errors[i], typicalError) << "sample " << i << " after the seam";

    size_t window = 4410; // 0.1 s
    float whole = Rms(s, 0, s.size());
    std::vector<float> across(s.end() - static_cast<long>(window / 2), s.end());
    across.insert(across.end(), s.begin(), s.begin() + static_cast<long>(window / 2));
    EXPECT_GT(Rms(across, 0, across.size()), 0.3f * whole);
    for (size_t from = 0; from + window <= s.size(); from += window)
        EXPECT_GT(Rms(s, from, from + window), 0.2f * whole) << "at " << from / 44100.0 << " s";
}

INSTANTIATE_TEST_SUITE_P(Sounds, GeneratedClip, ::testing::Values(Shot, Street, Theme), CaseName);
INSTANTIATE_TEST_SUITE_P(Sounds, GeneratedLoop, ::testing::Values(Street, Theme), CaseName);

TEST(RifleShot, CracksAtOnceThenDecaysToSilenceWithoutAClick) {
    const std::vector<float>& s = RifleShot()->Samples();
    auto peakAt =
        std::max_element(s.begin(), s.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_LT(peakAt - s.begin(), 44100 * 20 / 1000) << "the loudest moment is in the first 20 ms";
    EXPECT_EQ(s.front(), 0.0f);
    EXPECT_EQ(s.back(), 0.0f);

    size_t tenth = 4410;
    float first = Rms(s, 0, tenth), second = Rms(s, tenth, 2 * tenth),
          last = Rms(s, s.size() - tenth, s.size());
    EXPECT_LT(second, 0.5f * first) << "most of the energy is in the first 0.1 s";
    EXPECT_GT(second, 0.01f * first) << "the echoes and the tail carry on";
    EXPECT_LT(last, 0.05f * first);
}

} // namespace
} // namespace content::Sounds
