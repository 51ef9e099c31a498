// The shapes the rifles are made of: solids of revolution for barrels, scopes and rounds, and side
// profiles extruded across the rifle with bevelled edges for receivers, stocks, grips and magazines.
// Colours go into the vertices, with a little variation and a sheen on upward faces, so one lit
// material per part shows every finish of it.
#include "content/rifles/RifleGeometry.h"

#include <algorithm>
#include <cmath>

namespace content::rifles::geometry {

namespace {

// A stable 0..1 number for a place, so the variation of a finish is the same on every build.
float Hash(Vec3 p) {
    // Places fall into cells of 1/400, so points in one cell share a number: 0.0124 gives 4.96 and
    // cell 4. The floor keeps cells equally wide across zero (-0.001 goes to cell -1), and the
    // step through a signed integer lets negative cells wrap into unsigned ones.
    auto q = [](float v) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(v * 400.0f))); };
    // Unsigned arithmetic wraps by definition, so overflow in these products is harmless and
    // repeatable.
    std::uint32_t h = q(p.x) * 73856093u ^ q(p.y) * 19349663u ^ q(p.z) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xffffu) / 65535.0f;
}

// The part of the grain texture's width that holds grain; the rest is white.
constexpr float GrainWidth = 0.8f;

// Positive when b lies counter-clockwise from a: (1, 0) and (0, 1) give 1. The tests of turn, area
// and containment below rest on this sign.
float Cross2(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

// Expects a, b, c counter-clockwise. The tests are strict, so a point on an edge or at a corner
// counts as outside and does not block an ear.
bool InTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    return Cross2(b - a, p - a) > 0 && Cross2(c - b, p - b) > 0 && Cross2(a - c, p - c) > 0;
}

// Ear clipping of a simple counter-clockwise polygon; corner triples into `out`.
void Triangulate(const std::vector<Vec2>& poly, std::vector<std::array<int, 3>>& out) {
    // Holds the indices of the corners not yet clipped, in polygon order. The triples therefore
    // refer to `poly` itself, which lets Extrude add them to the index of a cap's first vertex.
    std::vector<int> left(poly.size());
    for (std::size_t i = 0; i < poly.size(); ++i)
        left[i] = static_cast<int>(i);
    int guard = 0;
    while (left.size() > 3 && guard++ < 4096) {
        bool clipped = false;
        const std::size_t n = left.size();
        for (std::size_t i = 0; i < n; ++i) {
            const int a = left[(i + n - 1) % n], b = left[i], c = left[(i + 1) % n];
            // A flat corner is passed over because its triangle would have no area; it may become
            // usable once a neighbour has been clipped.
            if (Cross2(poly[b] - poly[a], poly[c] - poly[b]) <= 1e-9f) continue; // reflex or flat
            bool inside = false;
            for (int k : left)
                if (k != a && k != b && k != c && InTriangle(poly[k], poly[a], poly[b], poly[c])) {
                    inside = true;
                    break;
                }
            if (inside) continue;
            out.push_back({a, b, c});
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            // The erase has shifted the indices and made n stale, so the scan starts afresh on the
            // shorter list.
            break;
        }
        if (!clipped) { // a degenerate rest: fan it rather than loop
            for (std::size_t i = 1; i + 1 < left.size(); ++i)
                out.push_back({left[0], left[i], left[i + 1]});
            return;
        }
    }
    // The last three corners are the final triangle; a polygon that had just three comes straight
    // here.
    if (left.size() == 3) out.push_back({left[0], left[1], left[2]});
}

} // namespace

// Multiplies the colour by independent factors for grain, sheen, facing, height and drift.
// Position and normal are expected after placement, as Vertex passes them, so that up and low
// refer to the whole rifle and not to the part's own axes.
Vec3 Finish::Shade(Vec3 position, Vec3 normal) const {
    const float grain = Noise * (Hash(position) * 2 - 1);
    const float up = std::max(normal.y, 0.0f);
    // The cube keeps the sheen to faces that look nearly straight up: a normal with y 0.5 gets an
    // eighth of it.
    const float sheen = 1 + Sheen * up * up * up;
    // Runs from 0.80 facing down through 0.90 facing sideways to 1 facing up.
    const float under = 0.80f + 0.20f * (normal.y * 0.5f + 0.5f);
    // Lower surfaces a little darker, as if shadowed by the rest of the rifle, and a slow drift of tone
    // along the length, as worn and handled parts have.
    const float low = std::clamp((position.y + 0.16f) / 0.28f, 0.0f, 1.0f);
    // A smooth step from 0.84 at height -0.16 to 1 at height 0.12; halfway, at -0.02, it is 0.92.
    const float shadow = 0.84f + 0.16f * low * low * (3 - 2 * low);
    const float drift = 1 + 0.05f * std::sin(position.z * 9.0f + position.y * 6.0f);
    return glm::clamp(Colour * ((1 + grain) * sheen * under * shadow * drift), Vec3(0), Vec3(1));
}

