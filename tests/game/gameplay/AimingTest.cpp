/*
 * Checks the player's aim by queueing raw input, stepping the engine by fixed frame times and
 * comparing angles with worked numbers. Input changes the wanted angles (PlayerYTargetAngle and
 * PlayerXTargetAngle) in the frame that reads it, while the object's rotation eases towards them
 * over later frames, so the two are checked apart. MakeRig has to run before a test touches
 * `look`. The sway and reload tests build their own objects instead and follow game time, the sway
 * tests taking a rifle of given stability from their parameter.
 */
#include "engine/input/Input.h"
#include "game/gameplay/GameController.h"
#include "tests/game/gameplay/ShootingTestSupport.h"

#include <cmath>

namespace game::testing_gameplay {
namespace {

using engine::RawInputEvent;
using engine::Vec2;

class Aiming : public GameplayTest {
protected:
    // Degrees allowed to each side of the initial view, all given as positive numbers. Raising the
    // view lowers the pitch, so `up` bounds the negative side: 12 up and 40 down allow a wanted
    // pitch from -12 to 40.
    struct LookLimits {
        int left, right, up, down;
    };
    static LookLimits Limits(int left, int right, int up, int down) { return {left, right, up, down}; }
    // The rig at the shooting position with its initial view (8 degrees down), and the level's limits.
    PlayerLook* MakeRig(LookLimits limits = Limits(45, 45, 12, 40)) {
        // Both objects are made before the first step, because the look script takes its limits
        // and its starting angles in its start step; a limit object added later would come too
        // late for it.
        e.Build([&] {
            engine::GameObject* pos = e.CreateObject("PlayerPos");
            pos->Tag = PlayerPosTag;
            auto* limit = pos->AddComponent<PlayerLookLimit>();
            limit->left = limits.left;
            limit->right = limits.right;
            limit->up = limits.up;
            limit->down = limits.down;
            engine::GameObject* rig = e.CreateObject("Player");
            rig->Tag = PlayerTag;
            rig->SetPosition({0, 16.6f, -13});
            rig->SetEulerAngles({8, 0, 0});
            look = rig->AddComponent<PlayerLook>();
            look->PlayScreenCtrl = play;
            look->ZoomSlider = play->ZoomSlider;
        });
        // At a zoom of 1 a drag turns the view at its full rate, which the expected angles of the
        // tests count on.
        play->ZoomSlider->SetValueWithoutNotify(1);
        e.Step(Dt); // its start: the offsets and the limits
        return look;
    }

    // The event waits in the queue until the next step, so a test sees no effect before it steps.
    void Queue(RawInputEvent::Type type, int finger, Vec2 at) {
        RawInputEvent ev{type};
        ev.Finger = finger;
        ev.Position = at;
        e.Input().Queue(ev);
    }
    // A finger put down at `from` in one frame and moved by `by` in the next, of Dt each.
    void Drag(int finger, Vec2 from, Vec2 by) {
        Queue(RawInputEvent::Type::FingerDown, finger, from);
        e.Step(Dt);
        Queue(RawInputEvent::Type::FingerMove, finger, from + by);
        e.Step(Dt);
        // The finger lifts where the move left it, so the last frame adds no turn of its own.
        Queue(RawInputEvent::Type::FingerUp, finger, from + by);
        e.Step(Dt);
    }

