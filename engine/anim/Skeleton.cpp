/*
 * Holds the bone list and turns it into scene objects, finds those objects again, and derives the
 * bind matrices. AddBone accepts only earlier bones as parents, so Build, FindBones and BindPoses
 * each finish in one forward pass with the parent's result ready. Their results are in bone order,
 * so a bone's index fits them all.
 */
#include "engine/anim/Skeleton.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

int Skeleton::AddBone(std::string name, int parent, Vec3 localPosition, Quat localRotation) {
    const int index = static_cast<int>(bones_.size());
    // With three bones present, parents -1 to 2 are accepted; 3 would be the new bone itself.
    if (parent < -1 || parent >= index) {
        Log::Warning("Skeleton", "bone '" + name + "' names parent " + std::to_string(parent) +
                                     ", which is not an earlier bone; it hangs under the root");
        parent = -1;
    }
    // Normalized because BindPoses turns it into a matrix, which is a pure rotation only for a
    // unit quaternion.
    bones_.push_back({std::move(name), parent, localPosition, glm::normalize(localRotation)});
    return index;
}

// The first bone wins when names repeat.
int Skeleton::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < bones_.size(); ++i)
        if (bones_[i].Name == name) return static_cast<int>(i);
    return -1;
}

std::vector<GameObject*> Skeleton::Build(GameObject* root) const {
    std::vector<GameObject*> objects;
    objects.reserve(bones_.size());
    Engine& engine = root->GetEngine();
    for (const BoneDesc& bone : bones_) {
        GameObject* parent = bone.Parent < 0 ? root : objects[static_cast<std::size_t>(bone.Parent)];
        GameObject* object = engine.CreateObject(bone.Name, parent);
        object->SetLocalPosition(bone.LocalPosition);
        object->SetLocalRotation(bone.LocalRotation);
        objects.push_back(object);
    }
    return objects;
}

std::vector<GameObject*> Skeleton::FindBones(const GameObject* root) const {
    std::vector<GameObject*> objects(bones_.size(), nullptr);
    for (std::size_t i = 0; i < bones_.size(); ++i) {
        const int parent = bones_[i].Parent;
        const GameObject* under = parent < 0 ? root : objects[static_cast<std::size_t>(parent)];
        // A missing bone leaves its descendants null too, as there is no object to search under.
        if (!under) continue;
        // Children by exact name (not a path: bone names may hold '/').
        for (GameObject* child : under->Children())
            if (!child->IsDestroying() && child->Name == bones_[i].Name) {
                objects[i] = child;
                break;
            }
    }
    return objects;
}

std::vector<Mat4> Skeleton::BindPoses() const {
    std::vector<Mat4> poses;
    poses.reserve(bones_.size());
    for (const BoneDesc& bone : bones_) {
        Mat4 local = glm::translate(Mat4(1.0f), bone.LocalPosition) * glm::mat4_cast(bone.LocalRotation);
        // Parent first, then local: unrotated, a bone 0.5 above a parent at height 1 ends up at
        // 1.5.
        poses.push_back(bone.Parent < 0 ? local : poses[static_cast<std::size_t>(bone.Parent)] * local);
    }
    return poses;
}

// Each inverse takes a point from the root's space into the bone's bind space.
std::vector<Mat4> Skeleton::InverseBindPoses() const {
    std::vector<Mat4> poses = BindPoses();
    for (Mat4& m : poses)
        m = glm::inverse(m);
    return poses;
}

} // namespace engine
