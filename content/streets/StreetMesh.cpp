/*
 * Builds street geometry and its surface textures in memory. Box and Ground work out corners and
 * UVs and pass each face to Quad, which appends to the builder's one mesh m_; Triangle appends to
 * it directly. SplitIntoCells then works on any finished mesh, cutting it into separate meshes by
 * position on the XZ plane. The textures are painted pixel by pixel from Hash01, which depends on
 * nothing but its seed, so each run gives the same images. Each texture is painted on first
 * request and the same shared object is returned afterwards, so a change made through one pointer
 * shows everywhere.
 */
#include "content/streets/StreetMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace content::streets {

// Scrambles the seed with wrapping unsigned arithmetic, so the result is repeatable. Keeping the
// top 24 bits and dividing by 2^24 gives a value that a float holds exactly and that stays below
// 1.
float Hash01(std::uint32_t seed) {
    std::uint32_t h = seed * 0x9E3779B9u + 0x7F4A7C15u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return static_cast<float>(h >> 8) / 16777216.0f;
}

// Each triangle goes whole into the cell holding its centroid, so a chunk may reach past its
// cell's border, but no triangle is cut or duplicated. Vertices used from several cells are copied
// into each chunk. cellSize must be above zero because the centroid is divided by it.
std::vector<std::shared_ptr<engine::Mesh>> SplitIntoCells(const engine::Mesh& mesh, float cellSize) {
    std::vector<std::shared_ptr<engine::Mesh>> chunks;
    // A mesh without indices is read as a plain triangle list, where corner i is vertex i. One or
    // two leftover corners at the end are ignored by the loop below.
    const std::size_t corners = mesh.Indices.empty() ? mesh.Positions.size() : mesh.Indices.size();
    auto corner = [&](std::size_t i) -> std::uint32_t {
        return mesh.Indices.empty() ? static_cast<std::uint32_t>(i) : mesh.Indices[i];
    };
    // Triangles by cell, in the mesh's order within each.
    std::map<std::pair<int, int>, std::vector<std::size_t>> cells;
    for (std::size_t t = 0; t + 2 < corners; t += 3) {
        const std::uint32_t a = corner(t), b = corner(t + 1), c = corner(t + 2);
        // A triangle with an index beyond the positions is dropped here, which keeps the later
        // lookups in remap and the vertex arrays in range.
        if (a >= mesh.Positions.size() || b >= mesh.Positions.size() || c >= mesh.Positions.size()) continue;
        const Vec3 centroid = (mesh.Positions[a] + mesh.Positions[b] + mesh.Positions[c]) / 3.0f;
        // floor rather than a plain cast, which rounds toward zero: with cells of 50, x = -10
        // gives cell -1, where a cast would give 0 and merge the cells on both sides of the
        // origin.
        const int cx = static_cast<int>(std::floor(centroid.x / cellSize));
        const int cz = static_cast<int>(std::floor(centroid.z / cellSize));
        // The ordered map keyed by Z and then X fixes the order of the returned chunks.
        cells[{cz, cx}].push_back(t);
    }
    constexpr std::uint32_t Unused = std::numeric_limits<std::uint32_t>::max();
    // Maps a source vertex to its index in the current chunk. It is allocated once for all cells,
    // so every entry must be back to Unused before the next cell starts.
    std::vector<std::uint32_t> remap(mesh.Positions.size(), Unused);
    for (const auto& [cell, triangles] : cells) {
        auto chunk = std::make_shared<engine::Mesh>();
        std::vector<std::uint32_t> used;
        for (std::size_t t : triangles)
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint32_t v = corner(t + k);
                // First use in this chunk: the vertex takes the next free index, and later
                // triangles in the chunk reuse it. Source vertices 7, 9, 7 become 0, 1, 0.
                if (remap[v] == Unused) {
                    remap[v] = static_cast<std::uint32_t>(used.size());
                    used.push_back(v);
                }
                chunk->Indices.push_back(remap[v]);
            }
        auto copy = [&](const auto& from, auto& to) {
            // An attribute array that doesn't have one entry per position is left empty in the
            // chunk, as its entries can't be matched to vertices.
            if (from.size() != mesh.Positions.size()) return;
            to.reserve(used.size());
            for (std::uint32_t v : used)
                to.push_back(from[v]);
        };
        copy(mesh.Positions, chunk->Positions);
        copy(mesh.Normals, chunk->Normals);
        copy(mesh.Colors, chunk->Colors);
        copy(mesh.UVs, chunk->UVs);
        // Resets just the entries this cell touched, so the cost follows the chunk's size and not
        // the whole mesh.
        for (std::uint32_t v : used)
            remap[v] = Unused;
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

// Corners must run around the outline, since the quad is split along a to c. The normal comes from
// a, b and c alone, so d should lie in their plane. If those three are in line or coincide,
// nothing is added.
void MeshBuilder::Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 facing, const Vec4 (&colours)[4],
                       const Vec2 (&uvs)[4]) {
    Vec3 n = glm::cross(b - a, c - a);
    const float length = glm::length(n);
    if (length <= 0) return;
    n /= length;
    // facing needs only to point roughly to the visible side; it picks the sign of the normal and
    // is not stored.
    const bool flip = glm::dot(n, facing) < 0;
    if (flip) n = -n;
    const auto base = static_cast<std::uint32_t>(m_.Positions.size());
    const Vec3 corners[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        m_.Positions.push_back(corners[i]);
        m_.Normals.push_back(n);
        m_.Colors.push_back(colours[i]);
        m_.UVs.push_back(uvs[i]);
    }
    // Swapping the last two indices of each triangle reverses the winding to agree with the
    // negated normal. The vertices stay in order, so colours and UVs keep their corners.
    if (flip)
        m_.Indices.insert(m_.Indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    else
        m_.Indices.insert(m_.Indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Same normal and winding rules as Quad, with one colour throughout and all UVs at zero.
void MeshBuilder::Triangle(Vec3 a, Vec3 b, Vec3 c, Vec3 facing, Vec4 colour) {
    Vec3 n = glm::cross(b - a, c - a);
    const float length = glm::length(n);
    if (length <= 0) return;
    n /= length;
    const bool flip = glm::dot(n, facing) < 0;
    if (flip) n = -n;
    const auto base = static_cast<std::uint32_t>(m_.Positions.size());
    for (Vec3 p : {a, b, c}) {
        m_.Positions.push_back(p);
        m_.Normals.push_back(n);
        m_.Colors.push_back(colour);
        m_.UVs.push_back({0, 0});
    }
    if (flip)
        m_.Indices.insert(m_.Indices.end(), {base, base + 2, base + 1});
    else
        m_.Indices.insert(m_.Indices.end(), {base, base + 1, base + 2});
}

// faces is a mask of the face bits, so hidden sides can be left out. With uvMetres above zero, UVs
// come from the position itself and a pattern carries on across neighbouring boxes; otherwise each
// face takes UnitUVs.
void MeshBuilder::Box(Vec3 lo, Vec3 hi, Vec4 colour, unsigned faces, float uvMetres) {
    struct FaceCorners {
        unsigned Bit;
        Vec3 Normal;
        Vec3 Corners[4];
    };
    // Each face lists its corners so that the cross product in Quad already points along Normal;
    // lo must not exceed hi on any axis.
    const FaceCorners all[6] = {
        {PosX, {1, 0, 0}, {{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}}},
        {NegX, {-1, 0, 0}, {{lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z}}},
        {PosY, {0, 1, 0}, {{lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}}},
        {NegY, {0, -1, 0}, {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}}},
        {PosZ, {0, 0, 1}, {{hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}}},
        {NegZ, {0, 0, -1}, {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}}},
    };
    for (const FaceCorners& f : all) {
        if (!(faces & f.Bit)) continue;
        Vec2 uv[4];
        for (int i = 0; i < 4; ++i) {
            const Vec3 p = f.Corners[i];
            if (uvMetres <= 0) {
                uv[i] = UnitUVs[i];
            } else if (f.Normal.x != 0) {
                // Multiplying by the normal's sign mirrors the horizontal coordinate on opposite
                // faces. With uvMetres 2, a point at z = 3 gets u = 1.5 on the positive X face and
                // -1.5 on the negative one.
                uv[i] = Vec2(p.z * f.Normal.x, p.y) / uvMetres;
            } else if (f.Normal.y != 0) {
                uv[i] = Vec2(p.x, p.z) / uvMetres;
            } else {
                uv[i] = Vec2(-p.x * f.Normal.z, p.y) / uvMetres;
            }
        }
        Quad(f.Corners[0], f.Corners[1], f.Corners[2], f.Corners[3], f.Normal, colour, uv);
    }
}

// Cuts the area into strips along Z at every hole edge, then fills each strip along X between the
// holes. An area 10 by 10 with a hole at X 2 to 4, Z 3 to 6 has cuts 0, 3, 6, 10 and yields four
// quads: one, two, then one. uvMetres must not be zero, as it has no fallback here.
void MeshBuilder::Ground(Rect area, float y, Vec4 colour, std::span<const Rect> holes, float uvMetres) {
    // Holes that reach into the area, clipped to it.
    std::vector<Rect> inside;
    std::vector<float> cuts{area.Z0, area.Z1};
    for (const Rect& h : holes) {
        const Rect c{std::max(h.X0, area.X0), std::max(h.Z0, area.Z0), std::min(h.X1, area.X1),
                     std::min(h.Z1, area.Z1)};
        // Drops holes that lie outside the area, only touch its edge or have no size.
        if (c.X0 >= c.X1 || c.Z0 >= c.Z1) continue;
        inside.push_back(c);
        cuts.push_back(c.Z0);
        cuts.push_back(c.Z1);
    }
    std::sort(cuts.begin(), cuts.end());
    // Holes sharing an edge would otherwise produce strips of zero depth.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<std::pair<float, float>> blocked;
    auto floorQuad = [&](float x0, float z0, float x1, float z1) {
        // UVs follow world X and Z, so the pattern runs unbroken across strips and matches the top
        // faces of Box at the same scale.
        const Vec2 uv[4] = {Vec2(x0, z0) / uvMetres, Vec2(x0, z1) / uvMetres, Vec2(x1, z1) / uvMetres,
                            Vec2(x1, z0) / uvMetres};
        Quad({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, {0, 1, 0}, colour, uv);
    };
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const float z0 = cuts[i], z1 = cuts[i + 1];
        blocked.clear();
        // Every hole edge is a cut, so a hole either spans a strip fully or misses it. The exact
        // float comparison works because the cuts are copies of these same values.
        for (const Rect& h : inside)
            if (h.Z0 <= z0 && h.Z1 >= z1) blocked.emplace_back(h.X0, h.X1);
        std::sort(blocked.begin(), blocked.end());
        float x = area.X0;
        for (auto [b0, b1] : blocked) {
            if (b0 > x) floorQuad(x, z0, b0, z1);
            // max handles overlapping or nested holes: after 2 to 8, a hole from 3 to 5 must not
            // pull x back and cover the first one.
            x = std::max(x, b1);
        }
        if (x < area.X1) floorQuad(x, z0, area.X1, z1);
    }
}

namespace {

using Pixel = std::array<float, 3>;

// Calls colourAt once per pixel, row by row, and stores opaque RGBA bytes. Channels are clamped
// first because some painters go slightly above 1, then rounded to nearest: 0.5 becomes 128.
template <class F>
std::shared_ptr<engine::Texture> Paint(int w, int h, F&& colourAt) {
    auto t = std::make_shared<engine::Texture>();
    t->Width = w;
    t->Height = h;
    t->Repeat = true;
    t->Rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Pixel c = colourAt(x, y);
            const std::size_t i =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
            for (int k = 0; k < 3; ++k)
                t->Rgba[i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(
                    std::clamp(c[static_cast<std::size_t>(k)], 0.0f, 1.0f) * 255.0f + 0.5f);
            t->Rgba[i + 3] = 255;
        }
    return t;
}

// The casts come before the multiplication so that it wraps as unsigned instead of overflowing a
// signed int. Different salts give unrelated patterns at the same pixel.
std::uint32_t Seed(int x, int y, std::uint32_t salt) {
    return static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^ salt;
}

// Noise that tiles: a lattice of random values, smoothly blended, wrapping at `period` cells.
float TiledNoise(float x, float y, int period, std::uint32_t salt) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    auto at = [&](int i, int j) {
        // The double modulo also brings negative cells into range: with period 8, cell -1 becomes
        // 7 and cell 8 becomes 0.
        return Hash01(Seed(((i % period) + period) % period, ((j % period) + period) % period, salt));
    };
    // Smoothstep weights have zero slope at both ends, which hides the lattice lines that straight
    // blending would show.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

} // namespace

std::shared_ptr<engine::Texture> AsphaltTexture() {
    static const auto texture = Paint(64, 64, [](int x, int y) {
        // Dividing by 8 spreads 64 pixels over 8 lattice cells, equal to the period, so the noise
        // meets itself at the texture's edge. Change the size, divisor and period together.
        const float coarse = TiledNoise(static_cast<float>(x) / 8, static_cast<float>(y) / 8, 8, 11u);
        const float grain = Hash01(Seed(x, y, 12u));
        const float v = 0.86f + coarse * 0.09f + grain * 0.05f;
        return Pixel{v, v, v * 1.01f};
    });
    return texture;
}

std::shared_ptr<engine::Texture> PavingTexture() {
    // Two by two flags per repeat, each a little different, with soft joints.
    static const auto texture = Paint(64, 64, [](int x, int y) {
        const int fx = x / 32, fy = y / 32, lx = x % 32, ly = y % 32;
        // Distance in pixels to the nearest side of the flag. Both neighbours darken their own
        // border, so a joint is two dark pixels with a lighter one on either side.
        const int edge = std::min(std::min(lx, 31 - lx), std::min(ly, 31 - ly));
        const float flag = 0.90f + Hash01(Seed(fx, fy, 21u)) * 0.08f;
        const float grain = Hash01(Seed(x, y, 22u)) * 0.04f;
        const float joint = edge == 0 ? 0.80f : edge == 1 ? 0.92f : 1.0f;
        const float v = (flag + grain) * joint;
        return Pixel{v, v * 0.99f, v * 0.97f};
    });
    return texture;
}

std::shared_ptr<engine::Texture> PlasterTexture() {
    static const auto texture = Paint(64, 64, [](int x, int y) {
        const float blotch = TiledNoise(static_cast<float>(x) / 16, static_cast<float>(y) / 16, 4, 31u);
        const float fine = TiledNoise(static_cast<float>(x) / 4, static_cast<float>(y) / 4, 16, 32u);
        // Weathering runs down from the top of each repeat a little.
        const float streak = TiledNoise(static_cast<float>(x) / 3, 0.5f, 21, 33u) * 0.04f *
                             (1.0f - static_cast<float>(y) / 64.0f);
        // The streak noise is sampled at a fixed height, so it varies only across x, and its
        // strength fades from 0.04 at row 0 to almost nothing at the last row.
        const float v = 0.90f + blotch * 0.07f + fine * 0.03f - streak;
        return Pixel{v, v, v};
    });
    return texture;
}

std::shared_ptr<engine::Texture> BrickTexture() {
    // Eight courses of four bricks, every other course offset by half a brick.
    static const auto texture = Paint(64, 64, [](int x, int y) {
        const int course = y / 8, ly = y % 8;
        // Wrapping at 64 keeps a brick split by the texture's edge in one piece: in an odd course,
        // x = 60 and x = 0 both land in brick 0 and share its tone.
        const int shifted = (x + (course % 2) * 8) % 64;
        const int brick = shifted / 16, lx = shifted % 16;
        // Mortar takes just the last row and column of each brick cell, so joints are one pixel
        // wide.
        if (ly == 7 || lx == 15) return Pixel{0.80f, 0.77f, 0.72f};
        const float tone = Hash01(Seed(brick, course, 41u));
        const float grain = Hash01(Seed(x, y, 42u)) * 0.05f;
        return Pixel{0.68f + tone * 0.14f + grain, 0.36f + tone * 0.07f + grain,
                     0.28f + tone * 0.05f + grain};
    });
    return texture;
}

std::shared_ptr<engine::Texture> WindowTexture() {
    // One window: a painted frame, a glazing bar down the middle and a transom, the glass darker toward
    // the bottom as a street window reflects the sky above it.
    static const auto texture = [] {
        auto t = Paint(32, 64, [](int x, int y) {
            const bool frame = x < 2 || x > 29 || y < 2 || y > 61;
            const bool bar = x == 15 || x == 16 || y == 18 || y == 19;
            if (frame || bar) return Pixel{0.88f, 0.86f, 0.80f};
            const float top = 1.0f - static_cast<float>(y) / 63.0f; // 1 at the top row
            // Brightens diagonal bands, three pixels wide along a row and repeating every 23, as
            // reflections on the glass.
            const float glint = (x + y) % 23 < 3 ? 0.08f : 0.0f;
            return Pixel{0.20f + top * 0.32f + glint, 0.25f + top * 0.36f + glint,
                         0.30f + top * 0.40f + glint};
        });
        // Paint turns repeat on, so it is switched off here, inside the initialiser, before any
        // caller can get the texture.
        t->Repeat = false;
        return t;
    }();
    return texture;
}

} // namespace content::streets
