#include "engine/render/Visibility.h"

#include "engine/core/Engine.h"
#include "engine/geometry/Mesh.h"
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

const std::shared_ptr<Mesh>* EyeVisibility::TrimmedFor(const GameObject& object) const {
    auto it = std::lower_bound(Trimmed.begin(), Trimmed.end(), object.Sequence(),
                               [](const Facing& f, std::uint64_t s) { return f.Object < s; });
    return it != Trimmed.end() && it->Object == object.Sequence() ? &it->Triangles : nullptr;
}

std::shared_ptr<Mesh> FacingTriangles(const Mesh& mesh, const Mat4& model, Vec3 eye) {
    const size_t corners = mesh.Indices.empty() ? mesh.Positions.size() : mesh.Indices.size();
    std::vector<std::uint32_t> kept;
    kept.reserve(corners);
    const float handedness = glm::determinant(glm::mat3(model)) < 0 ? -1.0f : 1.0f;
    auto index = [&](size_t k) {
        return mesh.Indices.empty() ? static_cast<std::uint32_t>(k) : mesh.Indices[k];
    };
    for (size_t k = 0; k + 2 < corners; k += 3) {
        const std::uint32_t i[3] = {index(k), index(k + 1), index(k + 2)};
        if (i[0] >= mesh.Positions.size() || i[1] >= mesh.Positions.size() || i[2] >= mesh.Positions.size())
            continue;
        const Vec3 a = Vec3(model * Vec4(mesh.Positions[i[0]], 1)),
                   b = Vec3(model * Vec4(mesh.Positions[i[1]], 1)),
                   c = Vec3(model * Vec4(mesh.Positions[i[2]], 1));
        // In the game's left-handed space the corners run clockwise seen from the side this points to; a
        // mirroring model turns them round, and the renderer takes the other side as the front.
        const Vec3 front = glm::cross(b - a, c - a) * handedness;
        const float reach = glm::length(front) * glm::length(eye - a);
        // Edge on (within rounding) counts as facing: the renderer might yet draw it.
        if (glm::dot(front, eye - a) >= -1e-5f * reach) kept.insert(kept.end(), i, i + 3);
    }
    if (kept.size() == corners) return nullptr;
    auto trimmed = std::make_shared<Mesh>();
    trimmed->Positions = mesh.Positions;
    trimmed->Normals = mesh.Normals;
    trimmed->Colors = mesh.Colors;
    trimmed->UVs = mesh.UVs;
    trimmed->Indices = std::move(kept);
    return trimmed;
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
    std::vector<const GameObject*> objects;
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
        objects.push_back(object.get());
    }
    visibility->Candidates = static_cast<int>(targets.size());
    const std::vector<bool> hidden = HiddenFromEye(eye, targets, occluders, spacing);
    for (size_t i = 0; i < hidden.size(); ++i) {
        if (hidden[i]) {
            visibility->Hidden.push_back(owners[i]);
            continue;
        }
        const std::vector<MeshRenderer*> renderers = objects[i]->GetComponents<MeshRenderer>();
        if (renderers.size() != 1 || (renderers[0]->MaterialData && renderers[0]->MaterialData->TwoSided))
            continue;
        std::shared_ptr<Mesh> facing =
            FacingTriangles(*renderers[0]->MeshData, objects[i]->LocalToWorld(), eye);
        if (!facing) continue;
        if (facing->Indices.empty())
            visibility->Hidden.push_back(owners[i]);
        else
            visibility->Trimmed.push_back({owners[i], std::move(facing)});
    }
    std::sort(visibility->Hidden.begin(), visibility->Hidden.end());
    std::sort(
        visibility->Trimmed.begin(), visibility->Trimmed.end(),
        [](const EyeVisibility::Facing& a, const EyeVisibility::Facing& b) { return a.Object < b.Object; });
    return visibility;
}

} // namespace engine