// Moves the vertex from the part's space into the rifle's by the current `place` and returns its
// index. Normals may come in any length, as the bevels' do, and a zero one becomes straight up.
std::uint32_t Builder::Vertex(Vec3 local, Vec3 normal, const Finish& finish) {
    const Vec3 p = place.Origin + place.X * local.x + place.Y * local.y + place.Z * local.z;
    Vec3 n = place.X * normal.x + place.Y * normal.y + place.Z * normal.z;
    const float l = glm::length(n);
    n = l > 0 ? n / l : Vec3(0, 1, 0);
    mesh_.Positions.push_back(p);
    mesh_.Normals.push_back(n);
    mesh_.Colors.push_back(Vec4(finish.Shade(p, n), 1));
    // With grain, z from -0.6 to 1.2 spreads over the grained part of the texture and y from -0.25
    // to 0.25 over its height: z 0.3 gives u 0.4. Without grain, the fixed u 0.94 lands in the
    // white part. HasGrain depends on this split.
    mesh_.UVs.push_back(finish.Grain ? Vec2(std::clamp((p.z + 0.6f) / 1.8f, 0.0f, 1.0f) * GrainWidth,
                                            std::clamp((p.y + 0.25f) / 0.5f, 0.0f, 1.0f))
                                     : Vec2(0.94f, 0.5f));
    return static_cast<std::uint32_t>(mesh_.Positions.size() - 1);
}

// Callers give corners in either order and a rough outward direction in the part's space; the
// winding is turned to agree with it. Slivers whose cross product is shorter than 1e-8 are
// dropped, as they have no dependable normal.
void Builder::Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, Vec3 outward) {
    const auto& p = mesh_.Positions;
    const Vec3 n = glm::cross(p[b] - p[a], p[c] - p[a]);
    if (glm::dot(n, n) < 1e-16f) return;
    // The corners are already placed, so the direction has to go through the same axes before the
    // two are compared.
    const Vec3 o = place.X * outward.x + place.Y * outward.y + place.Z * outward.z;
    if (glm::dot(n, o) >= 0)
        mesh_.Indices.insert(mesh_.Indices.end(), {a, b, c});
    else
        mesh_.Indices.insert(mesh_.Indices.end(), {a, c, b});
}

