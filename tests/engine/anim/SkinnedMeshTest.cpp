/*
 * Checks skinning in two stages: the bone palette that UpdatePalette builds, and the mesh that
 * BakeMesh makes from it. The vertex tests fill a Body, call Ready to hand its SkinData to the
 * renderer, pose the bones, then update the palette and bake; the order matters because a bake
 * uses the palette last computed, not the bones as they stand. Expected values are worked by hand,
 * blended in the test from the palette, or multiplied out from world transforms by
 * PaletteFromTheWorld. Random poses come from fixed seeds, so a failure repeats within one build.
 */
#include "engine/anim/SkinnedMesh.h"

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Skeleton.h"
#include "engine/core/Engine.h"
#include "tests/engine/anim/AnimTestSupport.h"
#include "tests/engine/core/AllocationCount.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace engine {
namespace {

using testing_anim::AboutZ;
using testing_anim::Near;

// A body somewhere in the world, turned, with a skeleton built under it and a skinned renderer on it.
struct Body {
    // The root is moved and turned so that object space and world space differ. A palette that
    // left out the step from world back to object space would show the root's own transform
    // instead of identity in the bind pose.
    explicit Body(std::shared_ptr<Skeleton> s) : skeleton(std::move(s)) {
        root = engine.CreateObject("Body");
        root->SetPosition({5, 0, 3});
        root->SetRotation(Math::AngleAxis(90, {0, 1, 0}));
        bones = skeleton->Build(root);
        skin = root->AddComponent<SkinnedMeshRenderer>();
        data->BindMesh = std::make_shared<Mesh>();
        data->InverseBindPoses = skeleton->InverseBindPoses();
        // Slot i of Bones belongs to InverseBindPoses[i], so both lists must keep the skeleton's
        // order.
        skin->Bones.assign(bones.begin(), bones.end());
    }
    // Adds one entry to each of the five arrays, so that index v means the same vertex in all of
    // them. Weights are stored as given; callers pass weights that sum to 1.
    void AddVertex(Vec3 p, Vec3 n, std::array<std::uint8_t, 4> index, Vec4 weight) {
        data->BindMesh->Positions.push_back(p);
        data->BindMesh->Normals.push_back(n);
        data->BindMesh->Colors.push_back({1, 1, 1, 1});
        data->BoneIndices.push_back(index);
        data->BoneWeights.push_back(weight);
    }
    // Called after the last AddVertex, so the renderer gets the skin data with its arrays already
    // filled.
    void Ready() { skin->Skin = data; }

