// A skeleton description: bone names, parents and bind-pose local transforms. The bones themselves are
// ordinary scene objects under a body (so their world transforms come from the engine's cached
// hierarchy); a Skeleton builds them and finds them again by name.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct BoneDesc {
    std::string Name;
    int Parent = -1;             // index of an earlier bone, or -1 for a bone directly under the root
    Vec3 LocalPosition{0, 0, 0}; // bind pose, relative to the parent bone (or the root object)
    Quat LocalRotation{1, 0, 0, 0};
};

class Skeleton {
public:
    // Appends a bone and returns its index. A parent must already be there (an earlier index) or be -1;
    // anything else is logged and the bone hangs under the root.
    int AddBone(std::string name, int parent, Vec3 localPosition, Quat localRotation = Math::Identity());
    // Index of the bone with that name, or -1.
    int IndexOf(std::string_view name) const;
    const std::vector<BoneDesc>& Bones() const { return bones_; }
    std::size_t Count() const { return bones_.size(); }

    // Creates one object per bone, named after it, in its bind pose, under `root` (bones with no parent
    // bone directly under it). Returns the objects in bone order.
    std::vector<GameObject*> Build(GameObject* root) const;
    // The bone objects of a built skeleton under `root`, in bone order, found by name: each bone is
    // looked for among the children of its parent's object (the root for top bones). Null where missing.
    std::vector<GameObject*> FindBones(const GameObject* root) const;

    // Bind-pose transform of each bone relative to the root object, and their inverses (what a skin's
    // InverseBindPoses holds when the renderer sits on the root).
    std::vector<Mat4> BindPoses() const;
    std::vector<Mat4> InverseBindPoses() const;

private:
    std::vector<BoneDesc> bones_;
};

} // namespace engine