// Turns a profile of (radius, distance along the axis) points round the axis. Each segment gets
// its own two rings of vertices, so neighbours can meet in a hard edge. The direction of the
// profile matters: running forwards along the axis at a constant radius gives normals away from
// the axis, running backwards gives normals towards it, as a bore needs.
void Builder::Lathe(Vec3 origin, Vec3 axis, Vec3 reference, const std::vector<Vec2>& profile, int sides,
                    const Finish& finish, float hardDegrees) {
    axis = glm::normalize(axis);
    // Leaves the part of the reference square to the axis, so the two must not be parallel:
    // nothing would remain to normalise.
    reference = glm::normalize(reference - axis * glm::dot(reference, axis));
    const Vec3 side = glm::cross(axis, reference);
    const std::size_t segments = profile.size() < 2 ? 0 : profile.size() - 1;
    std::vector<Vec2> normal(segments);
    for (std::size_t k = 0; k < segments; ++k) {
        const Vec2 d = profile[k + 1] - profile[k];
        const float l = glm::length(d);
        normal[k] = l > 0 ? Vec2(d.y, -d.x) / l : Vec2(1, 0);
    }
    const float hardCos = std::cos(hardDegrees * Pi / 180.0f);
    // The normal at one end of segment k: blended with the neighbour's when the two turn by no
    // more than hardDegrees, otherwise the segment's own. `exists` is tested first because k - 1
    // wraps round at the first segment and must not be used as an index.
    auto endNormal = [&](std::size_t k, std::size_t other, bool exists) {
        if (!exists || glm::dot(normal[k], normal[other]) < hardCos) return normal[k];
        return glm::normalize(normal[k] + normal[other]);
    };
    std::vector<Vec3> radial(static_cast<std::size_t>(sides));
    for (int s = 0; s < sides; ++s) {
        const float a = 2 * Pi * static_cast<float>(s) / static_cast<float>(sides);
        radial[static_cast<std::size_t>(s)] = reference * std::cos(a) + side * std::sin(a);
    }
    for (std::size_t k = 0; k < segments; ++k) {
        const Vec2 p0 = profile[k], p1 = profile[k + 1];
        // A segment without length, or one lying on the axis, has no surface.
        if (glm::length(p1 - p0) < 1e-7f || (p0.x <= 0 && p1.x <= 0)) continue;
        const Vec2 n0 = endNormal(k, k - 1, k > 0), n1 = endNormal(k, k + 1, k + 1 < segments);
        const auto first = static_cast<std::uint32_t>(mesh_.Positions.size());
        for (const Vec3& r : radial) {
            Vertex(origin + axis * p0.y + r * p0.x, r * n0.x + axis * n0.y, finish);
            Vertex(origin + axis * p1.y + r * p1.x, r * n1.x + axis * n1.y, finish);
        }
        for (int s = 0; s < sides; ++s) {
            const auto s0 = static_cast<std::uint32_t>(s), s1 = static_cast<std::uint32_t>((s + 1) % sides);
            // Even offsets are the p0 end and odd ones the p1 end. s1 wraps to 0 on the last side,
            // which closes the ring on its first vertices.
            const std::uint32_t a = first + 2 * s0, b = first + 2 * s1, c = first + 2 * s1 + 1,
                                d = first + 2 * s0 + 1;
            const Vec3 mid = glm::normalize(radial[s0] + radial[s1]);
            const Vec3 out = mid * normal[k].x + axis * normal[k].y;
            // At radius 0 a ring's points coincide, so an end on the axis needs one triangle per
            // side instead of two.
            if (p0.x > 0) Triangle(a, b, c, out);
            if (p1.x > 0) Triangle(a, c, d, out);
        }
    }
}

