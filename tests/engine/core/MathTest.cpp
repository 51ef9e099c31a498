// The game's space and rotations: left-handed, Y up, +X right, +Z forward, angles in degrees.
#include "engine/core/Math.h"

#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>

namespace engine {
namespace {

// Checks the engine's rotation and angle helpers against hand-worked cases and random sweeps.
// Vectors are compared component by component, while rotations are compared by where they send the
// axes, so that a quaternion and its negation count as equal. The parameterised suites keep their
// inputs and expected results in tables. The round-trip tests convert angles to a rotation, read
// angles back and compare the rotations these give, because different angles can describe the same
// turn.
void ExpectNear(Vec3 actual, Vec3 expected, float tolerance, const std::string& what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Largest distance between where the two rotations send the three axes.
float AxisError(Quat a, Quat b) {
    float worst = 0;
    // Three axes pin down a rotation completely; a single one would miss any turn about itself.
    for (Vec3 axis : {Math::Right(), Math::Up(), Math::Forward()})
        worst = std::max(worst, glm::length(a * axis - b * axis));
    return worst;
}

struct TurnCase {
    const char* Name;
    // Degrees about x, y and z: pitch, yaw and roll.
    Vec3 Angles;
    Vec3 From;
    Vec3 To;
    friend void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.Name; }
};

class FromEuler : public ::testing::TestWithParam<TurnCase> {};

// Checks the turn order along with the signs. With angles {90, 90, 0}, pitch takes up to forward
// and yaw then takes forward to right; yaw first would leave up alone and end at forward.
TEST_P(FromEuler, TurnsZThenXThenY) {
    const TurnCase& c = GetParam();
    ExpectNear(Math::FromEuler(c.Angles) * c.From, c.To, 1e-5f);
    // The overload with three floats must agree with the one that takes a vector.
    ExpectNear(Math::FromEuler(c.Angles.x, c.Angles.y, c.Angles.z) * c.From, c.To, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FromEuler,
    ::testing::Values(TurnCase{"YawRightTurnsForwardToRight", {0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
                      TurnCase{"YawRightTurnsRightToBack", {0, 90, 0}, {1, 0, 0}, {0, 0, -1}},
                      TurnCase{"PitchDownTurnsForwardToDown", {90, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                      TurnCase{"PitchDownTurnsUpToForward", {90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                      TurnCase{"RollTurnsRightToUp", {0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
                      TurnCase{"NegativeYawTurnsForwardToLeft", {0, -90, 0}, {0, 0, 1}, {-1, 0, 0}},
                      TurnCase{"FullTurnsChangeNothing", {360, -720, 1080}, {0.6f, 0, 0.8f}, {0.6f, 0, 0.8f}},
                      // Orders: x before y, and z before x and y (roll sends right to up, then pitch sends up
                      // to forward; pitch first would leave right alone and roll would send it up).
                      TurnCase{"PitchThenYawSendsUpToRight", {90, 90, 0}, {0, 1, 0}, {1, 0, 0}},
                      TurnCase{"RollThenYawSendsRightToUp", {0, 90, 90}, {1, 0, 0}, {0, 1, 0}},
                      TurnCase{"RollThenPitchSendsRightToForward", {90, 0, 90}, {1, 0, 0}, {0, 0, 1}}),
    [](const auto& info) { return std::string(info.param.Name); });

struct EulerCase {
    const char* Name;
    Vec3 In;
    // May differ from In by whole turns, or be another set of angles for the same rotation: a
    // pitch of 120 reads back as {60, 180, 180}.
    Vec3 Out; // what ToEuler reads back
    friend void PrintTo(const EulerCase& c, std::ostream* os) { *os << c.Name; }
};

class ToEuler : public ::testing::TestWithParam<EulerCase> {};

TEST_P(ToEuler, ReadsAnglesInZeroTo360ThatMapBackToTheSameRotation) {
    const EulerCase& c = GetParam();
    Quat q = Math::FromEuler(c.In);
    Vec3 out = Math::ToEuler(q);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(out[i], 0.0f) << "axis " << i;
        EXPECT_LT(out[i], 360.0f) << "axis " << i;
        // Compared through DeltaAngle, so that a reading of 359.999 counts as close to an expected
        // 0.
        EXPECT_NEAR(Math::DeltaAngle(out[i], c.Out[i]), 0, 2e-3f) << "axis " << i << " read " << out[i];
    }
    // The angles may be written differently from the input, but they must build the same rotation
    // again.
    EXPECT_LT(AxisError(Math::FromEuler(out), q), 1e-4f);
}

// In the straight-down cases yaw and roll work against each other, so {90, 30, 20} reads as yaw 30
// - 20 = 10. Straight up they add, so {-90, 30, 20} reads as yaw 30 + 20 = 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToEuler,
    ::testing::Values(EulerCase{"Identity", {0, 0, 0}, {0, 0, 0}},
                      EulerCase{"Plain", {10, 20, 30}, {10, 20, 30}},
                      EulerCase{"NegativePitch", {-10, 0, 0}, {350, 0, 0}},
                      EulerCase{"NegativeYaw", {0, -90, 0}, {0, 270, 0}},
                      EulerCase{"AllNegative", {-30, -45, -60}, {330, 315, 300}},
                      EulerCase{"YawPastAFullTurn", {0, 450, 0}, {0, 90, 0}},
                      EulerCase{"RollPastTwoTurns", {0, 0, 725}, {0, 0, 5}},
                      EulerCase{"PitchPastUpright", {120, 0, 0}, {60, 180, 180}},
                      EulerCase{"YawHalfTurn", {0, 180, 0}, {0, 180, 0}},
                      // Straight down or up: yaw and roll share an axis, all goes to yaw.
                      EulerCase{"StraightDown", {90, 30, 0}, {90, 30, 0}},
                      EulerCase{"StraightDownWithRoll", {90, 30, 20}, {90, 10, 0}},
                      EulerCase{"StraightUp", {270, 30, 0}, {270, 30, 0}},
                      EulerCase{"StraightUpWithRoll", {-90, 30, 20}, {270, 50, 0}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ToEulerRoundTrip, ManyRandomRotationsComeBackTheSame) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(1234);
    // Two full turns each way, so that the inputs also lie far outside the range ToEuler reads
    // back.
    std::uniform_real_distribution<float> angle(-720.0f, 720.0f);
    float worst = 0;
    Vec3 worstAngles{};
    for (int i = 0; i < 20000; ++i) {
        Vec3 in(angle(rng), angle(rng), angle(rng));
        Quat q = Math::FromEuler(in);
        Vec3 out = Math::ToEuler(q);
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(out[k] >= 0 && out[k] < 360) << out[k];
        float e = AxisError(Math::FromEuler(out), q);
        // Keeps the worst case and its input, so that a failure names the angles to look at.
        if (e > worst) {
            worst = e;
            worstAngles = in;
        }
    }
    EXPECT_LT(worst, 1e-4f) << "worst at " << worstAngles.x << ", " << worstAngles.y << ", " << worstAngles.z;
}

TEST(ToEulerRoundTrip, RotationsCloseToStraightUpOrDownComeBackTheSame) {
    float worst = 0;
    Vec3 worstAngles{};
    for (float base : {90.0f, 270.0f})
        for (float off :
             {-0.5f, -0.05f, -0.01f, -0.001f, -0.0001f, 0.0f, 0.0001f, 0.001f, 0.01f, 0.05f, 0.5f})
            for (float y : {0.0f, 33.0f, 181.0f})
                for (float z : {0.0f, 17.0f, 290.0f}) {
                    Vec3 in(base + off, y, z);
                    Quat q = Math::FromEuler(in);
                    // Only the rotations are compared. Near the poles a small change can shift
                    // degrees between yaw and roll, so the angles themselves need not match the
                    // input.
                    float e = AxisError(Math::FromEuler(Math::ToEuler(q)), q);
                    if (e > worst) {
                        worst = e;
                        worstAngles = in;
                    }
                }
    EXPECT_LT(worst, 1e-4f) << "worst at " << worstAngles.x << ", " << worstAngles.y << ", " << worstAngles.z;
}

TEST(Nlerp, TakesTheShortWayWhenTheSecondRotationHasTheOtherSign) {
    Quat a = Math::Identity();
    Quat b = -Math::FromEuler(0, 90, 0); // the same rotation as FromEuler(0, 90, 0), negated
    ASSERT_LT(glm::dot(a, b), 0);
    // Blending without flipping the sign would take the long way round, and halfway would be a yaw
    // of -135 degrees instead of 45.
    Quat half = Math::Nlerp(a, b, 0.5f);
    EXPECT_LT(AxisError(half, Math::FromEuler(0, 45, 0)), 1e-5f);
    EXPECT_LT(AxisError(Math::Nlerp(a, b, 0), a), 1e-6f);
    // The end point may come back as b or as its negation; AxisError accepts both.
    EXPECT_LT(AxisError(Math::Nlerp(a, b, 1), b), 1e-6f);
    // A plain weighted sum of two unit quaternions is shorter than 1, so the result has to be
    // normalised.
    EXPECT_NEAR(glm::length(half), 1.0f, 1e-6f);
}

TEST(Nlerp, BlendsTheSameWayWithoutAFlip) {
    Quat a = Math::FromEuler(0, 10, 0);
    Quat b = Math::FromEuler(0, 50, 0);
    // Halfway between yaws of 10 and 50 is 30; the weights are equal there, so the normalised
    // blend hits it exactly.
    EXPECT_LT(AxisError(Math::Nlerp(a, b, 0.5f), Math::FromEuler(0, 30, 0)), 1e-5f);
}

TEST(LookRotation, TurnsForwardToTheDirectionWithUpAsCloseAsPossible) {
    Vec3 dir = glm::normalize(Vec3(1, 1, 0));
    // Points the same way as dir but is not of unit length, so the length must not matter.
    Quat q = Math::LookRotation(Vec3(3, 3, 0));
    ExpectNear(q * Math::Forward(), dir, 1e-5f);
    EXPECT_NEAR(glm::dot(q * Math::Right(), Math::Up()), 0, 1e-6f); // no roll
    EXPECT_GT((q * Math::Up()).y, 0);
    EXPECT_NEAR(glm::dot(q, q), 1, 1e-5f);

    // Looking straight up leaves no direction to keep upright, so only the forward axis is
    // checked.
    ExpectNear(Math::LookRotation(Vec3(0, 5, 0)) * Math::Forward(), Vec3(0, 1, 0), 1e-5f);
    // A zero vector has no direction and gives the identity rather than NaN.
    EXPECT_LT(AxisError(Math::LookRotation(Vec3(0)), Math::Identity()), 1e-6f);
    EXPECT_LT(AxisError(Math::LookRotation(Vec3(1, 0, 0)), Math::FromEuler(0, 90, 0)), 1e-5f);
}

TEST(AngleAxis, TurnsAboutAnUnnormalisedAxisAndAZeroAxisDoesNothing) {
    // The axis has length 5; the angle must still come out as 90 degrees.
    ExpectNear(Math::AngleAxis(90, Vec3(0, 5, 0)) * Math::Forward(), Vec3(1, 0, 0), 1e-5f);
    EXPECT_LT(AxisError(Math::AngleAxis(90, Vec3(0)), Math::Identity()), 1e-6f);
}

struct AngleCase {
    float A;
    float B;
    float Wrapped; // WrapAngle(A)
    // The signed short way from A to B: 350 to 10 gives 20, and 10 to 350 gives -20. Exactly half
    // a turn, from -90 to 90, reads as +180.
    float Delta;   // DeltaAngle(A, B)
    friend void PrintTo(const AngleCase& c, std::ostream* os) { *os << c.A << " to " << c.B; }
};

class Angles : public ::testing::TestWithParam<AngleCase> {};

TEST_P(Angles, WrapIntoZeroTo360AndDifferTheShortWay) {
    const AngleCase& c = GetParam();
    EXPECT_NEAR(Math::WrapAngle(c.A), c.Wrapped, 1e-4f);
    EXPECT_NEAR(Math::DeltaAngle(c.A, c.B), c.Delta, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Angles,
                         ::testing::Values(AngleCase{0, 10, 0, 10}, AngleCase{350, 10, 350, 20},
                                           AngleCase{10, 350, 10, -20}, AngleCase{-90, 90, 270, 180},
                                           AngleCase{720, 0, 0, 0}, AngleCase{-1e-6f, 0, 0, 0},
                                           AngleCase{-370, 0, 350, 10}));

TEST(Angles, WrapNeverReturns360) {
    // In float, 360 - 1e-5 rounds to 360 itself, so adding a turn to a tiny negative angle is not
    // enough. 719.99999f is already stored as 720.
    for (float a : {-1e-7f, -1e-5f, 360.0f, -360.0f, 719.99999f}) {
        float w = Math::WrapAngle(a);
        EXPECT_GE(w, 0.0f) << a;
        EXPECT_LT(w, 360.0f) << a;
    }
}

TEST(Angles, BetweenDirectionsIgnoresLengthAndZeroVectorsReadZero) {
    EXPECT_NEAR(Math::Angle({1, 0, 0}, {0, 0, 5}), 90, 1e-4f);
    // The tolerance is wider here, because an arc cosine near -1 magnifies small rounding errors.
    EXPECT_NEAR(Math::Angle({1, 0, 0}, {-2, 0, 0}), 180, 1e-3f);
    // A zero vector would otherwise lead to a division by zero.
    EXPECT_EQ(Math::Angle({0, 0, 0}, {1, 0, 0}), 0);
}

TEST(Scalars, LerpClampsItsBlend) {
    EXPECT_EQ(Math::Lerp(2, 4, 0.5f), 3);
    // A blend of -1 stays at the first value and, below, a blend of 3 stops at the second, where
    // an unclamped blend would give 0 and 8.
    EXPECT_EQ(Math::Lerp(2, 4, -1), 2);
    EXPECT_EQ(Math::Lerp(2, 4, 3), 4);
    EXPECT_EQ(Math::Clamp01(1.5f), 1);
    EXPECT_EQ(Math::Clamp01(-0.5f), 0);
}

} // namespace
} // namespace engine
