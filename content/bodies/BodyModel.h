// How the body is made, for the factory and the tests: the skeleton's bones, the procedural meshes by
// region and the clips. Bodies use them through Kit() (Body.h).
#pragma once

#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Skeleton.h"
#include "engine/anim/SkinnedMesh.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace content::bodies {

// Bone indices of the skeleton, in the order it is built ("Hips" is the root the animator lifts).
enum Bone : int {
    Hips,
    Spine,
    Chest,
    Neck,
    Head,
    ShoulderL,
    UpperArmL,
    LowerArmL,
    HandL,
    ShoulderR,
    UpperArmR,
    LowerArmR,
    HandR,
    UpperLegL,
    LowerLegL,
    FootL,
    UpperLegR,
    LowerLegR,
    FootR,
    BoneCount
};

// What part of a person a vertex belongs to.
enum class Region : std::uint8_t { Shirt, Trousers, Skin, Hair, Shoes };

// A skin made of regions, before it is coloured.
struct BodyMeshParts {
    engine::SkinData Skin;       // bind mesh with white colours
    std::vector<Region> Regions; // per vertex
};

std::shared_ptr<engine::Skeleton> BuildSkeleton();
// Clothes (shirt and trousers) and flesh (skin, hair and shoes) of the detailed or the far mesh.
BodyMeshParts BuildClothes(const engine::Skeleton& skeleton, bool far);
BodyMeshParts BuildFlesh(const engine::Skeleton& skeleton, bool far);

// Clips, named "Idle", "Walk", "Run", "FallForward", "FallBackward".
std::vector<std::shared_ptr<const engine::AnimationClip>> BuildClips(const engine::Skeleton& skeleton);
// The controller over the four flags; state names as the clips'.
std::shared_ptr<engine::AnimatorController>
BuildController(const std::vector<std::shared_ptr<const engine::AnimationClip>>& clips);

// The walk and run cycles: length in seconds and the part of it each foot stands on the ground.
struct GaitShape {
    float Speed;
    float Cycle;
    float Stance;
};
inline constexpr GaitShape WalkGait{1.5f, 0.86f, 0.56f};
inline constexpr GaitShape RunGait{3.6f, 0.68f, 0.36f};

} // namespace content::bodies