    static constexpr double Dt = 0.02;
    PlayerLook* look = nullptr;
};

// The turn is 0.08 degrees a pixel divided by the zoom: 30 pixels give 2.4 degrees at zoom 1 and
// 0.6 at zoom 4. The pitch takes the opposite sign of the drag, so -15 pixels at zoom 2 give +0.6.
TEST_F(Aiming, ADragTurnsTheViewSlowerTheMoreTheScopeMagnifies) {
    MakeRig();
    struct Case {
        float Zoom;
        Vec2 By;
        float Yaw, Pitch;
    } cases[] = {
        {1, {30, 0}, 2.4f, 0},
        {4, {30, 0}, 0.6f, 0},
        {1, {0, 30}, 0, -2.4f}, // a drag upwards raises the view
        {2, {-30, -15}, -1.2f, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Zoom);
        // Drags add to the wanted angles, so each case starts again from zero.
        look->PlayerYTargetAngle = 0;
        look->PlayerXTargetAngle = 0;
        play->ZoomSlider->SetValueWithoutNotify(c.Zoom);
        Drag(0, {640, 360}, c.By);
        EXPECT_NEAR(look->PlayerYTargetAngle, c.Yaw, 1e-4f);
        EXPECT_NEAR(look->PlayerXTargetAngle, c.Pitch, 1e-4f);
    }
}

// The key stays down for one frame of 0.02 s, which makes 4 degrees of yaw and no pitch.
TEST_F(Aiming, TheKeyboardAxesTurnTheViewAt200DegreesASecond) {
    MakeRig();
    engine::RawInputEvent right{RawInputEvent::Type::KeyDown};
    right.KeyCode = engine::Key::Right;
    e.Input().Queue(right);
    e.Step(Dt);
    EXPECT_NEAR(look->PlayerYTargetAngle, 200 * Dt, 1e-4f);
    EXPECT_NEAR(look->PlayerXTargetAngle, 0, 1e-6f);
}

TEST_F(Aiming, TheZoomFingerNeverTurnsTheViewUntilItIsLifted) {
    MakeRig();
    // Down in the left fifth of a 1280-wide screen, then across the whole screen.
    Queue(RawInputEvent::Type::FingerDown, 3, {200, 300});
    e.Step(Dt);
    // 200 is inside the left fifth, which ends at 256 pixels, so this finger is taken for the zoom
    // and keeps that role wherever it moves.
    EXPECT_EQ(look->ZoomTouchId, 3);
    for (float x = 300; x <= 1200; x += 300) {
        Queue(RawInputEvent::Type::FingerMove, 3, {x, 300});
        e.Step(Dt);
    }
    // The finger has crossed 1000 pixels; at 0.08 degrees each, a turning finger would have driven
    // the yaw to its limit of 45.
    EXPECT_EQ(look->PlayerYTargetAngle, 0);
    // Another finger turns the view meanwhile.
    Drag(4, {900, 300}, {30, 0});
    EXPECT_NEAR(look->PlayerYTargetAngle, 2.4f, 1e-4f);
    // A cancelled touch keeps it; lifting it lets it go.
    Queue(RawInputEvent::Type::FingerCancel, 3, {1200, 300});
    e.Step(Dt);
    EXPECT_EQ(look->ZoomTouchId, 3);
    Queue(RawInputEvent::Type::FingerDown, 3, {200, 300});
    e.Step(Dt);
    Queue(RawInputEvent::Type::FingerUp, 3, {200, 300});
    e.Step(Dt);
    EXPECT_EQ(look->ZoomTouchId, PlayerLook::NoFinger);
    // This touch starts at 700, outside the zoom strip, so it adds 2.4 degrees to the 2.4 that the
    // other finger left.
    Drag(3, {700, 300}, {30, 0});
    EXPECT_NEAR(look->PlayerYTargetAngle, 4.8f, 1e-4f) << "the same finger id turns the view again";
}

// Left and right differ here (30 and 45), so mixed-up sides would show. Yaw is held to -30..45 and
// pitch to -12..40, and values inside, such as -29, pass unchanged.
TEST_F(Aiming, TheLimitsHoldTheWantedAngles) {
    MakeRig(Limits(30, 45, 12, 40));
    struct Case {
        float Yaw, Pitch, WantYaw, WantPitch;
    } cases[] = {
        {60, 0, 45, 0}, {-60, 0, -30, 0}, {-29, 0, -29, 0},
        {0, 50, 0, 40}, {0, -20, 0, -12}, {44, 39, 44, 39},
    };
    for (const Case& c : cases) {
        look->PlayerYTargetAngle = c.Yaw;
        look->PlayerXTargetAngle = c.Pitch;
        look->ApplyLimits();
        EXPECT_EQ(look->PlayerYTargetAngle, c.WantYaw);
        EXPECT_EQ(look->PlayerXTargetAngle, c.WantPitch);
    }
    // Dragging far to the left: the view stops at 30 degrees left of the initial facing.
    look->PlayerYTargetAngle = 0;
    look->PlayerXTargetAngle = 0;
    for (int i = 0; i < 20; ++i)
        Drag(0, {900, 360}, {-300, 0});
    // Each drag asks for -24 degrees: the first gives -24, the second would give -48 and is held
    // at -30, and the others change nothing.
    EXPECT_EQ(look->PlayerYTargetAngle, -30);
    e.Advance(5, Dt);
    // The rotation needs time to ease to the wanted angles. Euler angles read back as 0 to 360, so
    // -30 shows as 330, and the pitch is the initial 8 plus a wanted 0.
    const Vec3 angles = look->Object()->EulerAngles();
    EXPECT_NEAR(angles.y, 330, 0.05f);
    EXPECT_NEAR(angles.x, 8, 0.05f);
}

TEST_F(Aiming, TheViewEasesInRealTimeAndOnlyWhilePlayRuns) {
    MakeRig();
    look->PlayerYTargetAngle = 20;
    // Frozen world: the view still eases, by 3 x the real frame time of the way.
    e.SetTimeScale(0);
    const engine::Quat before = look->Object()->Rotation();
    e.Step(Dt);
    // The wanted angles are offsets from the initial view, hence 8 + 0 and 0 + 20. One frame
    // covers 3 x 0.02 = 0.06 of the way.
    const engine::Quat expected =
        engine::Math::Nlerp(before, engine::Math::FromEuler(8, 20, 0), 3 * static_cast<float>(Dt));
    EXPECT_NEAR(glm::dot(look->Object()->Rotation(), expected), 1, 1e-6f);
    EXPECT_NE(look->Object()->Rotation(), before);
    // Before play starts (or paused), or locked by the bullet camera: nothing moves.
    for (int locked = 0; locked < 2; ++locked) {
        // The first pass has play stopped and the lock off, the second has play running and the
        // lock on, so each condition is shown to hold the view by itself.
        play->IsGameStarted = locked == 1;
        look->LockMove(locked == 1);
        const engine::Quat still = look->Object()->Rotation();
        Drag(0, {640, 360}, {30, 0});
        EXPECT_EQ(look->PlayerYTargetAngle, 20);
        EXPECT_EQ(look->Object()->Rotation(), still);
    }
}

// The parameter pairs a rifle's stability with the peak pitch expected from it, in degrees.
class Sway : public GameplayTest, public ::testing::WithParamInterface<std::pair<int, float>> {
protected:
    Sway() : GameplayTest(RifleStats{30, GetParam().first, 5, 2.5f}) {}
};

// The table fits a divisor of stability / 20 in whole numbers, never below 1: 39 gives 1, 40 gives
// 2 and a peak of 0.5, 60 gives 3. Stabilities of 0 and 10 would divide to 0, and they still peak
// at 1.
TEST_P(Sway, ThePitchPeaksAtOneOverTheDivisorAndStopsWithTheWorld) {
    const auto [stability, peak] = GetParam();
    WeaponStability* sway = nullptr;
    e.Build([&] { sway = e.CreateObject("Sway")->AddComponent<WeaponStability>(); });
    const double start = e.Time().GameTime;
    // To the pitch wave's first crest, sin(2 t) = 1 at t = pi / 4.
    e.Advance(engine::Math::Pi / 4 - start - 0.01, 0.01);
    // Steps of at most 0.001 s close in on the crest. The extra 1e-7 carries the last one just
    // past pi / 4, so rounding cannot leave the loop creeping towards it.
    while (e.Time().GameTime < engine::Math::Pi / 4)
        e.Step(std::min(0.001, engine::Math::Pi / 4 - e.Time().GameTime + 1e-7));
    EXPECT_EQ(sway->stabilityFactor, stability);
    EXPECT_NEAR(sway->StabilityPos.x, peak, 1e-4f);
    EXPECT_NEAR(sway->StabilityPos.y, 0.5f * std::sin(1.3f * engine::Math::Pi / 4) * peak, 1e-4f);
    EXPECT_NEAR(sway->Object()->LocalEulerAngles().x, peak, 1e-3f);
    ASSERT_TRUE(std::isfinite(sway->StabilityPos.x));

    e.SetTimeScale(0);
    const Vec3 frozen = sway->StabilityPos;
    e.Advance(1, 0.05);
    // Exact equality holds because the waves are read from game time, which stands still while 20
    // real frames pass.
    EXPECT_EQ(sway->StabilityPos, frozen);
}

INSTANTIATE_TEST_SUITE_P(Stabilities, Sway,
                         ::testing::Values(std::pair{10, 1.0f}, std::pair{0, 1.0f}, std::pair{20, 1.0f},
                                           std::pair{39, 1.0f}, std::pair{40, 0.5f},
                                           std::pair{60, 1.0f / 3}));

// The reload pose is the holder's own position moved by 0.04 in x and -0.42 in z. The rifle eases
// there, stays until the reload time is over, then eases back.
TEST_F(Aiming, TheRifleTakesItsReloadPoseForTheReloadTime) {
    PlayerAnimations* anim = nullptr;
    engine::GameObject* rifle = nullptr;
    e.Build([&] {
        rifle = e.CreateObject("WeaponHolder");
        rifle->Tag = WeaponTag;
        rifle->SetLocalPosition({0.2f, -0.2f, 0.4f});
        anim = e.CreateObject("Player")->AddComponent<PlayerAnimations>();
    });
    e.Step(Frame);
    EXPECT_LT(glm::distance(anim->ReloadPos, Vec3(0.24f, -0.2f, -0.02f)), 1e-6f);
    const double start = e.Time().GameTime;
    anim->Reload();
    e.Advance(1.5, Frame);
    EXPECT_TRUE(anim->TweenToReloadPos);
    EXPECT_LT(glm::distance(rifle->LocalPosition(), anim->ReloadPos), 1e-3f);
    // Small steps end this loop just short of 2.5 s, with the pose still held; the 0.03 s after it
    // crosses that mark.
    while (e.Time().GameTime - start < 2.49)
        e.Step(0.01);
    EXPECT_TRUE(anim->TweenToReloadPos);
    e.Advance(0.03, 0.01);
    EXPECT_FALSE(anim->TweenToReloadPos) << "back after the rifle's 2.5 s";
    e.Advance(2, Frame);
    EXPECT_LT(glm::distance(rifle->LocalPosition(), Vec3(0.2f, -0.2f, 0.4f)), 1e-3f);
}

} // namespace
} // namespace game::testing_gameplay
