#include "engine/anim/SkinnedMesh.h"

#include <algorithm>

namespace engine {

void SkinnedMeshRenderer::UpdatePalette() {
    const std::size_t slots = Skin ? Skin->InverseBindPoses.size() : 0;
    if (palette_.size() != slots) palette_.assign(slots, Mat4(1.0f));
    const Mat4 toObject = Object()->WorldToLocal();
    for (std::size_t i = 0; i < slots; ++i) {
        const GameObject* bone = i < Bones.size() ? Bones[i].Get() : nullptr;
        palette_[i] = bone ? toObject * bone->LocalToWorld() * Skin->InverseBindPoses[i] : Mat4(1.0f);
    }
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