// Extrudes a side profile, given as (z, y) corners, across the rifle from x0 to x1: walls first,
// then the bevels on both sides, then the two caps. The polygon is taken by value because it may
// be reversed. It must not cross itself, and neighbouring corners must differ, since each edge is
// normalised.
void Builder::Extrude(std::vector<Vec2> poly, float x0, float x1, float bevel, const Finish& finish,
                      float smoothDegrees, int roundSteps) {
    const std::size_t n = poly.size();
    if (n < 3) return;
    float area = 0;
    for (std::size_t i = 0; i < n; ++i)
        area += Cross2(poly[i], poly[(i + 1) % n]);
    // The sum is twice the signed area. The edge normals and the ear clipping both need
    // counter-clockwise corners, so a clockwise outline is turned round.
    if (area < 0) std::reverse(poly.begin(), poly.end());
    // Keeps at least a tenth of the width as straight wall: at a width of 0.04 the bevel is at
    // most 0.018, which leaves 0.004.
    bevel = std::min(bevel, (x1 - x0) * 0.45f);

    std::vector<Vec2> edge(n); // outward normal of the edge from corner i to i + 1
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 d = glm::normalize(poly[(i + 1) % n] - poly[i]);
        edge[i] = Vec2(d.y, -d.x);
    }
    const float smoothCos = std::cos(smoothDegrees * Pi / 180.0f);
    // The normal of corner i as seen from edge e (e is i - 1 or i).
    auto cornerNormal = [&](std::size_t i, std::size_t e) {
        const Vec2 before = edge[(i + n - 1) % n], after = edge[i];
        if (smoothDegrees > 0 && glm::dot(before, after) >= smoothCos) return glm::normalize(before + after);
        return edge[e];
    };
    std::vector<Vec2> inset(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 before = edge[(i + n - 1) % n], after = edge[i];
        Vec2 miter = before + after;
        const float l = glm::length(miter);
        // Edges that double back have normals that cancel out, so one edge's normal stands in for
        // the missing middle direction.
        miter = l > 1e-6f ? miter / l : after;
        // Dividing by the cosine moves each edge inwards by the whole bevel: at a right angle the
        // corner moves 1.41 bevels along the diagonal, one along each axis. The floor of 0.5 stops
        // a sharp corner from moving more than two bevels.
        inset[i] = poly[i] - miter * (bevel / std::max(glm::dot(miter, after), 0.5f));
    }
    auto at = [](Vec2 p, float x) { return Vec3(x, p.y, p.x); };
    auto n3 = [](Vec2 v, float x) { return Vec3(x, v.y, v.x); };
    const float xa = x0 + bevel, xb = x1 - bevel;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const Vec2 ni = cornerNormal(i, i), nj = cornerNormal(j, i);
        const Vec3 out = n3(edge[i], 0);
        // The side wall.
        {
            const std::uint32_t a = Vertex(at(poly[i], xa), n3(ni, 0), finish),
                                b = Vertex(at(poly[j], xa), n3(nj, 0), finish),
                                c = Vertex(at(poly[j], xb), n3(nj, 0), finish),
                                d = Vertex(at(poly[i], xb), n3(ni, 0), finish);
            Triangle(a, b, c, out);
            Triangle(a, c, d, out);
        }
        if (bevel <= 0) continue;
        for (float s : {1.0f, -1.0f}) {
            const float wall = s > 0 ? xb : xa, face = s > 0 ? x1 : x0;
            const Vec3 bevelOut = glm::normalize(out + Vec3(s, 0, 0));
            if (roundSteps <= 1) { // a flat chamfer, as machined
                // The normals lean halfway between wall and face; Vertex brings them to unit
                // length.
                const std::uint32_t a = Vertex(at(poly[i], wall), n3(ni, s), finish),
                                    b = Vertex(at(poly[j], wall), n3(nj, s), finish),
                                    c = Vertex(at(inset[j], face), n3(nj, s), finish),
                                    d = Vertex(at(inset[i], face), n3(ni, s), finish);
                Triangle(a, b, c, bevelOut);
                Triangle(a, c, d, bevelOut);
                continue;
            }
            // A rounded edge, as moulded or carved: a quarter turn from the wall to the face, its
            // normals running smoothly from the wall's into the face's.
            for (int k = 0; k < roundSteps; ++k) {
                const float a0 = 0.5f * Pi * static_cast<float>(k) / static_cast<float>(roundSteps);
                const float a1 = 0.5f * Pi * static_cast<float>(k + 1) / static_cast<float>(roundSteps);
                // One corner at angle a of the quarter turn. At 0 it lies on the wall with the
                // wall's normal, at 90 degrees on the inset outline with the face's; at 45 it has
                // moved 29% of the inset and 71% of the way across.
                auto ring = [&](std::size_t c, Vec2 n2, float a) {
                    const Vec2 p = poly[c] + (inset[c] - poly[c]) * (1 - std::cos(a));
                    const float x = wall + (face - wall) * std::sin(a);
                    return Vertex(at(p, x), n3(n2 * std::cos(a), s * std::sin(a)), finish);
                };
                const std::uint32_t a = ring(i, ni, a0), b = ring(j, nj, a0), c = ring(j, nj, a1), d = ring(i, ni, a1);
                Triangle(a, b, c, bevelOut);
                Triangle(a, c, d, bevelOut);
            }
        }
    }
    const std::vector<Vec2>& cap = bevel > 0 ? inset : poly;
    std::vector<std::array<int, 3>> tris;
    // Triangulated once for both caps. The vertices below are added in the order of `cap`, so a
    // triple plus `first` gives mesh indices, and Triangle turns the winding for each side.
    Triangulate(cap, tris);
    for (float s : {1.0f, -1.0f}) {
        const float x = s > 0 ? x1 : x0;
        const auto first = static_cast<std::uint32_t>(mesh_.Positions.size());
        for (const Vec2& p : cap)
            Vertex(at(p, x), Vec3(s, 0, 0), finish);
        for (const auto& t : tris)
            Triangle(first + static_cast<std::uint32_t>(t[0]), first + static_cast<std::uint32_t>(t[1]),
                     first + static_cast<std::uint32_t>(t[2]), Vec3(s, 0, 0));
    }
}

// The rectangle is listed as (z, y) corners, as Extrude expects. min.x has to be below max.x,
// because the bevel's limit comes from their difference.
void Builder::Box(Vec3 min, Vec3 max, float bevel, const Finish& finish) {
    Extrude({{min.z, min.y}, {max.z, min.y}, {max.z, max.y}, {min.z, max.y}}, min.x, max.x, bevel, finish);
}

