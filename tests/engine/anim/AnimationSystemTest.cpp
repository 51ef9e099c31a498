// Which animators and skins the animation system steps, and in what order: the ones registered with
// it, in creation order, skipping the disabled, inactive and destroyed.
#include "engine/anim/AnimationSystem.h"

#include "engine/anim/Animator.h"
#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Engine.h"
#include "tests/engine/anim/AnimTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

using testing_anim::AboutZ;
using testing_anim::SameRotation;

// One state holding the forearm at `degrees`.
std::shared_ptr<AnimatorController> Holding(float degrees) {
    auto clip = std::make_shared<AnimationClip>();
    clip->Name = "hold";
    clip->AddRotationKey("Fore", 0, AboutZ(degrees));
    auto c = std::make_shared<AnimatorController>();
    c->AddState("hold", clip);
    return c;
}

struct Arm {
    GameObject* Root = nullptr;
    std::vector<GameObject*> Bones;
    Quat Fore() const { return Bones[1]->LocalRotation(); }
};

class AnimationSystemTest : public ::testing::Test {
protected:
    Arm MakeArm(const std::string& name) {
        Arm arm;
        arm.Root = engine.CreateObject(name);
        arm.Bones = skeleton->Build(arm.Root);
        return arm;
    }
    Animator* AddAnimator(GameObject* on, float degrees) {
        auto* a = on->AddComponent<Animator>();
        a->SkeletonData = skeleton;
        a->Controller = Holding(degrees);
        return a;
    }
    SkinnedMeshRenderer* AddSkin(const Arm& arm) {
        auto* s = arm.Root->AddComponent<SkinnedMeshRenderer>();
        auto data = std::make_shared<SkinData>();
        data->InverseBindPoses = skeleton->InverseBindPoses();
        s->Skin = data;
        s->Bones.assign(arm.Bones.begin(), arm.Bones.end());
        return s;
    }

    Engine engine;
    AnimationSystem* system = engine.AddSystem<AnimationSystem>();
    std::shared_ptr<Skeleton> skeleton = testing_anim::ArmSkeleton();
};

TEST_F(AnimationSystemTest, KeepsCreationOrderWhateverOrderComponentsAreAddedIn) {
    const Arm first = MakeArm("First");
    const Arm second = MakeArm("Second");
    // Added the other way round: the second object's first.
    Animator* late = AddAnimator(second.Root, 10);
    Animator* early = AddAnimator(first.Root, 20);
    SkinnedMeshRenderer* lateSkin = AddSkin(second);
    SkinnedMeshRenderer* earlySkin = AddSkin(first);
    EXPECT_EQ(system->Animators(), (std::vector<Animator*>{early, late}));
    EXPECT_EQ(system->Skins(), (std::vector<SkinnedMeshRenderer*>{earlySkin, lateSkin}));

    // Two animators on one body pose the same bones: the one added last runs last, and its pose stands.
    Animator* again = AddAnimator(first.Root, 70);
    EXPECT_EQ(system->Animators(), (std::vector<Animator*>{early, again, late}));
    engine.Step(0.1);
    EXPECT_TRUE(SameRotation(first.Fore(), AboutZ(70)));
    EXPECT_TRUE(SameRotation(second.Fore(), AboutZ(10)));
}

TEST_F(AnimationSystemTest, ComponentsMadeBeforeTheSystemAreAdoptedAtItsFirstStep) {
    Engine bare;
    GameObject* root = bare.CreateObject("Body");
    const std::vector<GameObject*> bones = skeleton->Build(root);
    auto* animator = root->AddComponent<Animator>();
    animator->SkeletonData = skeleton;
    animator->Controller = Holding(45);
    auto* skin = root->AddComponent<SkinnedMeshRenderer>();
    auto data = std::make_shared<SkinData>();
    data->InverseBindPoses = skeleton->InverseBindPoses();
    skin->Skin = data;
    skin->Bones.assign(bones.begin(), bones.end());

    auto* late = bare.AddSystem<AnimationSystem>();
    EXPECT_TRUE(late->Animators().empty());
    bare.Step(0.1);
    EXPECT_EQ(late->Animators(), std::vector<Animator*>{animator});
    EXPECT_EQ(late->Skins(), std::vector<SkinnedMeshRenderer*>{skin});
    EXPECT_TRUE(SameRotation(bones[1]->LocalRotation(), AboutZ(45)));
    EXPECT_EQ(skin->Palette().size(), 2u);
}

// Reads an arm at the end of the simulation step, before the step's destruction frees anything.
class Probe : public EngineSystem {
public:
    GameObject* Fore = nullptr;
    const SkinnedMeshRenderer* Skin = nullptr;
    Quat Seen{1, 0, 0, 0};
    std::uint64_t PaletteVersion = 0;
    void Simulate(Engine&) override {
        Seen = Fore->LocalRotation();
        PaletteVersion = Skin->PaletteVersion();
    }
};

