// The human body every civilian and target is made of: a procedural person about 1.8 units tall (feet at
// y = 0 of the body object, facing +Z) on a skeleton of nineteen bones, drawn by skinned meshes, posed by
// an animator with the flags "Walk", "Escape", "DeathF" and "DeathB". Near the camera a detailed mesh
// draws it, far away a simpler one on the same skeleton.
#pragma once

#include "engine/anim/Animator.h"
#include "engine/anim/Skeleton.h"
#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Render.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace content::bodies {

// Sizes of the body, in units of its own frame.
inline constexpr float Height = 1.84f; // top of the hair in the standing pose
// Beyond this (seen at a 60-degree field of view on a screen 720 pixels high) the far mesh draws.
inline constexpr float FarDistance = 40.0f;
// The same line as the body's height on the screen: a body shown shorter than this many pixels by
// every camera that draws it gets the far mesh. Screen height when the input knows none.
inline constexpr float ReferenceScreenHeight = 720;
inline constexpr float FarPixels = Height * ReferenceScreenHeight * 0.5f / (FarDistance * 0.57735027f);

// Palettes a body's look picks from; indices wrap, so any integer picks an entry.
const std::vector<engine::Vec4>& SkinTones();
const std::vector<engine::Vec4>& HairColours();
const std::vector<engine::Vec4>& ShoeColours();

struct BodyLook {
    int SkinTone = 0;
    int Hair = 0;
    int Shoes = 0;
    // What the clothes wear; the body's colour in the game. Null: plain white.
    std::shared_ptr<engine::Material> Clothes;
};

// Everything bodies share: the skeleton, the near and far skins (one pair of clothes/flesh skins a look),
// the clips and the animator controller. Built once, on first use.
struct BodyKit {
    std::shared_ptr<const engine::Skeleton> SkeletonData;
    std::shared_ptr<const engine::AnimatorController> Controller;
    // Clothes skins: white, the trousers a little darker, so the material's colour tints them.
    std::shared_ptr<const engine::SkinData> NearClothes, FarClothes;
    std::shared_ptr<engine::Material> FleshMaterial; // white and lit: the flesh skins carry their colours

    // Skin, hair and shoes of one look, coloured per vertex (made on first use, then shared).
    std::shared_ptr<const engine::SkinData> NearFlesh(const BodyLook& look) const;
    std::shared_ptr<const engine::SkinData> FarFlesh(const BodyLook& look) const;
    std::shared_ptr<const engine::AnimationClip> Clip(std::string_view name) const;

    std::vector<std::shared_ptr<const engine::AnimationClip>>
        Clips; // Idle, Walk, Run, FallForward, FallBackward
};
const BodyKit& Kit();

// Speeds the walk and run clips are made for: feet planted on the ground move back at exactly these.
inline constexpr float WalkSpeed = 1.5f;
inline constexpr float RunSpeed = 3.6f;

// Behaviour on every body: holds its parts, picks the near or the far mesh every frame from how tall the
// body shows on the screen (the far clothes always wear the near clothes' material), and bakes the
// detailed pose for exact hit tests.
class BodyDetail : public engine::Behaviour {
public:
    engine::Animator* AnimatorC = nullptr;
    // Children holding the near and the far renderers; each active exactly while its meshes draw, so
    // the animation system keeps only the drawn palettes.
    engine::GameObject* Near = nullptr;
    engine::GameObject* Far = nullptr;
    engine::SkinnedMeshRenderer* Clothes = nullptr; // the body renderer: its material is the body's colour
    engine::SkinnedMeshRenderer* Flesh = nullptr;
    engine::SkinnedMeshRenderer* FarClothes = nullptr;
    engine::SkinnedMeshRenderer* FarFlesh = nullptr;
    // The coarse collider on the body (layer PossibleTarget), and the exact one on the child "Exact"
    // (layer Shootable), disabled: a shot switches it on around its second test.
    engine::CapsuleCollider* Coarse = nullptr;
    engine::MeshCollider* Exact = nullptr;

    // The one camera the body is judged by; empty: every enabled camera on an active object whose mask
    // draws the body (the plain view, the scope, the target camera's picture), found by a walk over the
    // scene's objects at once, again every 30 frames while there is none, and whenever one of them is
    // gone or a scene has loaded. The tallest the body shows on any of them decides.
    engine::Ref<engine::Camera> Viewer;
    float SwitchPixels = FarPixels;
    // Part of SwitchPixels either side of the line, so a body on it does not flicker.
    float Hysteresis = 0.05f;

    bool UsesFarMesh() const { return usesFar_; }
    // Chooses the mesh for the cameras of this frame; OnUpdate calls it. With no camera drawing, the
    // choice holds.
    void UpdateDetail();
    // How tall, in pixels, a body at `position` (its feet) shows through `camera` on a screen `screenHeight`
    // pixels high: the field of view and the viewport's height count, so a scope's zoom makes it taller.
    // Zero when the body is behind the camera.
    static float ScreenHeightOn(const engine::Camera& camera, engine::Vec3 position, float screenHeight);
    // The current pose of the detailed mesh (clothes and flesh together) in the body's own frame, also
    // while the far mesh draws (the near palettes are then refreshed here from the bones); reuses
    // `out`'s storage, so steady bakes allocate nothing.
    void BakePose(engine::Mesh& out);
    // Feeds the exact collider the current pose in a new mesh (none first, so the collision world takes
    // it afresh) and returns that mesh. Enabling the collider is the caller's.
    std::shared_ptr<engine::Mesh> UpdateExactCollider();

    void OnUpdate() override { UpdateDetail(); }

private:
    void UseFar(bool far);
    void FindCameras();
    bool usesFar_ = false;
    std::vector<engine::Ref<engine::Camera>> cameras_; // when no Viewer is given
    std::uint64_t nextLookup_ = 0;   // frame from which a missing camera is looked for again
    std::uint64_t lookedInLoad_ = 0; // the scene load count when cameras_ was found
    engine::Mesh clothesScratch_, fleshScratch_;
};

// Builds a body under `parent` (a root object when null), standing at the origin of its parent, active.
// Its children: the bones (root "Hips"), "Near" and "Far" (the clothes and flesh renderers of each
// mesh) and "Exact". Components on the body: the BodyDetail, the Animator and the coarse capsule
// collider. The body and its meshes lie on the layer PossibleTarget, the exact collider on Shootable.
engine::GameObject* MakeBody(engine::Engine& engine, const BodyLook& look,
                             engine::GameObject* parent = nullptr);

} // namespace content::bodies
