#include "engine/anim/SkinnedMesh.h"

namespace engine {

void SkinnedMeshRenderer::UpdatePalette() {
    const std::size_t slots = Skin ? Skin->InverseBindPoses.size() : 0;
    if (palette_.size() != slots) palette_.assign(slots, Mat4(1.0f));
    const Mat4 toObject = Object()->WorldToLocal();
    for (std::size_t i = 0; i < slots; ++i) {
        const GameObject* bone = i < Bones.size() ? Bones[i] : nullptr;
        palette_[i] = bone ? toObject * bone->LocalToWorld() * Skin->InverseBindPoses[i] : Mat4(1.0f);
    }
    ++paletteVersion_;
}

} // namespace engine
