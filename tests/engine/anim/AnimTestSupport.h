// Shared by the animation tests: a two-bone arm along +X (upper arm at the body's origin, forearm one
// unit out) and helpers to compare rotations and points.
#pragma once

#include "engine/anim/Skeleton.h"
#include "engine/core/Math.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace engine::testing_anim {

inline std::shared_ptr<Skeleton> ArmSkeleton() {
    auto s = std::make_shared<Skeleton>();
    int upper = s->AddBone("Upper", -1, {0, 0.5f, 0});
    s->AddBone("Fore", upper, {1, 0, 0});
    return s;
}

inline Quat AboutZ(float degrees) {
    return Math::AngleAxis(degrees, {0, 0, 1});
}

// Same rotation (either sign of the quaternion), to within `degrees`.
inline ::testing::AssertionResult SameRotation(Quat a, Quat b, float degrees = 0.01f) {
    const Quat d = glm::conjugate(glm::normalize(a)) * glm::normalize(b);
    const float angle = 2.0f * std::atan2(glm::length(Vec3(d.x, d.y, d.z)), std::abs(d.w)) * Math::Rad2Deg;
    if (angle <= degrees) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "rotations " << angle << " degrees apart: (" << a.w << ", " << a.x << ", " << a.y << ", " << a.z
           << ") vs (" << b.w << ", " << b.x << ", " << b.y << ", " << b.z << ")";
}

inline ::testing::AssertionResult Near(Vec3 a, Vec3 b, float tolerance = 1e-4f) {
    if (glm::length(a - b) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

} // namespace engine::testing_anim
