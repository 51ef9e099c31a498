#include "engine/render/Visibility.h"

#include "engine/core/Engine.h"
#include "engine/geometry/Mesh.h"
#include "engine/geometry/MeshRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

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

// A segment from Origin along Delta for t in [0, TMax], with what the box test needs ready.
struct Segment {
    Vec3 Origin, Delta, Inverse; // Inverse is 0 along an axis the segment does not move on
    float TMax;
    Segment(Vec3 origin, Vec3 delta, float tMax) : Origin(origin), Delta(delta), Inverse(0), TMax(tMax) {
        for (int a = 0; a < 3; ++a)
            if (delta[a] != 0) Inverse[a] = 1 / delta[a];
    }
};

// SegmentMeets for a segment ready for it.
bool Meets(const Segment& s, const WorldBox& b) {
    float t0 = 0, t1 = s.TMax;
    for (int a = 0; a < 3; ++a) {
        if (s.Delta[a] == 0) {
            if (s.Origin[a] < b.Min[a] || s.Origin[a] > b.Max[a]) return false;
            continue;
        }
        float tNear = (b.Min[a] - s.Origin[a]) * s.Inverse[a], tFar = (b.Max[a] - s.Origin[a]) * s.Inverse[a];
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
// The angle a piece of a triangle spans, as the eye sees it, under which it is not cut any finer
// (radians: a few pixels of the unzoomed view), how many times a triangle is halved at most, and how many
// pieces of one are looked at at most.
constexpr float SampleAngle = 0.002f;
constexpr int MaxPieceDepth = 16;
constexpr int MaxPieces = 4096;
// How far short of a point of a triangle a line of sight stops (units): well under the inset below, so
// that a line to a point near an edge still meets the face beside it that hides it.
constexpr float ShortOfPoint = 0.001f;
// How far a triangle's samples are drawn in from its edges (units), so that a line of sight to a corner
// is not stopped by the neighbouring face that shares the edge.
constexpr float SampleInset = 0.01f;
// The shares the triangles to look at are dealt in, each to a thread of its own.
constexpr size_t Workers = 4;

// A triangle in the world, corners in the mesh's order.
struct WorldTriangle {
    Vec3 A, B, C;
    // Triangles of one group together hide a convex region from the eye, as one triangle does: the two
    // halves of a flat convex quad, or the faces of a box that close it on every side the eye sees.
    std::uint32_t Group = 0;
};

// Whether a triangle of a mesh placed by a model with that determinant's sign shows its front to the eye
// (seen edge on, within rounding, counts: the renderer might yet draw it). In the game's left-handed
// space the corners run clockwise seen from the side the front points to; a mirroring model turns them
// round, and the renderer takes the other side as the front.
bool FrontFaces(const WorldTriangle& t, float handedness, Vec3 eye) {
    const Vec3 front = glm::cross(t.B - t.A, t.C - t.A) * handedness;
    const float reach = glm::length(front) * glm::length(eye - t.A);
    return glm::dot(front, eye - t.A) >= -1e-5f * reach;
}

// Whether two triangles share a side and lie in one plane, making a convex quad together.
bool ConvexQuad(const WorldTriangle& x, const WorldTriangle& y) {
    const Vec3 xs[3] = {x.A, x.B, x.C}, ys[3] = {y.A, y.B, y.C};
    int sharedX[2], sharedY[2], shared = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (xs[i] == ys[j] && shared < 2) {
                sharedX[shared] = i;
                sharedY[shared] = j;
                ++shared;
            }
    if (shared != 2) return false;
    const Vec3 p = xs[sharedX[0]], q = xs[sharedX[1]];
    const Vec3 r = xs[3 - sharedX[0] - sharedX[1]], s = ys[3 - sharedY[0] - sharedY[1]];
    const Vec3 normal = glm::cross(q - p, r - p);
    const float size = glm::length(q - p) + glm::length(r - p) + glm::length(s - p);
    if (std::abs(glm::dot(glm::normalize(normal), s - p)) > 1e-4f * size) return false;
    // Convex when each diagonal parts the other's ends.
    return glm::dot(glm::cross(q - p, r - p), glm::cross(q - p, s - p)) < 0 &&
           glm::dot(glm::cross(s - r, p - r), glm::cross(s - r, q - r)) < 0;
}

// Whether the triangles lie on the faces of the box around them and those of its faces that look towards
// the eye are wholly covered by the shown ones: then together they hide what the box would, a convex
// region, whatever else of the box is missing.
bool ClosedBoxTowards(Vec3 eye, std::span<const WorldTriangle> triangles, std::span<const char> shown) {
    Vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const WorldTriangle& t : triangles)
        for (Vec3 p : {t.A, t.B, t.C}) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    const Vec3 extent = hi - lo;
    const float tolerance = 1e-4f * std::max({extent.x, extent.y, extent.z, 1.0f});
    if (extent.x <= tolerance || extent.y <= tolerance || extent.z <= tolerance) return false;
    float covered[6] = {}; // by face: axis * 2 + (1 at the high side)
    for (size_t i = 0; i < triangles.size(); ++i) {
        const WorldTriangle& t = triangles[i];
        int face = -1;
        for (int axis = 0; axis < 3 && face < 0; ++axis)
            for (int high = 0; high < 2 && face < 0; ++high) {
                const float plane = high ? hi[axis] : lo[axis];
                if (std::abs(t.A[axis] - plane) <= tolerance && std::abs(t.B[axis] - plane) <= tolerance &&
                    std::abs(t.C[axis] - plane) <= tolerance)
                    face = axis * 2 + high;
            }
        if (face < 0) return false;
        if (shown[i]) covered[face] += glm::length(glm::cross(t.B - t.A, t.C - t.A)) * 0.5f;
    }
    bool towards = false;
    for (int axis = 0; axis < 3; ++axis)
        for (int high = 0; high < 2; ++high) {
            const bool faces = high ? eye[axis] > hi[axis] + tolerance : eye[axis] < lo[axis] - tolerance;
            if (!faces) continue;
            towards = true;
            const float area = extent[(axis + 1) % 3] * extent[(axis + 2) % 3];
            if (covered[axis * 2 + high] < area * (1 - 1e-3f)) return false;
        }
    return towards;
}

// Whether the segment from `origin` along `delta`, for t in (0, tMax], crosses the triangle (its edges
// included).
bool SegmentCrosses(Vec3 origin, Vec3 delta, float tMax, const WorldTriangle& t) {
    const Vec3 e1 = t.B - t.A, e2 = t.C - t.A;
    const Vec3 p = glm::cross(delta, e2);
    const float det = glm::dot(e1, p);
    if (std::abs(det) < 1e-12f) return false; // along its plane: it covers no part of the view
    const float inverse = 1 / det;
    const Vec3 s = origin - t.A;
    const float u = glm::dot(s, p) * inverse;
    if (u < 0 || u > 1) return false;
    const Vec3 q = glm::cross(s, e1);
    const float v = glm::dot(delta, q) * inverse;
    if (v < 0 || u + v > 1) return false;
    const float at = glm::dot(e2, q) * inverse;
    return at > 0 && at <= tMax;
}

// The drawn triangles that can stop a line of sight, in a tree of boxes so that a segment meets only the
// few near it.
class TriangleTree {
public:
    explicit TriangleTree(std::vector<WorldTriangle> triangles) {
        // The few huge ones (the ground out to the horizon) would swell every box they fell in: they are
        // tried on their own.
        for (const WorldTriangle& t : triangles) {
            const Vec3 size = glm::max(t.A, glm::max(t.B, t.C)) - glm::min(t.A, glm::min(t.B, t.C));
            (std::max({size.x, size.y, size.z}) > LargeTriangle ? large_ : triangles_).push_back(t);
        }
        if (triangles_.empty()) return;
        std::vector<std::uint32_t> order(triangles_.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        nodes_.reserve(2 * triangles_.size() / LeafSize + 1);
        nodes_.push_back({});
        Build(0, order, 0, static_cast<std::uint32_t>(order.size()));
        std::vector<WorldTriangle> sorted;
        sorted.reserve(order.size());
        for (std::uint32_t i : order)
            sorted.push_back(triangles_[i]);
        triangles_ = std::move(sorted);
    }

    // Whether a triangle crosses the segment. The one that last did is tried first: the samples of one
    // hidden triangle are mostly blocked by the same one.
    static constexpr std::uint32_t None = std::numeric_limits<std::uint32_t>::max();

    // The group of a triangle that crosses the segment, or None. The one that last did (`last`, an index
    // of the tree's kept by the caller) is tried first: the points of one hidden triangle are mostly
    // blocked by the same one.
    std::uint32_t Blocker(Vec3 origin, Vec3 delta, float tMax, std::uint32_t& last) const {
        if (last < triangles_.size() && SegmentCrosses(origin, delta, tMax, triangles_[last]))
            return triangles_[last].Group;
        for (const WorldTriangle& t : large_)
            if (SegmentCrosses(origin, delta, tMax, t)) return t.Group;
        if (nodes_.empty()) return None;
        const Segment segment(origin, delta, tMax);
        constexpr int Depth = 64; // a median split of any real street is far shallower
        std::uint32_t stack[Depth];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& n = nodes_[stack[--top]];
            if (!Meets(segment, n.Box)) continue;
            if (n.Count > 0) {
                for (std::uint32_t i = n.First; i < n.First + n.Count; ++i)
                    if (SegmentCrosses(origin, delta, tMax, triangles_[i])) {
                        last = i;
                        return triangles_[i].Group;
                    }
                continue;
            }
            if (top + 2 > Depth) return None; // unreachable; were it not, seen is the safe answer
            stack[top++] = n.First;
            stack[top++] = n.First + 1;
        }
        return None;
    }

private:
    static constexpr std::uint32_t LeafSize = 4;
    static constexpr float LargeTriangle = 150; // units across
    struct Node {
        WorldBox Box;
        std::uint32_t First; // a leaf's first triangle, or an inner node's first child (the second follows)
        std::uint32_t Count; // triangles of a leaf; 0 for an inner node
    };

    // Fills node `at` for order[from, to), halving at the median of the widest spread of centres.
    void Build(std::uint32_t at, std::vector<std::uint32_t>& order, std::uint32_t from, std::uint32_t to) {
        WorldBox box{Vec3(std::numeric_limits<float>::max()), Vec3(std::numeric_limits<float>::lowest())};
        WorldBox centres = box;
        for (std::uint32_t i = from; i < to; ++i) {
            const WorldTriangle& t = triangles_[order[i]];
            box.Min = glm::min(box.Min, glm::min(t.A, glm::min(t.B, t.C)));
            box.Max = glm::max(box.Max, glm::max(t.A, glm::max(t.B, t.C)));
            const Vec3 c = (t.A + t.B + t.C) / 3.0f;
            centres.Min = glm::min(centres.Min, c);
            centres.Max = glm::max(centres.Max, c);
        }
        if (to - from <= LeafSize) {
            nodes_[at] = {box, from, to - from};
            return;
        }
        // Split where the boxes of the two sides, weighted by what they hold, are least: a segment meets
        // a box about in proportion to its surface (binned along the widest spread of centres).
        const Vec3 spread = centres.Max - centres.Min;
        const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
        auto centre = [&](std::uint32_t i) {
            const WorldTriangle& t = triangles_[i];
            return (t.A[axis] + t.B[axis] + t.C[axis]) / 3.0f;
        };
        std::uint32_t middle = from;
        bool binned = false;
        if (spread[axis] > 0) {
            constexpr int Bins = 12;
            WorldBox bins[Bins];
            std::uint32_t counts[Bins] = {};
            for (WorldBox& b : bins)
                b = {Vec3(std::numeric_limits<float>::max()), Vec3(std::numeric_limits<float>::lowest())};
            const float scale = Bins / spread[axis];
            auto binOf = [&](std::uint32_t i) {
                return std::min(Bins - 1, static_cast<int>((centre(i) - centres.Min[axis]) * scale));
            };
            for (std::uint32_t k = from; k < to; ++k) {
                const int b = binOf(order[k]);
                const WorldTriangle& t = triangles_[order[k]];
                bins[b].Min = glm::min(bins[b].Min, glm::min(t.A, glm::min(t.B, t.C)));
                bins[b].Max = glm::max(bins[b].Max, glm::max(t.A, glm::max(t.B, t.C)));
                ++counts[b];
            }
            auto area = [](const WorldBox& b) {
                const Vec3 e = glm::max(b.Max - b.Min, Vec3(0));
                return e.x * e.y + e.y * e.z + e.z * e.x;
            };
            float leftCost[Bins];
            WorldBox grown = bins[0];
            std::uint32_t count = 0;
            for (int b = 0; b < Bins; ++b) {
                grown = {glm::min(grown.Min, bins[b].Min), glm::max(grown.Max, bins[b].Max)};
                count += counts[b];
                leftCost[b] = count ? area(grown) * static_cast<float>(count) : 0;
            }
            float best = std::numeric_limits<float>::max();
            int split = -1;
            grown = bins[Bins - 1];
            count = 0;
            for (int b = Bins - 1; b > 0; --b) {
                grown = {glm::min(grown.Min, bins[b].Min), glm::max(grown.Max, bins[b].Max)};
                count += counts[b];
                const float cost = leftCost[b - 1] + (count ? area(grown) * static_cast<float>(count) : 0);
                if (count && count < to - from && cost < best) {
                    best = cost;
                    split = b;
                }
            }
            if (split > 0) {
                const auto firstRight = std::partition(order.begin() + static_cast<std::ptrdiff_t>(from),
                                                       order.begin() + static_cast<std::ptrdiff_t>(to),
                                                       [&](std::uint32_t i) { return binOf(i) < split; });
                middle = static_cast<std::uint32_t>(firstRight - order.begin());
                binned = middle != from && middle != to;
            }
        }
        if (!binned) { // all in one bin, or no spread: halved in order
            middle = from + (to - from) / 2;
            std::nth_element(order.begin() + static_cast<std::ptrdiff_t>(from),
                             order.begin() + static_cast<std::ptrdiff_t>(middle),
                             order.begin() + static_cast<std::ptrdiff_t>(to),
                             [&](std::uint32_t x, std::uint32_t y) { return centre(x) < centre(y); });
        }
        const auto children = static_cast<std::uint32_t>(nodes_.size());
        nodes_[at] = {box, children, 0};
        nodes_.push_back({});
        nodes_.push_back({});
        Build(children, order, from, middle);
        Build(children + 1, order, middle, to);
    }

    std::vector<WorldTriangle> triangles_, large_;
    std::vector<Node> nodes_;
};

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
        const WorldTriangle t{Vec3(model * Vec4(mesh.Positions[i[0]], 1)),
                              Vec3(model * Vec4(mesh.Positions[i[1]], 1)),
                              Vec3(model * Vec4(mesh.Positions[i[2]], 1))};
        if (FrontFaces(t, handedness, eye)) kept.insert(kept.end(), i, i + 3);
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

EyeScene ReadEyeScene(const Engine& engine) {
    EyeScene scene;
    for (const auto& object : engine.Objects()) {
        if (!object->ActiveInHierarchy() || object->IsDestroying()) continue;
        if (const Occluder* o = object->GetComponent<Occluder>()) {
            const Vec3 c = object->Position(), h = glm::abs(o->Size) * 0.5f;
            scene.Occluders.push_back({c - h, c + h});
        }
        if (!object->GetComponentInParent<StaticMeshes>()) continue;
        Vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
        bool any = false;
        const Mat4 model = object->LocalToWorld();
        EyeScene::Object read{object->Sequence(), model, {}, {}, 0};
        const std::vector<MeshRenderer*> renderers = object->GetComponents<MeshRenderer>();
        read.RendererCount = renderers.size();
        for (const MeshRenderer* r : renderers) {
            const Material* m = r->MaterialData.get();
            read.Renderers.push_back({r->MeshData, r->Enabled && r->MeshData != nullptr,
                                      !m || (!m->Transparent && !m->Backdrop), m && m->TwoSided});
            if (!r->Enabled || !r->MeshData || r->MeshData->Positions.empty()) continue;
            const Vec3 mLo = r->MeshData->BoundsMin(), mHi = r->MeshData->BoundsMax();
            for (int k = 0; k < 8; ++k) {
                const Vec3 corner(k & 1 ? mHi.x : mLo.x, k & 2 ? mHi.y : mLo.y, k & 4 ? mHi.z : mLo.z);
                const Vec3 w = Vec3(model * Vec4(corner, 1));
                lo = glm::min(lo, w);
                hi = glm::max(hi, w);
            }
            any = true;
        }
        if (!any) continue;
        read.Box = {lo, hi};
        scene.Objects.push_back(std::move(read));
    }
    return scene;
}

std::shared_ptr<const EyeVisibility> ComputeEyeVisibility(const Engine& engine, Vec3 eye, float spacing) {
    return ComputeEyeVisibility(ReadEyeScene(engine), eye, spacing);
}

std::shared_ptr<const EyeVisibility> ComputeEyeVisibility(const EyeScene& scene, Vec3 eye, float spacing) {
    auto visibility = std::make_shared<EyeVisibility>();
    visibility->Eye = eye;
    spacing = std::max(spacing, 1e-3f);
    const std::vector<WorldBox>& occluders = scene.Occluders;
    std::vector<WorldBox> targets;
    for (const EyeScene::Object& o : scene.Objects)
        targets.push_back(o.Box);
    visibility->Candidates = static_cast<int>(targets.size());
    const std::vector<bool> hidden = HiddenFromEye(eye, targets, occluders, spacing);

    // Calls `f(triangle, corner)` for each whole triangle of the mesh placed by `model`, with the place
    // of its first corner in the mesh's corners.
    auto eachTriangle = [](const Mesh& mesh, const Mat4& model, auto&& f) {
        const size_t corners = mesh.Indices.empty() ? mesh.Positions.size() : mesh.Indices.size();
        auto index = [&](size_t k) {
            return mesh.Indices.empty() ? static_cast<std::uint32_t>(k) : mesh.Indices[k];
        };
        for (size_t k = 0; k + 2 < corners; k += 3) {
            const std::uint32_t a = index(k), b = index(k + 1), c = index(k + 2);
            if (a >= mesh.Positions.size() || b >= mesh.Positions.size() || c >= mesh.Positions.size())
                continue;
            f(WorldTriangle{Vec3(model * Vec4(mesh.Positions[a], 1)),
                            Vec3(model * Vec4(mesh.Positions[b], 1)),
                            Vec3(model * Vec4(mesh.Positions[c], 1))},
              k);
        }
    };
    auto handednessOf = [](const Mat4& model) {
        return glm::determinant(glm::mat3(model)) < 0 ? -1.0f : 1.0f;
    };

    // What can block: every triangle the eye is shown of the seen meshes (moving ones block nothing:
    // where they will be is not known), and the street's closed boxes, which their walls and roofs close.
    std::vector<WorldBox> solid;
    for (const WorldBox& o : occluders)
        if (!Inside(eye, o, EyeVisibility::EyeTolerance)) solid.push_back(o);
    std::vector<WorldTriangle> shown, meshTriangles;
    std::vector<char> meshShown;
    std::uint32_t groups = 0;
    for (size_t i = 0; i < hidden.size(); ++i) {
        if (hidden[i]) continue;
        const Mat4& model = scene.Objects[i].Model;
        const float handedness = handednessOf(model);
        for (const EyeScene::Renderer& r : scene.Objects[i].Renderers) {
            // A mesh drawn over what is behind it: what it shows the eye can stop a line of sight.
            if (!r.Drawn || !r.Opaque) continue;
            const bool both = r.TwoSided;
            meshTriangles.clear();
            meshShown.clear();
            eachTriangle(*r.Shape, model, [&](const WorldTriangle& t, size_t) {
                meshTriangles.push_back(t);
                meshShown.push_back(both || FrontFaces(t, handedness, eye));
            });
            // In the mesh's order: the faces of a box, each quad's two halves, or a triangle alone.
            size_t k = 0;
            while (k < meshTriangles.size()) {
                const std::uint32_t group = groups++;
                size_t run = 1;
                for (size_t n = std::min<size_t>(12, meshTriangles.size() - k); n >= 4 && run == 1; n -= 2)
                    if (ClosedBoxTowards(eye, std::span(meshTriangles).subspan(k, n),
                                         std::span(meshShown).subspan(k, n)))
                        run = n;
                if (run == 1 && k + 1 < meshTriangles.size() && meshShown[k] && meshShown[k + 1] &&
                    ConvexQuad(meshTriangles[k], meshTriangles[k + 1]))
                    run = 2;
                for (size_t j = k; j < k + run; ++j) {
                    if (!meshShown[j]) continue;
                    WorldTriangle& t = meshTriangles[j];
                    t.Group = group;
                    shown.push_back(t);
                }
                k += run;
            }
        }
    }
    const TriangleTree tree(std::move(shown));
    auto boxBlocks = [&](const WorldBox& box, Vec3 sample) {
        const Vec3 delta = sample - eye;
        const float length = glm::length(delta);
        return length > ShortOfSample && SegmentMeets(eye, delta, 1 - ShortOfSample / length, box);
    };
    // What stops the line of sight to `sample`: the group of a triangle of the tree, or a closed box
    // (numbered after the groups); None when it arrives.
    struct Piece {
        Vec3 A, B, C;
        std::uint32_t BlockA, BlockB, BlockC; // what stops the line of sight to each corner
        int Depth;
    };
    // What one worker keeps from point to point: the last blockers (neighbouring points are mostly
    // blocked by the same ones, tried first) and its pieces.
    struct Looker {
        std::uint32_t LastTriangle = TriangleTree::None;
        size_t LastBox = 0;
        std::vector<Piece> Pieces;
    };
    auto blocker = [&](Looker& looker, Vec3 sample) -> std::uint32_t {
        const Vec3 delta = sample - eye;
        const float length = glm::length(delta);
        if (length <= ShortOfPoint) return TriangleTree::None;
        const std::uint32_t group = tree.Blocker(eye, delta, 1 - ShortOfPoint / length, looker.LastTriangle);
        if (group != TriangleTree::None) return group;
        if (looker.LastBox < solid.size() && boxBlocks(solid[looker.LastBox], sample))
            return groups + static_cast<std::uint32_t>(looker.LastBox);
        for (size_t b = 0; b < solid.size(); ++b)
            if (b != looker.LastBox && boxBlocks(solid[b], sample)) {
                looker.LastBox = b;
                return groups + static_cast<std::uint32_t>(b);
            }
        return TriangleTree::None;
    };
    // Hidden when every piece of it is: a piece whose corners' lines of sight all stop at one triangle or
    // one closed box is (what lies behind a convex thing as the eye sees it is a convex region, so the
    // whole piece is in it); any other is cut in two, down to pieces too small for the eye to tell apart
    // (SampleAngle), which are taken as hidden when the line of sight to their centre is blocked. Any
    // point found seen makes the triangle seen. Points are drawn a little in from its edges, where a
    // line of sight might only graze a face beside it.
    auto triangleSeen = [&](Looker& looker, const WorldTriangle& t) {
        std::vector<Piece>& pieces = looker.Pieces;
        const Vec3 middle = (t.A + t.B + t.C) / 3.0f;
        auto inset = [&](Vec3 p) {
            const Vec3 in = middle - p;
            const float length = glm::length(in);
            return length > 0 ? p + in * std::min(0.5f, SampleInset / length) : p;
        };
        Piece whole{t.A, t.B, t.C, blocker(looker, inset(t.A)), TriangleTree::None, TriangleTree::None, 0};
        if (whole.BlockA == TriangleTree::None) return true;
        if ((whole.BlockB = blocker(looker, inset(t.B))) == TriangleTree::None) return true;
        if ((whole.BlockC = blocker(looker, inset(t.C))) == TriangleTree::None) return true;
        if (std::any_of(solid.begin(), solid.end(), [&](const WorldBox& box) {
                return boxBlocks(box, inset(t.A)) && boxBlocks(box, inset(t.B)) && boxBlocks(box, inset(t.C));
            }))
            return false;
        pieces.clear();
        pieces.push_back(whole);
        int looked = 0;
        while (!pieces.empty()) {
            const Piece p = pieces.back();
            pieces.pop_back();
            if (p.BlockA == p.BlockB && p.BlockB == p.BlockC) continue;
            // Past the budget of work for one triangle: kept, as seen.
            if (++looked > MaxPieces) return true;
            const Vec3 a = inset(p.A), b = inset(p.B), c = inset(p.C);
            const float ab = glm::length(b - a), bc = glm::length(c - b), ca = glm::length(a - c);
            const Vec3 centre = (a + b + c) / 3.0f;
            if (std::max({ab, bc, ca}) <= glm::length(centre - eye) * SampleAngle ||
                p.Depth >= MaxPieceDepth) {
                if (blocker(looker, centre) == TriangleTree::None) return true;
                continue;
            }
            // Halved across its longest side, so that a long thin piece (a plinth's top) is cut along
            // its length only.
            if (ab >= bc && ab >= ca) {
                const Vec3 m = (p.A + p.B) * 0.5f;
                const std::uint32_t bm = blocker(looker, inset(m));
                if (bm == TriangleTree::None) return true;
                pieces.push_back({p.A, m, p.C, p.BlockA, bm, p.BlockC, p.Depth + 1});
                pieces.push_back({m, p.B, p.C, bm, p.BlockB, p.BlockC, p.Depth + 1});
            } else if (bc >= ca) {
                const Vec3 m = (p.B + p.C) * 0.5f;
                const std::uint32_t bm = blocker(looker, inset(m));
                if (bm == TriangleTree::None) return true;
                pieces.push_back({p.A, p.B, m, p.BlockA, p.BlockB, bm, p.Depth + 1});
                pieces.push_back({p.A, m, p.C, p.BlockA, bm, p.BlockC, p.Depth + 1});
            } else {
                const Vec3 m = (p.C + p.A) * 0.5f;
                const std::uint32_t bm = blocker(looker, inset(m));
                if (bm == TriangleTree::None) return true;
                pieces.push_back({p.A, p.B, m, p.BlockA, p.BlockB, bm, p.Depth + 1});
                pieces.push_back({m, p.B, p.C, bm, p.BlockB, p.BlockC, p.Depth + 1});
            }
        }
        return false;
    };

    // The objects to look at one triangle at a time, shared out among a few workers: each object's
    // triangles kept go into its own list, and the lists are read in order after, so the outcome does
    // not depend on which worker ran first.
    struct Job {
        size_t Object;
        const Mesh* Shape;
        Mat4 Model;
        bool Both, Occludable;
        std::vector<std::uint32_t> Kept;
    };
    std::vector<Job> jobs;
    size_t work = 0;
    for (size_t i = 0; i < hidden.size(); ++i) {
        const EyeScene::Object& object = scene.Objects[i];
        if (hidden[i]) {
            visibility->Hidden.push_back(object.Sequence);
            continue;
        }
        if (object.RendererCount != 1) continue;
        const EyeScene::Renderer& r = object.Renderers[0];
        const bool both = r.TwoSided, occludable = r.Opaque;
        if (both && !occludable) continue;
        jobs.push_back({i, r.Shape.get(), object.Model, both, occludable, {}});
        work += r.Shape->Indices.empty() ? r.Shape->Positions.size() : r.Shape->Indices.size();
    }
    auto look = [&](Looker& looker, Job& job) {
        const Mesh& mesh = *job.Shape;
        const Mat4& model = job.Model;
        const float handedness = handednessOf(model);
        // A backdrop or a transparent mesh hides nothing and is drawn only where it is not covered, so it
        // keeps every triangle that faces the eye.
        eachTriangle(mesh, model, [&](const WorldTriangle& t, size_t k) {
            if (!job.Both && !FrontFaces(t, handedness, eye)) return;
            if (job.Occludable && !triangleSeen(looker, t)) return;
            for (size_t c = k; c < k + 3; ++c)
                job.Kept.push_back(mesh.Indices.empty() ? static_cast<std::uint32_t>(c) : mesh.Indices[c]);
        });
    };
    // Contiguous shares of about equal numbers of corners, the same whatever the machine.
    std::vector<size_t> shareEnds;
    for (size_t j = 0, done = 0; j < jobs.size(); ++j) {
        const Mesh& mesh = *jobs[j].Shape;
        done += mesh.Indices.empty() ? mesh.Positions.size() : mesh.Indices.size();
        if (done * Workers >= work * (shareEnds.size() + 1) || j + 1 == jobs.size())
            shareEnds.push_back(j + 1);
    }
    auto share = [&](size_t s) {
        Looker looker;
        for (size_t j = s == 0 ? 0 : shareEnds[s - 1]; j < shareEnds[s]; ++j)
            look(looker, jobs[j]);
    };
    {
        std::vector<std::jthread> workers;
        for (size_t s = 1; s < shareEnds.size(); ++s) {
            try {
                workers.emplace_back(share, s);
            } catch (const std::system_error&) {
                share(s); // no thread to be had: the share is done here
            }
        }
        if (!shareEnds.empty()) share(0);
    }
    for (Job& job : jobs) {
        const Mesh& mesh = *job.Shape;
        const size_t corners = mesh.Indices.empty() ? mesh.Positions.size() : mesh.Indices.size();
        if (job.Kept.size() == corners) continue;
        if (job.Kept.empty()) {
            visibility->Hidden.push_back(scene.Objects[job.Object].Sequence);
            continue;
        }
        auto trimmed = std::make_shared<Mesh>();
        trimmed->Positions = mesh.Positions;
        trimmed->Normals = mesh.Normals;
        trimmed->Colors = mesh.Colors;
        trimmed->UVs = mesh.UVs;
        trimmed->Indices = std::move(job.Kept);
        visibility->Trimmed.push_back({scene.Objects[job.Object].Sequence, std::move(trimmed)});
    }
    std::sort(visibility->Hidden.begin(), visibility->Hidden.end());
    std::sort(
        visibility->Trimmed.begin(), visibility->Trimmed.end(),
        [](const EyeVisibility::Facing& a, const EyeVisibility::Facing& b) { return a.Object < b.Object; });
    return visibility;
}

EyeVisibilityWork::EyeVisibilityWork(const Engine& engine, Vec3 eye, float spacing) {
    auto scene = std::make_shared<EyeScene>(ReadEyeScene(engine));
    try {
        thread_ = std::thread([this, scene, eye, spacing] {
            result_ = ComputeEyeVisibility(*scene, eye, spacing);
            done_.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        result_ = ComputeEyeVisibility(*scene, eye, spacing);
        done_.store(true, std::memory_order_release);
    }
}

EyeVisibilityWork::~EyeVisibilityWork() {
    if (thread_.joinable()) thread_.join();
}

std::shared_ptr<const EyeVisibility> EyeVisibilityWork::Poll() {
    if (!done_.load(std::memory_order_acquire)) return nullptr;
    if (thread_.joinable()) thread_.join();
    return result_;
}

std::shared_ptr<const EyeVisibility> EyeVisibilityWork::Wait() {
    if (thread_.joinable()) thread_.join();
    return result_;
}

} // namespace engine
