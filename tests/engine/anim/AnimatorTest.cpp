/*
 * Drives an animator over the two-bone arm in fixed steps and checks the state it reaches, the
 * pose it leaves on the bones and the skin palette made from that pose. Tests assign a controller,
 * set boolean flags, step the engine and read the result back from the bones. Almost every state
 * holds one constant angle and height, so the forearm's turn tells which state plays, or how far a
 * fade has got. Flags must be set after the controller is assigned, since a new controller starts
 * with fresh ones. The last test needs no animator and checks the skeleton alone.
 */
#include "engine/anim/Animator.h"

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Engine.h"
#include "tests/engine/anim/AnimTestSupport.h"
#include "tests/engine/core/AllocationCount.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {
namespace {

using testing_anim::AboutZ;
using testing_anim::SameRotation;

// A clip that holds the forearm at one angle and the root at one height.
std::shared_ptr<AnimationClip> Hold(std::string name, float degrees, float height, bool loop = true) {
    auto clip = std::make_shared<AnimationClip>();
    clip->Name = std::move(name);
    clip->Loop = loop;
    // A single key gives the same rotation at whatever time it is sampled, so a blended angle
    // depends only on the fade weight and not on how long the state has played.
    clip->AddRotationKey("Fore", 0, AboutZ(degrees));
    clip->AddRootHeightKey(0, height);
    return clip;
}

// A clip that swings the forearm from 0 to 90 degrees over a second and back over the next.
std::shared_ptr<AnimationClip> Swing() {
    auto clip = std::make_shared<AnimationClip>();
    clip->Name = "swing";
    // The length runs one second past the last key. In a looping clip that second blends back
    // towards the first key, so 1.5 s reads 45 degrees without a third key.
    clip->Length = 2;
    clip->AddRotationKey("Fore", 0, AboutZ(0));
    clip->AddRotationKey("Fore", 1, AboutZ(90));
    return clip;
}

// The body's four flags. Idle, walk and run hold the forearm at 0, 40 and 80 degrees; the two falls at
// -60 and 120 and end on the ground (height 0). The deaths are any-state transitions, DeathF's first:
// a fallen body stays in its fall while its flag is set, whatever the other flags do; only DeathF set
// after DeathB changes the fall, once (the first transition that holds wins).
std::shared_ptr<AnimatorController> BodyController(float fade,
                                                   std::shared_ptr<AnimationClip> walk = nullptr) {
    auto c = std::make_shared<AnimatorController>();
    for (const char* flag : {"Walk", "Escape", "DeathF", "DeathB"})
        c->AddParameter(flag);
    // No call names a start state. The tests expect idle, the state added first, when no flag is
    // set.
    const int idle = c->AddState("idle", Hold("idle", 0, 0.5f));
    const int walking = c->AddState("walk", walk ? walk : Hold("walk", 40, 0.5f));
    const int run = c->AddState("run", Hold("run", 80, 0.25f));
    const int fallF = c->AddState("fallF", Hold("fallF", -60, 0, false));
    const int fallB = c->AddState("fallB", Hold("fallB", 120, 0, false));
    c->AddTransition(AnimatorController::AnyState, fallF, {{"DeathF", true}}, fade);
    c->AddTransition(AnimatorController::AnyState, fallB, {{"DeathB", true}}, fade);
    // For idle and walking, the way to run is added before the Walk transitions, so Escape wins
    // when both hold. Walking with Escape on and Walk off goes to run, not to idle.
    c->AddTransition(idle, run, {{"Escape", true}}, fade);
    c->AddTransition(walking, run, {{"Escape", true}}, fade);
    c->AddTransition(idle, walking, {{"Walk", true}}, fade);
    c->AddTransition(walking, idle, {{"Walk", false}}, fade);
    // Both ways out of run need Escape off and differ only in Walk, so at most one of them can
    // hold at a time.
    c->AddTransition(run, walking, {{"Escape", false}, {"Walk", true}}, fade);
    c->AddTransition(run, idle, {{"Escape", false}, {"Walk", false}}, fade);
    return c;
}

// Puts the arm on a body away from the origin, which the local rotation and height read by the
// tests ignore. SetUp leaves the controller unset, so each test must assign one before its first
// step. The body, bones and animator are plain pointers to objects made through the engine member.
class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.AddSystem<AnimationSystem>();
        body = engine.CreateObject("Body");
        body->SetPosition({3, 0, -2});
        bones = skeleton->Build(body);
        animator = body->AddComponent<Animator>();
        animator->SkeletonData = skeleton;
    }
    Quat Fore() const { return bones[1]->LocalRotation(); }
    float Height() const { return bones[0]->LocalPosition().y; }
    // An eighth of a second is exact in binary, so summed state times and weights can be compared
    // closely. A fade of 0.25 s takes two steps and one of 0.5 s takes four.
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            engine.Step(0.125);
    }

    Engine engine;
    std::shared_ptr<Skeleton> skeleton = testing_anim::ArmSkeleton();
    GameObject* body = nullptr;
    std::vector<GameObject*> bones;
    Animator* animator = nullptr;
};

