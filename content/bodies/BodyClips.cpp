// The body's clips. Walk and run are solved for their speeds: every key places each foot by two-bone
// inverse kinematics, planted feet moving back at exactly the speed the body travels (so feet do not
// slide on the street), the hips lowered where a long stride needs it. Falls end lying on the ground.
#include "content/bodies/BodyModel.h"
#include "engine/core/Math.h"

#include <algorithm>
#include <cmath>

namespace content::bodies {
namespace {

using engine::Quat;
using engine::Vec3;
namespace Math = engine::Math;

constexpr float Pi = 3.14159265358979f;
constexpr float Deg = 180.0f / Pi;

Quat RotX(float degrees) {
    return Math::AngleAxis(degrees, {1, 0, 0});
}
Quat RotY(float degrees) {
    return Math::AngleAxis(degrees, {0, 1, 0});
}
Quat RotZ(float degrees) {
    return Math::AngleAxis(degrees, {0, 0, 1});
}

struct Legs {
    float Thigh, Shin, HipDrop, AnkleHeight, StandingHips;
};

Legs Measure(const engine::Skeleton& sk) {
    const auto& b = sk.Bones();
    Legs l;
    l.Thigh = -b[LowerLegL].LocalPosition.y;
    l.Shin = -b[FootL].LocalPosition.y;
    l.HipDrop = -b[UpperLegL].LocalPosition.y;
    l.StandingHips = b[Hips].LocalPosition.y;
    l.AnkleHeight = l.StandingHips - l.HipDrop - l.Thigh - l.Shin;
    return l;
}

// Where a foot's ankle is at a phase of the gait, relative to the point under its hip: forward (z) and
// height above the ground (y). Planted for the first `stance` of the cycle, sliding back at the
// body's speed; then swung forward, lifted.
Vec3 AnkleAt(const GaitShape& g, float lift, float ankleHeight, float phase) {
    phase -= std::floor(phase);
    const float stride = g.Speed * g.Stance * g.Cycle;
    if (phase < g.Stance) return {0, ankleHeight, stride * (0.5f - phase / g.Stance)};
    const float s = (phase - g.Stance) / (1 - g.Stance);
    return {0, ankleHeight + lift * std::sin(Pi * s), stride * (-0.5f + (0.5f - 0.5f * std::cos(Pi * s)))};
}

// Hip, knee and ankle angles (about X, the clip's sign: positive turns forward down) that put the ankle
// at `target` below a hip at height `hipY`, the knee forward, the foot level plus `toe`.
void SolveLeg(const Legs& l, float hipY, Vec3 target, float toe, float& hip, float& knee, float& ankle) {
    const float dz = target.z, dy = target.y - hipY;
    const float reach = (l.Thigh + l.Shin) * 0.9995f;
    const float d = std::min(std::sqrt(dz * dz + dy * dy), reach);
    const float toTarget = std::atan2(dz, -dy);
    const float atHip =
        std::acos(std::clamp((l.Thigh * l.Thigh + d * d - l.Shin * l.Shin) / (2 * l.Thigh * d), -1.0f, 1.0f));
    const float inner = std::acos(
        std::clamp((l.Thigh * l.Thigh + l.Shin * l.Shin - d * d) / (2 * l.Thigh * l.Shin), -1.0f, 1.0f));
    hip = -(toTarget + atHip) * Deg;
    knee = (Pi - inner) * Deg;
    ankle = -(hip + knee) + toe;
}

std::shared_ptr<engine::AnimationClip> Gait(const engine::Skeleton& sk, const char* name, const GaitShape& g,
                                            bool run) {
    const Legs l = Measure(sk);
    auto clip = std::make_shared<engine::AnimationClip>();
    clip->Name = name;
    clip->Length = g.Cycle;
    clip->Loop = true;
    const float lift = run ? 0.2f : 0.075f;
    const float baseHips = l.StandingHips - (run ? 0.05f : 0.012f);
    const float bounce = run ? 0.03f : 0.012f;
    const float stride = g.Speed * g.Stance * g.Cycle;
    constexpr int keys = 24;
    for (int k = 0; k < keys; ++k) {
        const float phase = static_cast<float>(k) / keys, t = phase * g.Cycle;
        const Vec3 feet[2] = {AnkleAt(g, lift, l.AnkleHeight, phase),
                              AnkleAt(g, lift, l.AnkleHeight, phase + 0.5f)};
        // Highest the hips can be with every planted foot still reached, below the gait's own bob.
        float hipY = baseHips - bounce * (0.5f + 0.5f * std::cos(4 * Pi * phase));
        for (int f = 0; f < 2; ++f) {
            const float p = f == 0 ? phase : phase + 0.5f;
            if (p - std::floor(p) >= g.Stance) continue;
            const float reach = (l.Thigh + l.Shin) * 0.995f;
            hipY = std::min(hipY, l.HipDrop + feet[f].y + std::sqrt(reach * reach - feet[f].z * feet[f].z));
        }
        clip->AddRootHeightKey(t, hipY);
        for (int f = 0; f < 2; ++f) {
            const float p = (f == 0 ? phase : phase + 0.5f) - std::floor(f == 0 ? phase : phase + 0.5f);
            const float swing = p < g.Stance ? 0 : std::sin(Pi * (p - g.Stance) / (1 - g.Stance));
            float hip, knee, ankle;
            SolveLeg(l, hipY - l.HipDrop, feet[f], (run ? 25.0f : 12.0f) * swing, hip, knee, ankle);
            const int upper = f == 0 ? UpperLegL : UpperLegR;
            clip->AddRotationKey(upper, t, RotX(hip));
            clip->AddRotationKey(upper + 1, t, RotX(knee));
            clip->AddRotationKey(upper + 2, t, RotX(ankle));
        }
        // Each arm swings with the opposite leg; the chest turns a little against the hips.
        const float leftAhead = feet[0].z / (stride * 0.5f), rightAhead = feet[1].z / (stride * 0.5f);
        const float swingAmp = run ? 34.0f : 20.0f;
        clip->AddRotationKey(UpperArmL, t, RotZ(-4) * RotX(-swingAmp * rightAhead));
        clip->AddRotationKey(UpperArmR, t, RotZ(4) * RotX(-swingAmp * leftAhead));
        const float elbow = run ? -70.0f : -18.0f;
        clip->AddRotationKey(LowerArmL, t, RotX(elbow - (run ? 15.0f : 8.0f) * std::max(0.0f, rightAhead)));
        clip->AddRotationKey(LowerArmR, t, RotX(elbow - (run ? 15.0f : 8.0f) * std::max(0.0f, leftAhead)));
        clip->AddRotationKey(Spine, t, RotX(run ? 10.0f : 2.0f) * RotY((run ? 5.0f : 3.0f) * leftAhead));
        clip->AddRotationKey(Chest, t, RotY((run ? 7.0f : 4.0f) * leftAhead));
        clip->AddRotationKey(Head, t, RotX(run ? -6.0f : -1.0f) * RotY(-(run ? 6.0f : 4.0f) * leftAhead));
    }
    return clip;
}

std::shared_ptr<engine::AnimationClip> Idle(const engine::Skeleton& sk) {
    auto clip = std::make_shared<engine::AnimationClip>();
    clip->Name = "Idle";
    clip->Length = 4;
    clip->Loop = true;
    const float hips = sk.Bones()[Hips].LocalPosition.y;
    for (int k = 0; k < 4; ++k) {
        const float t = static_cast<float>(k), breath = k % 2 ? 1.0f : -1.0f;
        clip->AddRootHeightKey(t, hips - 0.004f * (breath + 1));
        clip->AddRotationKey(Chest, t, RotX(1.2f * breath));
        clip->AddRotationKey(Head, t, RotY(k == 1 ? 8.0f : k == 3 ? -6.0f : 0.0f) * RotX(-1.5f * breath));
        clip->AddRotationKey(UpperArmL, t, RotZ(-3 - breath) * RotX(3));
        clip->AddRotationKey(UpperArmR, t, RotZ(3 + breath) * RotX(3));
        clip->AddRotationKey(LowerArmL, t, RotX(-10));
        clip->AddRotationKey(LowerArmR, t, RotX(-10));
    }
    return clip;
}

// A body folding at the knees and toppling over its hips, forwards (pitch +1) or backwards (-1), to lie
// flat at the end. Played once.
std::shared_ptr<engine::AnimationClip> Fall(const engine::Skeleton& sk, const char* name, float pitch) {
    auto clip = std::make_shared<engine::AnimationClip>();
    clip->Name = name;
    clip->Length = 1.1f;
    clip->Loop = false;
    const float hips = sk.Bones()[Hips].LocalPosition.y;
    struct Key {
        float T, Tilt, Height, Thigh, Knee, Spread, ArmForward, Elbow, Foot, Head;
    };
    const bool forwards = pitch > 0;
    const Key keys[] = {
        {0.0f, 0, hips, 0, 0, 6, 0, -10, 0, 0},
        {0.3f, 14, hips - 0.1f, -22, 48, 25, forwards ? -35.0f : -15.0f, -30, 10, forwards ? -12.0f : 14.0f},
        {0.7f, 62, 0.5f, -28, 45, forwards ? 45.0f : 60.0f, forwards ? -70.0f : -10.0f, -35,
         forwards ? 40.0f : 20.0f, forwards ? -15.0f : 12.0f},
        {0.95f, 88, 0.16f, -5, 10, 40, forwards ? -5.0f : 0.0f, -20, forwards ? 65.0f : 20.0f,
         forwards ? -8.0f : 5.0f},
        {1.1f, 90, 0.12f, -3, 6, 38, forwards ? 4.0f : 0.0f, -15, forwards ? 68.0f : 20.0f,
         forwards ? -6.0f : 4.0f},
    };
    for (const Key& k : keys) {
        clip->AddRootHeightKey(k.T, k.Height);
        clip->AddRotationKey(Hips, k.T, RotX(pitch * k.Tilt));
        for (int side = 0; side < 2; ++side) {
            const float sx = side == 0 ? -1.0f : 1.0f;
            const int leg = side == 0 ? UpperLegL : UpperLegR;
            const int arm = side == 0 ? UpperArmL : UpperArmR;
            clip->AddRotationKey(leg, k.T, RotX(k.Thigh) * RotZ(sx * 4 * k.T));
            clip->AddRotationKey(leg + 1, k.T, RotX(k.Knee));
            clip->AddRotationKey(leg + 2, k.T, RotX(k.Foot));
            clip->AddRotationKey(arm, k.T, RotZ(sx * k.Spread) * RotX(k.ArmForward));
            clip->AddRotationKey(arm + 1, k.T, RotX(k.Elbow));
        }
        clip->AddRotationKey(Head, k.T, RotX(k.Head));
    }
    return clip;
}

} // namespace

std::vector<std::shared_ptr<const engine::AnimationClip>> BuildClips(const engine::Skeleton& sk) {
    return {Idle(sk), Gait(sk, "Walk", WalkGait, false), Gait(sk, "Run", RunGait, true),
            Fall(sk, "FallForward", 1), Fall(sk, "FallBackward", -1)};
}

std::shared_ptr<engine::AnimatorController>
BuildController(const std::vector<std::shared_ptr<const engine::AnimationClip>>& clips) {
    auto c = std::make_shared<engine::AnimatorController>();
    for (const char* flag : {"Walk", "Escape", "DeathF", "DeathB"})
        c->AddParameter(flag);
    const int idle = c->AddState("Idle", clips[0]);
    const int walk = c->AddState("Walk", clips[1]);
    const int run = c->AddState("Run", clips[2]);
    const int fallF = c->AddState("FallForward", clips[3]);
    const int fallB = c->AddState("FallBackward", clips[4]);
    // Deaths first, from every living state only: a fallen body stays down, whatever flags follow.
    for (int from : {idle, walk, run}) {
        c->AddTransition(from, fallF, {{"DeathF", true}}, 0.15f);
        c->AddTransition(from, fallB, {{"DeathB", true}}, 0.15f);
    }
    c->AddTransition(idle, run, {{"Escape", true}}, 0.2f);
    c->AddTransition(walk, run, {{"Escape", true}}, 0.2f);
    c->AddTransition(idle, walk, {{"Walk", true}, {"Escape", false}}, 0.25f);
    c->AddTransition(run, walk, {{"Walk", true}, {"Escape", false}}, 0.3f);
    c->AddTransition(walk, idle, {{"Walk", false}, {"Escape", false}}, 0.25f);
    c->AddTransition(run, idle, {{"Walk", false}, {"Escape", false}}, 0.3f);
    c->SetDefaultState(idle);
    return c;
}

} // namespace content::bodies
