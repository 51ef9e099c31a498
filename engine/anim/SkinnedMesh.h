// Skinned meshes: a bind-pose mesh whose vertices follow up to four bones each. The animation system
// (engine/anim) poses the bones (ordinary scene objects under the body) and fills each renderer's bone
// palette once a step; the GL renderer skins on the GPU with that palette, and BakeMesh skins the same
// vertices on the CPU with the very same matrices (for exact mesh colliders).
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/geometry/Material.h"
#include "engine/geometry/Mesh.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

// What a skinned mesh is made of; shared by every body built from it.
struct SkinData {
    // The mesh in its bind pose, in the renderer object's own space (positions, normals, colours, UVs,
    // indices as for any mesh).
    std::shared_ptr<Mesh> BindMesh;
    // Per vertex of BindMesh: up to four bone slots (indices into the renderer's Bones) and their
    // weights, which sum to 1 (unused slots have weight 0).
    std::vector<std::array<std::uint8_t, 4>> BoneIndices;
    std::vector<Vec4> BoneWeights;
    // Per bone slot: the inverse of the bone's bind-pose transform relative to the renderer's object.
    std::vector<Mat4> InverseBindPoses;
};

// Draws SkinData posed by Bones with a material. Palette()[i] = inverse(object world) * world(bone i) *
// InverseBindPoses[i]: the skin matrix of slot i in the renderer object's own space, so the drawn vertex
// is object world * sum(w * Palette[b] * v). A slot whose bone is missing (none given, or destroyed
// since) holds its bind pose: the identity, so its vertices stay where they are bound.
class AnimationSystem;

class SkinnedMeshRenderer : public Component {
public:
    SkinnedMeshRenderer() = default;
    ~SkinnedMeshRenderer() override;
    SkinnedMeshRenderer(const SkinnedMeshRenderer&) = delete;
    SkinnedMeshRenderer& operator=(const SkinnedMeshRenderer&) = delete;

    std::shared_ptr<const SkinData> Skin;
    std::shared_ptr<engine::Material> MaterialData; // may be replaced at any time (a body's colour)
    std::vector<Ref<GameObject>> Bones;             // one per bone slot of Skin, in slot order
    bool Enabled = true;

    // The palette of the last update (empty before the first); PaletteVersion changes whenever it
    // does, so consumers (the GPU upload, a baked collider) can tell a new pose.
    const std::vector<Mat4>& Palette() const { return palette_; }
    std::uint64_t PaletteVersion() const { return paletteVersion_; }
    // Recomputes the palette from the bones' current transforms (the animation system calls it after
    // posing; callers that moved bones by hand may too). One pass, parents first: a bone whose parent
    // is the renderer's object or the bone of an earlier slot takes its matrix from that one and its
    // own local transform, so no bone's world transform is walked up from the root; any other bone
    // (a top bone under another object) is read from the world.
    void UpdatePalette();
    // The same, taking the bones' transforms from `other`'s last update instead of computing them
    // again, when `other` sits on the same object and names the same bones in every slot (a body's
    // clothes and flesh) and was itself last updated by UpdatePalette(); otherwise exactly
    // UpdatePalette(). For the animation system, which updates `other` just before in the same step.
    void UpdatePalette(const SkinnedMeshRenderer& other);
    // Skins BindMesh on the CPU with Palette() into `out` (positions and normals; the rest copied once),
    // in the renderer object's own space; reuses `out`'s storage, so a steady bake allocates nothing.
    void BakeMesh(Mesh& out) const;

protected:
    // Registers with the engine's AnimationSystem, if it has one yet (one added later adopts it).
    void OnAttached() override;

private:
    friend class AnimationSystem;

    std::vector<Mat4> palette_;
    std::uint64_t paletteVersion_ = 0;
    // Scratch of the pass, kept so a steady update allocates nothing: per slot, the bone's transform
    // in the renderer object's space, its object, and the slot of its parent bone as last found (-1:
    // none) with the parent object it was found for (a reparented bone is looked up again).
    std::vector<Mat4> boneToObject_;
    std::vector<const GameObject*> slotBone_;
    std::vector<int> parentSlot_;
    std::vector<const GameObject*> linkedParent_;
    bool borrowed_ = false; // the last update took the bones from another renderer: the scratch is old
    AnimationSystem* system_ = nullptr; // the system it is registered with, until either goes
};

} // namespace engine