// The profile starts and ends on the axis, so Lathe closes both ends with discs. A cylinder
// without length adds nothing.
void Builder::Cylinder(Vec3 from, Vec3 to, float radius, int sides, const Finish& finish, float chamfer) {
    const Vec3 axis = to - from;
    const float length = glm::length(axis);
    if (length <= 0) return;
    const Vec3 dir = axis / length;
    // The reference must not run along the axis, so a nearly vertical cylinder takes x instead of
    // y.
    const Vec3 ref = std::abs(dir.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    // Limits the chamfer so that a flat end and a straight side remain: radius 0.01, length 0.01
    // and chamfer 0.008 give 0.003, with 0.004 of side left.
    chamfer = std::min({chamfer, radius * 0.5f, length * 0.3f});
    std::vector<Vec2> profile{{0, 0}};
    if (chamfer > 0)
        profile.insert(profile.end(), {{radius - chamfer, 0},
                                       {radius, chamfer},
                                       {radius, length - chamfer},
                                       {radius - chamfer, length}});
    else
        profile.insert(profile.end(), {{radius, 0}, {radius, length}});
    profile.push_back({0, length});
    Lathe(from, dir, ref, profile, sides, finish);
}

// The profile is a half circle from the lower pole to the upper one. Neighbouring segments turn by
// 180 / rings degrees, 30 for 6 rings, which is under the 60 passed to Lathe, so the surface
// shades smoothly.
void Builder::Sphere(Vec3 centre, float radius, int sides, int rings, const Finish& finish) {
    std::vector<Vec2> profile;
    for (int k = 0; k <= rings; ++k) {
        const float a = Pi * static_cast<float>(k) / static_cast<float>(rings);
        profile.push_back({radius * std::sin(a), -radius * std::cos(a)});
    }
    Lathe(centre, {0, 1, 0}, {1, 0, 0}, profile, sides, finish, 60);
}

std::shared_ptr<engine::Texture> GrainTexture() {
    // Built on the first call and then shared by all callers, so its pixels must not be changed
    // for one rifle alone.
    static const std::shared_ptr<engine::Texture> texture = [] {
        auto t = std::make_shared<engine::Texture>();
        t->Width = 512;
        t->Height = 128;
        t->Rgba.resize(static_cast<std::size_t>(t->Width) * t->Height * 4);
        // Four columns of grain beyond the boundary (columns 0 to 412 of 512) keep filtering at u
        // 0.8 from mixing in white.
        const int grainEnd = static_cast<int>(GrainWidth * static_cast<float>(t->Width)) + 4;
        for (int y = 0; y < t->Height; ++y)
            for (int x = 0; x < t->Width; ++x) {
                std::uint8_t* p = &t->Rgba[(static_cast<std::size_t>(y) * t->Width + x) * 4];
                p[3] = 255;
                if (x >= grainEnd) {
                    p[0] = p[1] = p[2] = 255;
                    continue;
                }
                const float u = static_cast<float>(x), v = static_cast<float>(y);
                // Rings of the tree cut lengthwise: streaks that wander slowly, darker late wood in each.
                const float wander = 2.2f * std::sin(u / 47.0f + v / 31.0f) + 1.1f * std::sin(u / 13.0f - v / 9.0f);
                // One ring takes about 6.5 rows; the cube below narrows the dark peaks and widens
                // the light wood between them.
                float ring = 0.5f + 0.5f * std::sin((v + wander) * (2 * Pi / 6.5f));
                ring = ring * ring * ring;
                // Hash's cells come out about 6 columns long and one row high here, which makes
                // the flecks short dashes along the grain.
                const float fleck = Hash(Vec3(u * 0.0004f, v * 0.0025f, 0)) * 0.08f;
                const float band = 0.06f * std::sin(v / 17.0f + u / 160.0f);
                const float value = std::clamp(0.80f - 0.20f * ring - fleck + band + 0.12f, 0.0f, 1.0f);
                // The value stays between about 0.58 and 0.98, and the smaller shares of green and
                // blue give it a warm tint.
                p[0] = static_cast<std::uint8_t>(255 * value);
                p[1] = static_cast<std::uint8_t>(255 * value * 0.93f);
                p[2] = static_cast<std::uint8_t>(255 * value * 0.86f);
            }
        return t;
    }();
    return texture;
}

// One vertex in the grained part is enough. The comparison includes GrainWidth itself because
// Vertex's clamp can give exactly that u; a mesh without vertices has no grain.
bool HasGrain(const engine::Mesh& mesh) {
    for (const Vec2& uv : mesh.UVs)
        if (uv.x <= GrainWidth) return true;
    return false;
}

} // namespace content::rifles::geometry