    // Declared first and so destroyed last. The raw pointers below point at objects and components
    // made through this engine and are of no use without it.
    Engine engine;
    std::shared_ptr<Skeleton> skeleton;
    GameObject* root = nullptr;
    std::vector<GameObject*> bones;
    SkinnedMeshRenderer* skin = nullptr;
    std::shared_ptr<SkinData> data = std::make_shared<SkinData>();
};

TEST(SkinnedMeshRenderer, ThePaletteIsIdentityInTheBindPose) {
    auto skeleton = std::make_shared<Skeleton>();
    int hips = skeleton->AddBone("Hips", -1, {0, 1, 0}, Math::AngleAxis(10, {1, 0, 0}));
    int spine = skeleton->AddBone("Spine", hips, {0, 0.3f, 0.05f}, Math::AngleAxis(-25, {0, 0, 1}));
    skeleton->AddBone("Head", spine, {0.1f, 0.4f, 0}, Math::FromEuler(15, 40, 5));
    Body body(skeleton);
    body.Ready();
    // Assigning the skin computes nothing; the palette stays empty until the first UpdatePalette.
    EXPECT_TRUE(body.skin->Palette().empty());
    body.skin->UpdatePalette();
    ASSERT_EQ(body.skin->Palette().size(), 3u);
    // In the bind pose each bone's transform meets its own inverse, so the product is identity
    // however the bones are turned. glm indexes by column first, hence m[c][r].
    for (const Mat4& m : body.skin->Palette())
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                EXPECT_NEAR(m[c][r], c == r ? 1.0f : 0.0f, 1e-5f);
}

TEST(SkinnedMeshRenderer, BakesABentArmWhereItIsComputedByHand) {
    // Upper arm at (0, 0.5, 0), forearm one unit along +X from it; normals all up.
    struct Case {
        const char* What;
        // The elbow turns relative to the upper arm, so the forearm's whole turn is the sum of the
        // two: 180 degrees in the second case.
        float Shoulder, Elbow; // degrees about Z
        Vec3 Positions[4];
        Vec3 Normals[4];
    };
    // The elbow vertex blends (0, 1, 0) and (-1, 0, 0) half each into (-0.5, 0.5, 0), which is
    // shorter than 1. Renormalised, both components have this size.
    const float h = 0.70710678f;
    const Case cases[] = {
        {"elbow bent up 90",
         0,
         90,
         {{0.5f, 0.5f, 0}, {1, 1, 0}, {1.1f, 0.6f, 0}, {0.9f, 1.5f, 0}},
         {{0, 1, 0}, {-1, 0, 0}, {-h, h, 0}, {-1, 0, 0}}},
        {"shoulder and elbow bent 90 each",
         90,
         90,
         {{0, 1, 0}, {-0.5f, 1.5f, 0}, {-0.1f, 1.6f, 0}, {-1, 1.4f, 0}},
         {{-1, 0, 0}, {0, -1, 0}, {-h, -h, 0}, {0, -1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Body body(testing_anim::ArmSkeleton());
        const Vec3 up{0, 1, 0};
        body.AddVertex({0.5f, 0.5f, 0}, up, {0, 0, 0, 0}, {1, 0, 0, 0});       // on the upper arm
        body.AddVertex({1.5f, 0.5f, 0}, up, {1, 0, 0, 0}, {1, 0, 0, 0});       // on the forearm
        // With the elbow at (1, 0.5, 0) bent by 90, the upper arm leaves this vertex at (1.2, 0.5,
        // 0) and the forearm carries it to (1, 0.7, 0); the mean is the expected (1.1, 0.6, 0).
        body.AddVertex({1.2f, 0.5f, 0}, up, {0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}); // at the elbow, half each
        // Three of the four slots weigh 0, and two of those name bones 3 and 2, which the two-bone
        // arm lacks. The result must come from the one slot of weight 1.
        body.AddVertex({2, 0.6f, 0}, up, {3, 1, 2, 0}, {0, 1, 0, 0});          // forearm in its second slot
        body.data->BindMesh->Indices = {0, 1, 2, 1, 3, 2};
        body.Ready();
        body.bones[0]->SetLocalRotation(AboutZ(c.Shoulder));
        body.bones[1]->SetLocalRotation(AboutZ(c.Elbow));
        body.skin->UpdatePalette();

        Mesh baked;
        body.skin->BakeMesh(baked);
        // The loop below indexes both arrays up to 3, so a wrong size has to end the test here.
        ASSERT_EQ(baked.Positions.size(), 4u);
        ASSERT_EQ(baked.Normals.size(), 4u);
        for (int v = 0; v < 4; ++v) {
            EXPECT_TRUE(Near(baked.Positions[v], c.Positions[v])) << "vertex " << v;
            EXPECT_TRUE(Near(baked.Normals[v], c.Normals[v])) << "normal " << v;
        }
        // Skinning changes positions and normals only; triangles and colours pass through as they
        // are.
        EXPECT_EQ(baked.Indices, body.data->BindMesh->Indices);
        EXPECT_EQ(baked.Colors, body.data->BindMesh->Colors);
    }
}

// A four-bone chain in a random pose, every vertex on four random bones.
Body RandomBody(std::mt19937& random) {
    std::uniform_real_distribution<float> unit(-1, 1);
    auto skeleton = std::make_shared<Skeleton>();
    // The first bone has no parent, and each returned index becomes the next bone's parent, which
    // makes the chain.
    int parent = -1;
    // FromEuler's three draws are function arguments, whose order C++ leaves open, so one seed can
    // give different poses under different compilers. The tests using this therefore compare
    // against computed values, not stored ones.
    for (const char* name : {"A", "B", "C", "D"})
        parent = skeleton->AddBone(name, parent, {unit(random), 0.5f + unit(random) * 0.2f, unit(random)},
                                   Math::FromEuler(unit(random) * 40, unit(random) * 40, unit(random) * 40));
    // Returned as a temporary, so the Body is built directly in the caller's variable. A named
    // local would need Body, and with it Engine, to be movable or copyable.
    return Body(skeleton);
}

TEST(SkinnedMeshRenderer, BakedVerticesAreObjectSpaceSkinningWithThePalette) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    Body body = RandomBody(random);
    for (int v = 0; v < 64; ++v) {
        Vec4 w{std::abs(unit(random)), std::abs(unit(random)), std::abs(unit(random)),
               std::abs(unit(random))};
        // The weights must sum to 1, or the blend would also scale the vertex towards or away from
        // the object's origin.
        w /= w.x + w.y + w.z + w.w;
        // Adding 2 to z keeps it at 1 or more, so the vector to normalise is never zero. The bone
        // indices rotate with v, putting each bone in each slot in turn: v = 5 gives 1, 2, 3, 0.
        body.AddVertex({unit(random), unit(random) + 1, unit(random)},
                       glm::normalize(Vec3(unit(random), unit(random), unit(random)) + Vec3(0, 0, 2)),
                       {static_cast<std::uint8_t>(v % 4), static_cast<std::uint8_t>((v + 1) % 4),
                        static_cast<std::uint8_t>((v + 2) % 4), static_cast<std::uint8_t>((v + 3) % 4)},
                       w);
    }
    body.Ready();
    for (GameObject* bone : body.bones)
        bone->SetLocalRotation(Math::FromEuler(unit(random) * 90, unit(random) * 90, unit(random) * 90));
    body.skin->UpdatePalette();

    Mesh baked;
    body.skin->BakeMesh(baked);
    const Mesh& bind = *body.data->BindMesh;
    const std::vector<Mat4>& palette = body.skin->Palette();
    ASSERT_EQ(baked.Positions.size(), bind.Positions.size());
    for (std::size_t v = 0; v < bind.Positions.size(); ++v) {
        Vec3 objectSpace(0), world(0), normal(0);
        for (int k = 0; k < 4; ++k) {
            const std::size_t b = body.data->BoneIndices[v][static_cast<std::size_t>(k)];
            const float w = body.data->BoneWeights[v][k];
            objectSpace += w * Vec3(palette[b] * Vec4(bind.Positions[v], 1));
            // The 3x3 part drops the translation, which must not move a direction. These bones are
            // turned but not scaled, so no inverse transpose is needed for normals.
            normal += w * (glm::mat3(palette[b]) * bind.Normals[v]);
            // What the palette means: the bone's world transform over its bind pose.
            world += w * Vec3(body.bones[b]->LocalToWorld() * body.data->InverseBindPoses[b] *
                              Vec4(bind.Positions[v], 1));
        }
        EXPECT_TRUE(Near(baked.Positions[v], objectSpace, 1e-5f)) << "vertex " << v;
        // A weighted sum of unit normals pointing different ways is shorter than 1, so the
        // expected normal is normalised after the blend.
        EXPECT_TRUE(Near(baked.Normals[v], glm::normalize(normal), 1e-5f)) << "normal " << v;
        // Ties the bake to the scene: an object-space vertex taken through the root must land
        // where the bones' world transforms put it. The longer chain of float products gets a
        // wider tolerance.
        EXPECT_TRUE(Near(body.root->TransformPoint(baked.Positions[v]), world, 1e-4f)) << "vertex " << v;
    }
}

TEST(SkinnedMeshRenderer, ASteadyBakeAllocatesNothing) {
    std::mt19937 random(3);
    Body body = RandomBody(random);
    for (int v = 0; v < 300; ++v)
        body.AddVertex({v * 0.01f, 1, 0}, {0, 0, 1}, {0, 1, 2, 3}, {0.4f, 0.3f, 0.2f, 0.1f});
    // Overlapping triangles along the strip: 298 of them, the last being 297, 298, 299.
    for (std::uint32_t i = 0; i + 2 < 300; ++i)
        body.data->BindMesh->Indices.insert(body.data->BindMesh->Indices.end(), {i, i + 1, i + 2});
    body.Ready();
    body.skin->UpdatePalette();
    Mesh baked;
    // The first update and bake may allocate while the palette and the mesh's arrays get their
    // size. The count starts after them and reuses the same mesh.
    body.skin->BakeMesh(baked);

    testing_core::AllocationCount count;
    for (int i = 0; i < 10; ++i) {
        body.bones[1]->SetLocalRotation(AboutZ(static_cast<float>(i) * 9));
        body.skin->UpdatePalette();
        body.skin->BakeMesh(baked);
    }
    EXPECT_EQ(count.Stop(), 0u);
    // Shows that the ten rounds did real work: bone 1 ends turned by 81 degrees and, with the two
    // bones below it, holds 0.6 of this vertex's weight.
    EXPECT_FALSE(Near(baked.Positions[150], body.data->BindMesh->Positions[150], 1e-3f));
}

TEST(SkinnedMeshRenderer, ADestroyedBoneHoldsItsSlotInTheBindPose) {
    Body body(testing_anim::ArmSkeleton());
    // The system updates the palettes within Step, so this test never calls UpdatePalette itself.
    body.engine.AddSystem<AnimationSystem>();
    body.AddVertex({0.5f, 0.5f, 0}, {0, 1, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}); // on the upper arm
    body.AddVertex({1.5f, 0.5f, 0}, {0, 1, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}); // on the forearm
    body.Ready();
    body.bones[0]->SetLocalRotation(AboutZ(90));
    body.bones[1]->SetLocalRotation(AboutZ(90));
    body.engine.Step(1.0 / 60);
    // The forearm has turned 180 degrees about an elbow now at (0, 1.5, 0), so the point half a
    // unit along it lies at x = -0.5.
    ASSERT_TRUE(Near(Vec3(body.skin->Palette()[1] * Vec4(1.5f, 0.5f, 0, 1)), {-0.5f, 1.5f, 0}));

    // The forearm goes at the end of this step; the renderer still names it.
    body.engine.Destroy(body.bones[1]);
    body.engine.Step(1.0 / 60);
    // The bone was still there for most of the previous step; this one runs wholly without it.
    body.engine.Step(1.0 / 60);
    // The slot stays although its bone is gone. Dropping it would shift later slots and leave the
    // vertices' bone indices pointing at the wrong matrices.
    ASSERT_EQ(body.skin->Palette().size(), 2u);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(body.skin->Palette()[1][c][r], c == r ? 1.0f : 0.0f, 1e-6f);
    Mesh baked;
    body.skin->BakeMesh(baked);
    ASSERT_EQ(baked.Positions.size(), 2u);
    EXPECT_TRUE(Near(baked.Positions[0], {0, 1, 0})) << "the upper arm keeps its pose";
    EXPECT_TRUE(Near(baked.Positions[1], {1.5f, 0.5f, 0})) << "the forearm's vertex is where it is bound";
}

TEST(SkinnedMeshRenderer, BeforeAnyPaletteTheBakeIsTheBindPose) {
    Body body(testing_anim::ArmSkeleton());
    body.AddVertex({1.5f, 0.5f, 0}, {0, 1, 0}, {1, 0, 0, 0}, {1, 0, 0, 0});
    body.Ready();
    body.bones[1]->SetLocalRotation(AboutZ(90)); // posed, but no palette has been computed yet
    Mesh baked;
    // Had the bake read the bones, the vertex would be at (1, 1, 0); with an empty palette it
    // stays where it is bound.
    body.skin->BakeMesh(baked);
    ASSERT_EQ(baked.Positions.size(), 1u);
    EXPECT_TRUE(Near(baked.Positions[0], {1.5f, 0.5f, 0}));
}

// The palette as each bone's world transform read on its own gives it, which is what it means.
std::vector<Mat4> PaletteFromTheWorld(const SkinnedMeshRenderer& skin) {
    std::vector<Mat4> out;
    const Mat4 toObject = skin.Object()->WorldToLocal();
    // There is one slot for each inverse bind pose, not for each bone. A slot beyond the bone
    // list, or one whose bone is null, gets identity, which leaves its vertices in the bind pose.
    for (std::size_t i = 0; i < skin.Skin->InverseBindPoses.size(); ++i) {
        const GameObject* bone = i < skin.Bones.size() ? skin.Bones[i].Get() : nullptr;
        // Read from right to left: bind position to bone space, out to the world by the bone's
        // present transform, then into the renderer's object space.
        out.push_back(bone ? toObject * bone->LocalToWorld() * skin.Skin->InverseBindPoses[i] : Mat4(1.0f));
    }
    return out;
}

::testing::AssertionResult SamePalette(const std::vector<Mat4>& a, const std::vector<Mat4>& b) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " slots vs " << b.size();
    // The tolerance is relative to b, the reference, but never below 2e-5: an entry of 7 may
    // differ by 1.4e-4, one of 0.01 by 2e-5.
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                if (std::abs(a[i][c][r] - b[i][c][r]) > 2e-5f * std::max(1.0f, std::abs(b[i][c][r])))
                    return ::testing::AssertionFailure() << "slot " << i << " [" << c << "][" << r
                                                         << "]: " << a[i][c][r] << " vs " << b[i][c][r];
    return ::testing::AssertionSuccess();
}

// A spine with two arms and a head, posed anew each round.
std::shared_ptr<Skeleton> TorsoSkeleton() {
    // Slots follow the order of the calls: Hips 0, Spine 1, Chest 2, Head 3, the left arm 4 to 6,
    // the right arm 7 to 9, LegL 10. Tests below pick bones by these numbers, so a bone inserted
    // here shifts them.
    auto s = std::make_shared<Skeleton>();
    const int hips = s->AddBone("Hips", -1, {0, 1, 0}, Math::AngleAxis(5, {1, 0, 0}));
    const int spine = s->AddBone("Spine", hips, {0, 0.25f, 0.02f});
    const int chest = s->AddBone("Chest", spine, {0, 0.3f, 0}, Math::AngleAxis(-8, {0, 0, 1}));
    s->AddBone("Head", chest, {0, 0.3f, 0.05f});
    for (float side : {-1.0f, 1.0f}) {
        const int upper = s->AddBone(side < 0 ? "UpperL" : "UpperR", chest, {side * 0.2f, 0.25f, 0});
        const int fore = s->AddBone(side < 0 ? "ForeL" : "ForeR", upper, {side * 0.3f, 0, 0});
        s->AddBone(side < 0 ? "HandL" : "HandR", fore, {side * 0.25f, 0, 0.01f});
    }
    // A second bone without a parent, placed after the arms, so the skeleton has two roots and the
    // last slot does not continue the chain before it.
    s->AddBone("LegL", -1, {-0.1f, 0.95f, 0});
    return s;
}

// How the renderer and its bones are arranged, beyond a renderer on the body's root.
struct RigCase {
    const char* Name;
    bool RendererOnChild;  // on a turned, scaled child of the root, as a body's near and far meshes are
    bool ParentAfterChild; // the chest's slot after the arms' and head's
    bool Reparent;         // the head moved under the left hand after the first round
    bool MissingSlot;      // a slot past the bones the renderer names
    // GoogleTest finds this when it prints the parameter, and so shows the name instead of raw
    // bytes.
    friend void PrintTo(const RigCase& c, std::ostream* os) { *os << c.Name; }
};

class PaletteTest : public ::testing::TestWithParam<RigCase> {};

TEST_P(PaletteTest, OnePassEqualsEachBoneReadFromTheWorld) {
    const RigCase& rig = GetParam();
    Engine engine;
    auto skeleton = TorsoSkeleton();
    GameObject* root = engine.CreateObject("Body");
    root->SetPosition({4, 0.5f, -7});
    root->SetRotation(Math::FromEuler(0, 130, 0));
    // An uneven scale above turned bones yields sheared matrices, which a position, rotation and
    // scale cannot express, so whole matrices have to be multiplied.
    root->SetLocalScale({1.1f, 0.9f, 1.05f});
    std::vector<GameObject*> bones = skeleton->Build(root);
    GameObject* on = root;
    if (rig.RendererOnChild) {
        on = engine.CreateObject("Near", root);
        on->SetLocalPosition({0.1f, -0.05f, 0.2f});
        on->SetLocalRotation(Math::FromEuler(3, -20, 1));
        on->SetLocalScale({0.95f, 1.02f, 1});
    }
    auto* skin = on->AddComponent<SkinnedMeshRenderer>();
    auto data = std::make_shared<SkinData>();
    std::vector<Mat4> inverse = skeleton->InverseBindPoses();
    if (rig.ParentAfterChild) {
        // Chest (slot 2) to the end: its children now come before it.
        std::rotate(inverse.begin() + 2, inverse.begin() + 3, inverse.end());
        // The bones are rotated just like the inverse bind poses, so each keeps its own. The slot
        // order becomes 0, 1, 3 to 10, then 2.
        std::rotate(bones.begin() + 2, bones.begin() + 3, bones.end());
    }
    // One inverse bind pose more than there are bones; its slot is expected to be identity.
    if (rig.MissingSlot) inverse.push_back(Mat4(1.0f));
    data->InverseBindPoses = inverse;
    skin->Skin = data;
    skin->Bones.assign(bones.begin(), bones.end());

    std::mt19937 random(11);
    std::uniform_real_distribution<float> angle(-70, 70);
    for (int round = 0; round < 4; ++round) {
        for (GameObject* bone : bones)
            bone->SetLocalRotation(Math::FromEuler(angle(random), angle(random), angle(random)));
        // Slot 1 is the spine in both slot orders. Its scale grows from 1 to 1.15 over the rounds,
        // so a scale remembered from an earlier round would show.
        bones[1]->SetLocalScale({1, 1.0f + 0.05f * static_cast<float>(round), 1});
        // Renderer and bones move together, so this cancels out of the palette unless one side
        // uses an outdated transform.
        root->SetPosition(root->Position() + Vec3(0.3f, 0, 0.2f));
        // Round 0 has already built a palette with the old parent. From here on the head in slot 3
        // hangs from the hand in slot 6, so its parent also comes later in the list.
        if (rig.Reparent && round == 1)
            engine.FindByPath("Body/Hips/Spine/Chest/Head")
                ->SetParent(engine.FindByPath("Body/Hips/Spine/Chest/UpperL/ForeL/HandL"), false);
        skin->UpdatePalette();
        EXPECT_TRUE(SamePalette(skin->Palette(), PaletteFromTheWorld(*skin))) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Rigs, PaletteTest,
                         ::testing::Values(RigCase{"rendererOnRoot", false, false, false, false},
                                           RigCase{"rendererOnChild", true, false, false, false},
                                           RigCase{"parentAfterChild", true, true, false, false},
                                           RigCase{"boneReparented", false, false, true, false},
                                           RigCase{"slotWithoutBone", true, false, false, true}),
                         [](const ::testing::TestParamInfo<RigCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST(SkinnedMeshRenderer, SkinsSharingAnObjectsBonesEachGetTheirOwnPalette) {
    // A body's clothes and flesh on one object, a third naming one bone less and a fourth with other
    // bind poses: each palette is what its own bones and bind poses give, however the system shares.
    Engine engine;
    engine.AddSystem<AnimationSystem>();
    auto skeleton = TorsoSkeleton();
    GameObject* root = engine.CreateObject("Body");
    root->SetPosition({-2, 0, 9});
    root->SetRotation(Math::FromEuler(0, 35, 0));
    const std::vector<GameObject*> bones = skeleton->Build(root);
    GameObject* near = engine.CreateObject("Near", root);
    near->SetLocalRotation(Math::FromEuler(0, 10, 0));
    std::vector<SkinnedMeshRenderer*> skins;
    for (int k = 0; k < 4; ++k) {
        auto* skin = near->AddComponent<SkinnedMeshRenderer>();
        auto data = std::make_shared<SkinData>();
        data->InverseBindPoses = skeleton->InverseBindPoses();
        // glm::translate multiplies on the right, so the 0.1 shift applies to the vertex before
        // the inverse bind pose does.
        if (k == 3)
            for (Mat4& m : data->InverseBindPoses)
                m = glm::translate(m, Vec3(0.1f, 0, 0));
        skin->Skin = data;
        skin->Bones.assign(bones.begin(), bones.end());
        // Slot 5 is the left forearm. The hand in slot 6 still hangs from it in the scene, so the
        // hand's matrix must be right although its parent is not in the list.
        if (k == 2) skin->Bones[5] = nullptr;
        skins.push_back(skin);
    }
    std::mt19937 random(5);
    std::uniform_real_distribution<float> angle(-60, 60);
    for (int round = 0; round < 3; ++round) {
        for (GameObject* bone : bones)
            bone->SetLocalRotation(Math::FromEuler(angle(random), angle(random), angle(random)));
        // The step updates all four palettes through the system, which is where any sharing
        // between them would happen.
        engine.Step(1.0 / 60);
        for (std::size_t k = 0; k < skins.size(); ++k)
            EXPECT_TRUE(SamePalette(skins[k]->Palette(), PaletteFromTheWorld(*skins[k])))
                << "skin " << k << " round " << round;
    }
}

} // namespace
} // namespace engine
