#include "engine/render/Visibility.h"

#include "engine/core/Engine.h"
#include "engine/geometry/MeshRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {

bool Inside(Vec3 p, const WorldBox& b, float margin) {
    return p.x >= b.Min.x - margin && p.y >= b.Min.y - margin && p.z >= b.Min.z - margin &&
           p.x <= b.Max.x + margin && p.y <= b.Max.y + margin && p.z <= b.Max.z + margin;
}

// Whether the segment from `origin` along `delta`, for t in [0, tMax], meets the box (touching counts).
bool SegmentMeets(Vec3 origin, Vec3 delta, float tMax, const WorldBox& b) {
    float t0 = 0, t1 = tMax;
    for (int a = 0; a < 3; ++a) {
        if (delta[a] == 0) {
            if (origin[a] < b.Min[a] || origin[a] > b.Max[a]) return false;
            continue;
        }
        const float inverse = 1 / delta[a];
        float tNear = (b.Min[a] - origin[a]) * inverse, tFar = (b.Max[a] - origin[a]) * inverse;
        if (tNear > tFar) std::swap(tNear, tFar);
        t0 = std::max(t0, tNear);
        t1 = std::min(t1, tFar);
        if (t0 > t1) return false;
    }
    return true;
}

// How far short of a sample a line of sight stops (units): a sample on an occluder's face (a wall drawn
// on its building's box) is seen, not blocked by the face it lies on.
constexpr float ShortOfSample = 0.005f;
// Samples along a face's side at most, whatever the spacing: a bound on the work for a huge box.
constexpr int MaxSamplesPerSide = 256;

} // namespace

bool EyeVisibility::Hides(const GameObject& object) const {
    return std::binary_search(Hidden.begin(), Hidden.end(), object.Sequence());
}

bool EyeVisibility::AppliesAt(Vec3 cameraPosition) const {
    return glm::length(cameraPosition - Eye) <= EyeTolerance;
}

std::vector<bool> HiddenFromEye(Vec3 eye, std::span<const WorldBox> targets,
                                std::span<const WorldBox> occluders, float spacing) {
    spacing = std::max(spacing, 1e-3f);
    // The eye's own post (the roof it stands on, were it solid round the eye) hides nothing.
    std::vector<WorldBox> solid;
    for (const WorldBox& o : occluders)
        if (!Inside(eye, o, EyeVisibility::EyeTolerance)) solid.push_back(o);

    std::vector<bool> hidden(targets.size(), false);
    size_t lastBlocker = 0; // neighbouring samples are mostly blocked by the same box: tried first
    auto blocked = [&](Vec3 sample) {
        const Vec3 delta = sample - eye;
        const float length = glm::length(delta);
        if (length <= ShortOfSample) return false;
        const float tMax = 1 - ShortOfSample / length;
        if (lastBlocker < solid.size() && SegmentMeets(eye, delta, tMax, solid[lastBlocker])) return true;
        for (size_t i = 0; i < solid.size(); ++i)
            if (i != lastBlocker && SegmentMeets(eye, delta, tMax, solid[i])) {
                lastBlocker = i;
                return true;
            }
        return false;
    };

    for (size_t t = 0; t < targets.size(); ++t) {
        const WorldBox& box = targets[t];
        if (solid.empty() || Inside(eye, box, 0)) continue;
        bool seen = false;
        // Each axis gives at most one face towards the eye: the one whose plane the eye is beyond.
        for (int axis = 0; axis < 3 && !seen; ++axis) {
            float plane;
            if (eye[axis] < box.Min[axis])
                plane = box.Min[axis];
            else if (eye[axis] > box.Max[axis])
                plane = box.Max[axis];
            else
                continue;
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const float su = box.Max[u] - box.Min[u], sv = box.Max[v] - box.Min[v];
            const int nu = std::clamp(static_cast<int>(std::ceil(su / spacing)), 1, MaxSamplesPerSide);
            const int nv = std::clamp(static_cast<int>(std::ceil(sv / spacing)), 1, MaxSamplesPerSide);
            for (int i = 0; i <= nu && !seen; ++i)
                for (int j = 0; j <= nv && !seen; ++j) {
                    Vec3 p;
                    p[axis] = plane;
                    p[u] = box.Min[u] + su * static_cast<float>(i) / static_cast<float>(nu);
                    p[v] = box.Min[v] + sv * static_cast<float>(j) / static_cast<float>(nv);
                    seen = !blocked(p);
                }
        }
        hidden[t] = !seen;
    }
    return hidden;
}

std::shared_ptr<const EyeVisibility> ComputeEyeVisibility(const Engine& engine, Vec3 eye, float spacing) {
    auto visibility = std::make_shared<EyeVisibility>();
    visibility->Eye = eye;
    std::vector<WorldBox> occluders, targets;
    std::vector<std::uint64_t> owners;
    for (const auto& object : engine.Objects()) {
        if (!object->ActiveInHierarchy() || object->IsDestroying()) continue;
        if (const Occluder* o = object->GetComponent<Occluder>()) {
            const Vec3 c = object->Position(), h = glm::abs(o->Size) * 0.5f;
            occluders.push_back({c - h, c + h});
        }
        if (!object->GetComponentInParent<StaticMeshes>()) continue;
        Vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
        bool any = false;
        for (const MeshRenderer* r : object->GetComponents<MeshRenderer>()) {
            if (!r->Enabled || !r->MeshData || r->MeshData->Positions.empty()) continue;
            const Vec3 mLo = r->MeshData->BoundsMin(), mHi = r->MeshData->BoundsMax();
            const Mat4 model = object->LocalToWorld();
            for (int k = 0; k < 8; ++k) {
                const Vec3 corner(k & 1 ? mHi.x : mLo.x, k & 2 ? mHi.y : mLo.y, k & 4 ? mHi.z : mLo.z);
                const Vec3 w = Vec3(model * Vec4(corner, 1));
                lo = glm::min(lo, w);
                hi = glm::max(hi, w);
            }
            any = true;
        }
        if (!any) continue;
        targets.push_back({lo, hi});
        owners.push_back(object->Sequence());
    }
    visibility->Candidates = static_cast<int>(targets.size());
    const std::vector<bool> hidden = HiddenFromEye(eye, targets, occluders, spacing);
    for (size_t i = 0; i < hidden.size(); ++i)
        if (hidden[i]) visibility->Hidden.push_back(owners[i]);
    std::sort(visibility->Hidden.begin(), visibility->Hidden.end());
    return visibility;
}

} // namespace engine
