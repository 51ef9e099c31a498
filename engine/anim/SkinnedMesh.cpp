#include "engine/anim/SkinnedMesh.h"

#include "engine/anim/AnimationSystem.h"

#include <algorithm>

namespace engine {

namespace {

// The same matrix GameObject composes for its world transform (translation, rotation, scale).
Mat4 LocalMatrix(const GameObject& o) {
    Mat4 m = glm::mat4_cast(o.LocalRotation());
    const Vec3 s = o.LocalScale();
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    m[3] = Vec4(o.LocalPosition(), 1.0f);
    return m;
}

} // namespace

SkinnedMeshRenderer::~SkinnedMeshRenderer() {
    if (system_) system_->Unregister(this);
}

void SkinnedMeshRenderer::OnAttached() {
    if (auto* system = Object()->GetEngine().GetSystem<AnimationSystem>()) system->Register(this);
}

void SkinnedMeshRenderer::UpdatePalette() {
    const std::size_t slots = Skin ? Skin->InverseBindPoses.size() : 0;
    if (palette_.size() != slots) palette_.assign(slots, Mat4(1.0f));
    if (slotBone_.size() != slots) {
        boneToObject_.assign(slots, Mat4(1.0f));
        slotBone_.assign(slots, nullptr);
        parentSlot_.assign(slots, -1);
        linkedParent_.assign(slots, nullptr);
    }
    borrowed_ = false;
    const GameObject* self = Object();
    Mat4 toObject(1.0f);
    bool haveToObject = false;
    for (std::size_t i = 0; i < slots; ++i) {
        const GameObject* bone = i < Bones.size() ? Bones[i].Get() : nullptr;
        slotBone_[i] = bone;
        if (!bone) {
            palette_[i] = Mat4(1.0f);
            continue;
        }
        const GameObject* parent = bone->Parent();
        int link = parentSlot_[i];
        if (linkedParent_[i] != parent ||
            (link >= 0 && slotBone_[static_cast<std::size_t>(link)] != parent)) {
            // Rigs list parents first, so the parent is an earlier slot, usually a near one.
            link = -1;
            for (std::size_t j = i; j-- > 0;)
                if (parent && slotBone_[j] == parent) {
                    link = static_cast<int>(j);
                    break;
                }
            parentSlot_[i] = link;
            linkedParent_[i] = parent;
        }
        Mat4& m = boneToObject_[i];
        if (link >= 0) {
            m = boneToObject_[static_cast<std::size_t>(link)] * LocalMatrix(*bone);
        } else if (parent == self) {
            m = LocalMatrix(*bone);
        } else {
            if (!haveToObject) {
                toObject = self->WorldToLocal();
                haveToObject = true;
            }
            m = toObject * bone->LocalToWorld();
        }
        palette_[i] = m * Skin->InverseBindPoses[i];
    }
    ++paletteVersion_;
}

void SkinnedMeshRenderer::UpdatePalette(const SkinnedMeshRenderer& other) {
    const std::size_t slots = Skin ? Skin->InverseBindPoses.size() : 0;
    bool same = &other != this && !other.borrowed_ && other.Object() == Object() &&
                other.slotBone_.size() == slots && other.boneToObject_.size() == slots &&
                Bones.size() >= slots;
    for (std::size_t i = 0; same && i < slots; ++i)
        same = Bones[i].Get() == other.slotBone_[i];
    if (!same) {
        UpdatePalette();
        return;
    }
    borrowed_ = true;
    if (palette_.size() != slots) palette_.assign(slots, Mat4(1.0f));
    for (std::size_t i = 0; i < slots; ++i)
        palette_[i] = other.slotBone_[i] ? other.boneToObject_[i] * Skin->InverseBindPoses[i] : Mat4(1.0f);
    ++paletteVersion_;
}

} // namespace engine

namespace engine {

void SkinnedMeshRenderer::BakeMesh(Mesh& out) const {
    if (!Skin || !Skin->BindMesh) {
        out.Positions.clear();
        out.Normals.clear();
        out.Colors.clear();
        out.UVs.clear();
        out.Indices.clear();
        out.MarkChanged();
        return;
    }
    const Mesh& bind = *Skin->BindMesh;
    // assign() into storage of the same size reuses it, so a steady bake copies without allocating,
    // and `out` is right even if it last held another mesh.
    if (&out != &bind) {
        out.Colors.assign(bind.Colors.begin(), bind.Colors.end());
        out.UVs.assign(bind.UVs.begin(), bind.UVs.end());
        out.Indices.assign(bind.Indices.begin(), bind.Indices.end());
    }
    const std::size_t count = bind.Positions.size();
    const bool normals = bind.Normals.size() == count;
    out.Positions.resize(count);
    out.Normals.resize(normals ? count : 0);

    const std::size_t slots = palette_.size();
    const std::size_t weighted = std::min({count, Skin->BoneIndices.size(), Skin->BoneWeights.size()});
    for (std::size_t v = 0; v < count; ++v) {
        // The same blend the GPU does: the weighted sum of the palette matrices applied to the bind
        // vertex. A slot past the palette counts as identity (as a missing bone does in UpdatePalette);
        // a vertex with no weight stays where it is bound.
        Mat4 m(0.0f);
        float total = 0;
        if (v < weighted) {
            const auto& index = Skin->BoneIndices[v];
            const Vec4& weight = Skin->BoneWeights[v];
            for (int k = 0; k < 4; ++k) {
                const float w = weight[k];
                if (w == 0.0f) continue;
                const std::size_t slot = index[static_cast<std::size_t>(k)];
                if (slot < slots)
                    m += palette_[slot] * w;
                else
                    m += Mat4(w);
                total += w;
            }
        }
        if (total == 0.0f) {
            out.Positions[v] = bind.Positions[v];
            if (normals) out.Normals[v] = bind.Normals[v];
            continue;
        }
        out.Positions[v] = Vec3(m * Vec4(bind.Positions[v], 1.0f));
        if (normals) {
            const Vec3 n = glm::mat3(m) * bind.Normals[v];
            const float length = glm::length(n);
            out.Normals[v] = length > 0 ? n / length : bind.Normals[v];
        }
    }
    out.MarkChanged();
}

} // namespace engine