// What happens to a registered animator (and the skin on its object) in a frame, and whether the
// simulation step of that frame poses the bones and refreshes the palette.
struct SkipCase {
    const char* Name;
    void (*Do)(Engine&, const Arm&, Animator*, SkinnedMeshRenderer*);
    bool Poses;
    bool Palette;
    friend void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.Name; }
};

class AnimationSystemSkipTest : public AnimationSystemTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(AnimationSystemSkipTest, PosesOnlyWhatIsEnabledActiveAndNotDestroyed) {
    const Arm arm = MakeArm("Body");
    Animator* animator = AddAnimator(arm.Root, 60);
    SkinnedMeshRenderer* skin = AddSkin(arm);
    auto* probe = engine.AddSystem<Probe>();
    probe->Fore = arm.Bones[1];
    probe->Skin = skin;
    // Posed once, then the forearm put back by hand: a step that poses it turns it again.
    engine.Step(0.1);
    ASSERT_TRUE(SameRotation(arm.Fore(), AboutZ(60)));
    arm.Bones[1]->SetLocalRotation(AboutZ(0));
    const std::uint64_t paletteBefore = skin->PaletteVersion();

    GetParam().Do(engine, arm, animator, skin);
    engine.Step(0.1);
    EXPECT_EQ(SameRotation(probe->Seen, AboutZ(60)), GetParam().Poses);
    EXPECT_EQ(probe->PaletteVersion != paletteBefore, GetParam().Palette);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnimationSystemSkipTest,
    ::testing::Values(
        SkipCase{"untouched", [](Engine&, const Arm&, Animator*, SkinnedMeshRenderer*) {}, true, true},
        // A skin follows its bones whoever moves them: a disabled animator leaves it running.
        SkipCase{"animatorDisabled",
                 [](Engine&, const Arm&, Animator* a, SkinnedMeshRenderer*) { a->Enabled = false; }, false,
                 true},
        SkipCase{"disabledThenEnabledAgain",
                 [](Engine&, const Arm&, Animator* a, SkinnedMeshRenderer*) {
                     a->Enabled = false;
                     a->Enabled = true;
                 },
                 true, true},
        SkipCase{"objectInactive",
                 [](Engine&, const Arm& arm, Animator*, SkinnedMeshRenderer*) { arm.Root->SetActive(false); },
                 false, false},
        SkipCase{"animatorDestroyed",
                 [](Engine& e, const Arm&, Animator* a, SkinnedMeshRenderer*) { e.Destroy(a); }, false, true},
        SkipCase{"skinDestroyed",
                 [](Engine& e, const Arm&, Animator*, SkinnedMeshRenderer* s) { e.Destroy(s); }, true, false},
        SkipCase{"objectDestroyed",
                 [](Engine& e, const Arm& arm, Animator*, SkinnedMeshRenderer*) { e.Destroy(arm.Root); },
                 false, false}),
    [](const ::testing::TestParamInfo<SkipCase>& info) { return std::string(info.param.Name); });

TEST_F(AnimationSystemTest, ADisabledAnimatorPosesAgainOnceReEnabled) {
    const Arm arm = MakeArm("Body");
    Animator* animator = AddAnimator(arm.Root, 60);
    animator->Enabled = false;
    engine.StepFrames(3);
    EXPECT_TRUE(SameRotation(arm.Fore(), Quat(1, 0, 0, 0)));
    animator->Enabled = true;
    engine.Step(0.1);
    EXPECT_TRUE(SameRotation(arm.Fore(), AboutZ(60)));
}

// Destroys an animator from a behaviour's update, before the simulation step of the same frame.
class DestroysAnimator : public Behaviour {
public:
    Animator* Target = nullptr;
    void OnUpdate() override {
        if (Target) Destroy(Target);
        Target = nullptr;
    }
};

TEST_F(AnimationSystemTest, OneDestroyedMidFrameIsNotSimulatedAndLeavesTheSystem) {
    const Arm kept = MakeArm("Kept");
    const Arm gone = MakeArm("Gone");
    Animator* keptAnimator = AddAnimator(kept.Root, 30);
    Animator* goneAnimator = AddAnimator(gone.Root, 50);
    auto* killer = engine.CreateObject("Killer")->AddComponent<DestroysAnimator>();
    killer->Target = goneAnimator;
    engine.Step(0.1);
    EXPECT_TRUE(SameRotation(kept.Fore(), AboutZ(30)));
    EXPECT_TRUE(SameRotation(gone.Fore(), Quat(1, 0, 0, 0))); // never posed: destroyed before its step
    EXPECT_EQ(system->Animators(), std::vector<Animator*>{keptAnimator});
    engine.StepFrames(2); // nothing left pointing at the freed one
    EXPECT_TRUE(SameRotation(gone.Fore(), Quat(1, 0, 0, 0)));
}

} // namespace
} // namespace engine