// The controllers here have a fade of 0, so the new state's full pose is expected in the very step
// that takes the transition.
TEST_F(AnimatorTest, TheFourFlagsLeadToTheirStates) {
    using Flags = std::vector<std::pair<const char*, bool>>;
    struct Case {
        const char* What;
        std::vector<Flags> Steps; // flags set before each step
        const char* State;
        float Degrees;
    };
    // Flags keep their value from one step to the next unless a later entry changes them: in the
    // last case DeathF is still set when Escape comes on. The first case holds one empty set of
    // flags, so it still runs a step.
    const Case cases[] = {
        {"no flag: idle", {{}}, "idle", 0},
        {"Walk", {{{"Walk", true}}}, "walk", 40},
        {"Walk, then Walk off", {{{"Walk", true}}, {{"Walk", false}}}, "idle", 0},
        {"Escape from idle", {{{"Escape", true}}}, "run", 80},
        {"Escape while walking (run: Escape on, Walk off)",
         {{{"Walk", true}}, {{"Escape", true}, {"Walk", false}}},
         "run",
         80},
        {"back to walking after the panic",
         {{{"Escape", true}}, {{"Escape", false}, {"Walk", true}}},
         "walk",
         40},
        {"DeathF while running", {{{"Escape", true}}, {{"DeathF", true}}}, "fallF", -60},
        {"DeathB while walking", {{{"Walk", true}}, {{"DeathB", true}}}, "fallB", 120},
        {"a fallen body stays down when the street panics",
         {{{"DeathF", true}}, {{"Escape", true}, {"Walk", false}}},
         "fallF",
         -60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        animator->Controller = BodyController(0); // a new controller rebinds: fresh flags, idle
        for (const Flags& flags : c.Steps) {
            for (auto [name, value] : flags)
                animator->SetBool(name, value);
            Step();
        }
        EXPECT_EQ(animator->CurrentStateName(), c.State);
        EXPECT_TRUE(SameRotation(Fore(), AboutZ(c.Degrees)));
    }
    // These read what the last case in the table left behind, so a case added after it changes
    // what they should expect. They also show that taking a transition does not clear its flag.
    EXPECT_TRUE(animator->GetBool("DeathF"));
    EXPECT_TRUE(animator->GetBool("Escape"));
    EXPECT_FALSE(animator->GetBool("Walk"));
}

TEST_F(AnimatorTest, OfTwoAnyStateTransitionsThatHoldTheFirstWinsAndItsStatePlaysOn) {
    struct Case {
        const char* What;
        std::vector<const char*> Before; // flags set one step before the second death, if any
        std::vector<const char*> Flags;  // then set together
    };
    // DeathB stays set in both cases, so its transition holds throughout. In the second, DeathF
    // arrives when the fade to fallB is only half done.
    const Case cases[] = {
        {"both deaths at once", {}, {"DeathF", "DeathB"}},
        {"DeathF after DeathB", {"DeathB"}, {"DeathF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        animator->Controller = BodyController(0.25f);
        for (const char* flag : c.Before)
            animator->SetBool(flag, true);
        if (!c.Before.empty()) Step();
        for (const char* flag : c.Flags)
            animator->SetBool(flag, true);
        // The state time has to grow without a break. If DeathB's transition took over, or fallF
        // were entered again, the time would start over and read 0.125 at a later step.
        for (int i = 1; i <= 8; ++i) {
            Step();
            EXPECT_EQ(animator->CurrentStateName(), "fallF") << "step " << i;
            EXPECT_FLOAT_EQ(animator->StateTime(), 0.125f * static_cast<float>(i)) << "step " << i;
        }
        EXPECT_FALSE(animator->IsInTransition());
        EXPECT_TRUE(SameRotation(Fore(), AboutZ(-60)));
    }
}

TEST_F(AnimatorTest, ACrossFadeBlendsFromTheOldPoseToTheNew) {
    animator->Controller = BodyController(0.5f);
    Step();
    ASSERT_EQ(animator->CurrentStateName(), "idle");
    EXPECT_FLOAT_EQ(Height(), 0.5f);

    animator->SetBool("Escape", true); // idle (0 deg, 0.5 high) -> run (80 deg, 0.25 high) over 0.5 s
    Step();
    EXPECT_EQ(animator->CurrentStateName(), "run");
    EXPECT_TRUE(animator->IsInTransition());
    // After one step the weight is 0.125 / 0.5 = 0.25. The expected value uses Nlerp because away
    // from the middle it does not turn at an even rate, so this is not exactly 20 degrees.
    EXPECT_TRUE(SameRotation(Fore(), Math::Nlerp(AboutZ(0), AboutZ(80), 0.25f)));
    Step();
    EXPECT_FLOAT_EQ(animator->TransitionWeight(), 0.5f);
    EXPECT_TRUE(SameRotation(Fore(), AboutZ(40))); // half way between the two
    // Half way from 0.5 to 0.25 is 0.375: the root height fades with the same weight as the
    // rotation.
    EXPECT_NEAR(Height(), 0.375f, 1e-6f);
    Step(2);
    EXPECT_FALSE(animator->IsInTransition());
    EXPECT_TRUE(SameRotation(Fore(), AboutZ(80)));
    EXPECT_NEAR(Height(), 0.25f, 1e-6f);
}

TEST_F(AnimatorTest, AFadeInterruptedMidwayFadesOnFromThePoseAsItStands) {
    animator->Controller = BodyController(0.5f);
    Step();
    animator->SetBool("Escape", true);
    Step(2); // half way from idle to run: 40 deg
    ASSERT_TRUE(SameRotation(Fore(), AboutZ(40)));
    animator->SetBool("DeathB", true); // towards fallB (120 deg) from the blended 40
    Step(2);
    EXPECT_EQ(animator->CurrentStateName(), "fallB");
    // Two of four steps go half way from 40 to 120, which is 80. A fade starting from run's own 80
    // degrees would read 100 here, and one from idle's 0 would read 60.
    EXPECT_TRUE(SameRotation(Fore(), AboutZ(80)));
    Step(2);
    EXPECT_TRUE(SameRotation(Fore(), AboutZ(120)));
}

TEST_F(AnimatorTest, ATimeScaleOfZeroFreezesThePose) {
    animator->Controller = BodyController(0.5f, Swing());
    animator->SetBool("Walk", true);
    // Six steps are 0.75 s, past the 0.5 s fade, and leave the swing at 67.5 degrees.
    Step(6); // into the swing, fade done
    const Quat before = Fore();

    engine.SetTimeScale(0);
    animator->SetBool("Escape", true); // a transition asked for while frozen does not move the pose either
    Step(10);
    EXPECT_TRUE(SameRotation(Fore(), before, 1e-3f));
    // The transition is taken even while time stands still: the state time is 0 because run has
    // been entered, where walk would still show 0.75. With a weight of 0 the pose is wholly the
    // old one.
    EXPECT_FLOAT_EQ(animator->TransitionWeight(), 0.0f);
    EXPECT_FLOAT_EQ(animator->StateTime(), 0.0f);

    engine.SetTimeScale(1);
    Step();
    EXPECT_FLOAT_EQ(animator->StateTime(), 0.125f);
    EXPECT_FLOAT_EQ(animator->TransitionWeight(), 0.25f);
    // A quarter of the way from 67.5 to 80 degrees is a turn of about 3 degrees, well over the
    // half degree allowed.
    EXPECT_FALSE(SameRotation(Fore(), before, 0.5f));
}

TEST_F(AnimatorTest, PalettesFollowThePoseOfTheSameStep) {
    animator->Controller = BodyController(0, Swing());
    animator->SetBool("Walk", true);
    auto* skin = body->AddComponent<SkinnedMeshRenderer>();
    auto data = std::make_shared<SkinData>();
    data->InverseBindPoses = skeleton->InverseBindPoses();
    skin->Skin = data;
    skin->Bones.assign(bones.begin(), bones.end());
    for (int i = 0; i < 4; ++i) {
        Step();
        // This must be a copy, because UpdatePalette below refills the renderer's own palette. The
        // swing turns 11.25 degrees a step, so a palette made before the pose was written would
        // differ from the fresh one.
        const std::vector<Mat4> drawn = skin->Palette();
        skin->UpdatePalette(); // from the bones as they stand after the step
        ASSERT_EQ(drawn.size(), 2u);
        for (std::size_t b = 0; b < drawn.size(); ++b)
            for (int k = 0; k < 4; ++k)
                EXPECT_TRUE(testing_anim::Near(Vec3(drawn[b][k]), Vec3(skin->Palette()[b][k]), 1e-6f))
                    << "step " << i << " bone " << b;
    }
}

TEST_F(AnimatorTest, AnInactiveOrDisabledAnimatorDoesNotMove) {
    animator->Controller = BodyController(0, Swing());
    animator->SetBool("Walk", true);
    Step(2);
    const Quat before = Fore();
    animator->Enabled = false;
    Step(2);
    EXPECT_TRUE(SameRotation(Fore(), before, 1e-3f));
    animator->Enabled = true;
    body->SetActive(false);
    Step(2);
    EXPECT_TRUE(SameRotation(Fore(), before, 1e-3f));
    body->SetActive(true);
    Step();
    // One step of the swing is 11.25 degrees, so half a degree is enough to tell moving from held.
    EXPECT_FALSE(SameRotation(Fore(), before, 0.5f));
}

TEST_F(AnimatorTest, StepsInTheSteadyStateAllocateNothing) {
    animator->Controller = BodyController(0.25f, Swing());
    auto* skin = body->AddComponent<SkinnedMeshRenderer>();
    auto data = std::make_shared<SkinData>();
    data->InverseBindPoses = skeleton->InverseBindPoses();
    skin->Skin = data;
    skin->Bones.assign(bones.begin(), bones.end());
    // Warm up: every state and fade once, so every buffer has its size.
    animator->SetBool("Walk", true);
    Step(3);
    animator->SetBool("Escape", true);
    Step(1);
    // Walk is still set, so this turns the half-done fade to run back towards walk, and three
    // steps are enough to finish it.
    animator->SetBool("Escape", false);
    Step(3);

    // Counting starts only after the warm-up, and the SetBool calls inside the loop are counted
    // along with the steps.
    testing_core::AllocationCount count;
    for (int i = 0; i < 40; ++i) {
        if (i == 10) animator->SetBool("Escape", true);
        if (i == 11) animator->SetBool("DeathF", true); // interrupts the fade to run
        Step();
    }
    EXPECT_EQ(count.Stop(), 0u);
    EXPECT_EQ(animator->CurrentStateName(), "fallF");
}

TEST(Skeleton, BuildsItsBonesUnderARootAndFindsThemByName) {
    Engine engine;
    auto skeleton = testing_anim::ArmSkeleton();
    GameObject* root = engine.CreateObject("Body");
    std::vector<GameObject*> built = skeleton->Build(root);
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built[0]->Parent(), root);
    EXPECT_EQ(built[1]->Parent(), built[0]);
    EXPECT_EQ(built[1]->Name, "Fore");
    // The forearm's offset of (1, 0, 0) adds to the upper arm's (0, 0.5, 0), as the root stands at
    // the origin.
    EXPECT_TRUE(testing_anim::Near(built[1]->Position(), {1, 0.5f, 0}));
    // The bones come back in the skeleton's own index order, the same order in which Build
    // returned them.
    EXPECT_EQ(skeleton->FindBones(root), built);
    EXPECT_EQ(skeleton->IndexOf("Fore"), 1);
    EXPECT_EQ(skeleton->IndexOf("Hand"), -1);

    GameObject* other = engine.CreateObject("Other");
    engine.CreateObject("Upper", other);
    // A bone that is not found keeps its place as a null pointer, so indices still match the
    // skeleton and callers must check each entry.
    std::vector<GameObject*> partial = skeleton->FindBones(other);
    EXPECT_NE(partial[0], nullptr);
    EXPECT_EQ(partial[1], nullptr);
}

} // namespace
} // namespace engine
