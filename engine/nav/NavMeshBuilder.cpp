/*
 * Turns level triangles into the bytes of a Detour mesh and keeps those bytes in cache files.
 * NavMeshKey hashes the versions, settings and geometry; the key names the cache file and is
 * checked again inside it. BuildNavMeshData runs Recast's steps in a fixed order, each working on
 * the result of earlier ones. No state stays between calls: a failure comes back as an empty
 * vector, a null pointer or false, and the caller decides how to go on.
 */
#include "engine/nav/internal/NavMeshBuilder.h"

#include "engine/core/Log.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

namespace engine::nav_detail {

namespace {

// Bump whenever the build changes what it makes from the same input, so old cache files miss.
constexpr std::uint32_t BuildVersion = 1;

// A list of characters, not a string: without an end zero its size is exactly that of
// CacheHeader::Magic, which memcmp and memcpy rely on.
constexpr char CacheMagic[8] = {'L', 'S', 'N', 'A', 'V', 'M', 'S', 'H'};

// Written and read back as raw memory, so reader and writer must agree on the order and size of
// the fields. Size counts the mesh bytes after the header, not the header itself.
struct CacheHeader {
    char Magic[8];
    std::uint32_t Version;
    std::uint32_t DetourVersion;
    std::uint64_t Key;
    std::uint64_t Size;
    std::uint64_t ContentHash;
};

// Lets a unique_ptr hand the object back through Recast's own free function, so each early return
// of the build releases what it had made. The four below do the same for the later stages.
struct HeightfieldFree {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactFree {
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContoursFree {
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshFree {
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailFree {
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};

// Poly flag of ordinary walkable ground; the query filter includes it.
constexpr unsigned short WalkFlag = 1;

} // namespace

// Passing one call's result as the next call's seed chains several blocks into one hash, in which
// their order counts. No bytes at all give the seed back. A block of 20 bytes takes two rounds of
// eight and four single bytes.
std::uint64_t Hash64(const void* data, std::size_t size, std::uint64_t seed) {
    // Eight bytes a round: FNV-1a's mixing on words, which keeps the key of a 10,000-triangle level
    // well under a millisecond.
    std::uint64_t h = seed;
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        // Copied rather than read through a cast pointer, since the data need not be aligned for a
        // 64-bit read.
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 1099511628211ull;
        // Multiplying carries changes only toward the high bits; this brings them back down to the
        // low ones.
        h ^= h >> 29;
    }
    for (; i < size; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Each setting that BuildNavMeshData reads has to be in this hash, or a changed setting would
// bring back the mesh of the old one. The bytes are hashed as they are, so even a tiny change of
// one vertex makes another key.
std::uint64_t NavMeshKey(const NavGeometry& geometry, const NavMeshSettings& settings) {
    // The counts go in first so that the border between positions and indices is part of the key.
    const std::uint64_t counts[4] = {BuildVersion, DT_NAVMESH_VERSION, geometry.Positions.size(),
                                     geometry.Indices.size()};
    std::uint64_t h = Hash64(counts, sizeof counts);
    const float s[] = {settings.CellSize,
                       settings.CellHeight,
                       settings.AgentRadius,
                       settings.AgentHeight,
                       settings.AgentMaxClimb,
                       settings.AgentMaxSlope,
                       settings.MaxEdgeLength,
                       settings.MaxEdgeError,
                       static_cast<float>(settings.MinRegionArea),
                       static_cast<float>(settings.MergeRegionArea),
                       settings.DetailSampleDistance,
                       settings.DetailSampleMaxError};
    h = Hash64(s, sizeof s, h);
    h = Hash64(geometry.Positions.data(), geometry.Positions.size() * sizeof(Vec3), h);
    h = Hash64(geometry.Indices.data(), geometry.Indices.size() * sizeof(std::uint32_t), h);
    return h;
}

// Voxelises the triangles, cuts the walkable surface into regions, outlines these as polygons and
// packs them for Detour. Empty when there is nothing walkable or a step fails.
std::vector<std::uint8_t> BuildNavMeshData(const NavGeometry& geometry, const NavMeshSettings& s) {
    const int nv = static_cast<int>(geometry.Positions.size());
    if (nv == 0 || geometry.Indices.size() < 3) return {};
    std::vector<int> tris;
    tris.reserve(geometry.Indices.size());
    // One or two indices left over at the end make no triangle and are ignored.
    for (std::size_t i = 0; i + 2 < geometry.Indices.size(); i += 3) {
        const std::uint32_t a = geometry.Indices[i], b = geometry.Indices[i + 1], c = geometry.Indices[i + 2];
        if (a >= static_cast<std::uint32_t>(nv) || b >= static_cast<std::uint32_t>(nv) ||
            c >= static_cast<std::uint32_t>(nv))
            continue; // a broken triangle is left out rather than read past the vertices
        tris.insert(tris.end(), {static_cast<int>(a), static_cast<int>(b), static_cast<int>(c)});
    }
    const int nt = static_cast<int>(tris.size() / 3);
    if (nt == 0) return {};
    // Recast reads x, y, z in a row, so Vec3 must be three floats without padding.
    const float* verts = &geometry.Positions[0].x;

    rcConfig cfg{};
    cfg.cs = s.CellSize;
    cfg.ch = s.CellHeight;
    cfg.walkableSlopeAngle = s.AgentMaxSlope;
    // Height and radius round up and climb rounds down, so that the grid does not promise room or
    // steps the walker lacks. A radius of 0.3 on cells of 0.2 is 1.5 cells and becomes 2.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.AgentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.AgentMaxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.AgentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(s.MaxEdgeLength / cfg.cs);
    cfg.maxSimplificationError = s.MaxEdgeError;
    // The settings give a side and Recast wants an area in cells: 8 becomes 64, and 20 for merging
    // becomes 400.
    cfg.minRegionArea = s.MinRegionArea * s.MinRegionArea;
    cfg.mergeRegionArea = s.MergeRegionArea * s.MergeRegionArea;
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    // In cells up to here, in world units from here on: 6 cells of 0.2 are 1.2 units. Below 0.9
    // cells the sampling is switched off.
    cfg.detailSampleDist = s.DetailSampleDistance < 0.9f ? 0 : cfg.cs * s.DetailSampleDistance;
    cfg.detailSampleMaxError = cfg.ch * s.DetailSampleMaxError;
    rcCalcBounds(verts, nv, cfg.bmin, cfg.bmax);
    // Recast puts a surface on the top of the cell above it, up to a cell high. Starting the grid just
    // under a cell below the lowest floor puts that floor (the street) at its true height instead.
    cfg.bmin[1] -= cfg.ch * 0.99f;
    // Room above the highest floor for a standing walker, so its spans are not cut off.
    cfg.bmax[1] += s.AgentHeight;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // Ground less than half a cell wide along x or z rounds to no cells.
    if (cfg.width <= 0 || cfg.height <= 0) return {};

    // False turns Recast's log and timers off; failures show in the return values alone.
    rcContext ctx(false);
    std::unique_ptr<rcHeightfield, HeightfieldFree> solid(rcAllocHeightfield());
    if (!solid ||
        !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return {};
    // Zero means not walkable. Marking changes just the triangles that face up and are flat
    // enough; steep ones are still rasterised, so they stand in the grid as obstacles.
    std::vector<unsigned char> areas(static_cast<std::size_t>(nt), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nv, tris.data(), nt, areas.data());
    if (!rcRasterizeTriangles(&ctx, verts, nv, tris.data(), areas.data(), nt, *solid, cfg.walkableClimb))
        return {};
    // This filter makes low obstacles walkable while the next two take spans away at ledges and
    // under low ceilings. Run last, it could give back spans they had removed.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    std::unique_ptr<rcCompactHeightfield, CompactFree> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return {};
    // The compact field holds what the later steps need, so the larger one need not stay in
    // memory.
    solid.reset();
    // Takes the agent's radius off the edges, so that the mesh is where its centre may go. Regions
    // are made from what is left, hence the order.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return {};
    // Watershed regions: the best polygons for crowds walking across open squares.
    if (!rcBuildDistanceField(&ctx, *chf)) return {};
    // Needs the distance field from the step above. The border is 0 because the mesh is one tile
    // without neighbours.
    if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return {};

    std::unique_ptr<rcContourSet, ContoursFree> cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) return {};
    std::unique_ptr<rcPolyMesh, PolyMeshFree> pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return {};
    std::unique_ptr<rcPolyMeshDetail, DetailFree> dmesh(rcAllocPolyMeshDetail());
    // Reads heights from the compact field, which therefore has to live until here.
    if (!dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        return {};
    // Detour's vertex indices have 16 bits and 0xffff marks an unused one.
    if (pmesh->npolys == 0 || pmesh->nverts >= 0xffff) return {};
    // The flags start at zero, and a polygon without the walk flag is refused by the query
    // filters: without this loop the mesh would load and no point be found on it.
    for (int i = 0; i < pmesh->npolys; ++i)
        pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? WalkFlag : 0;

    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    // These three are world units, not the rounded cell counts in cfg.
    params.walkableHeight = s.AgentHeight;
    params.walkableRadius = s.AgentRadius;
    params.walkableClimb = s.AgentMaxClimb;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* navData = nullptr;
    int navSize = 0;
    if (!dtCreateNavMeshData(&params, &navData, &navSize)) return {};
    // Detour allocated the buffer and dtFree must release it, so the result is copied out first.
    std::vector<std::uint8_t> out(navData, navData + navSize);
    dtFree(navData);
    return out;
}

// Sixteen hex digits with leading zeros: key 42 gives navmesh-000000000000002a.bin, 28 characters
// and the end zero, within the 40.
std::filesystem::path CacheFile(const std::filesystem::path& folder, std::uint64_t key) {
    char name[40];
    std::snprintf(name, sizeof name, "navmesh-%016llx.bin", static_cast<unsigned long long>(key));
    return folder / name;
}

// Null means build anew. A missing or very short file is passed over silently; one that fails a
// check is logged.
MeshBytes ReadCacheFile(const std::filesystem::path& folder, std::uint64_t key) {
    const std::filesystem::path path = CacheFile(folder, key);
    std::error_code ec;
    const auto fileSize = std::filesystem::file_size(path, ec);
    if (ec || fileSize < sizeof(CacheHeader)) return nullptr;
    std::ifstream in(path, std::ios::binary);
    CacheHeader h{};
    if (!in.read(reinterpret_cast<char*>(&h), sizeof h)) return nullptr;
    // The size is compared with the file's real length before anything is allocated from it, so a
    // damaged header cannot ask for a huge buffer.
    if (std::memcmp(h.Magic, CacheMagic, sizeof CacheMagic) != 0 || h.Version != BuildVersion ||
        h.DetourVersion != DT_NAVMESH_VERSION || h.Key != key || h.Size != fileSize - sizeof h ||
        h.Size == 0) {
        Log::Warning("NavMeshBuilder",
                     "Navigation cache " + path.string() + " does not match this build; building anew");
        return nullptr;
    }
    auto data = std::make_shared<std::vector<std::uint8_t>>(h.Size);
    if (!in.read(reinterpret_cast<char*>(data->data()), static_cast<std::streamsize>(h.Size)) ||
        Hash64(data->data(), data->size()) != h.ContentHash) {
        Log::Warning("NavMeshBuilder", "Navigation cache " + path.string() + " is damaged; building anew");
        return nullptr;
    }
    return data;
}

// Writes beside the target and renames at the end, so a broken-off write leaves no half file under
// the real name.
bool WriteCacheFile(const std::filesystem::path& folder, std::uint64_t key,
                    const std::vector<std::uint8_t>& data) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path path = CacheFile(folder, key);
    std::filesystem::path temp = path;
    temp += ".tmp";
    CacheHeader h{};
    std::memcpy(h.Magic, CacheMagic, sizeof CacheMagic);
    h.Version = BuildVersion;
    h.DetourVersion = DT_NAVMESH_VERSION;
    h.Key = key;
    h.Size = data.size();
    h.ContentHash = Hash64(data.data(), data.size());
    {
        // The block closes the stream before the rename, which Windows refuses for an open file.
        // Flushing first makes errors of buffered writes show in the check below.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temp, ec);
            Log::Warning("NavMeshBuilder", "Navigation cache " + path.string() + " could not be written");
            return false;
        }
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        Log::Warning("NavMeshBuilder", "Navigation cache " + path.string() + " could not be written");
        return false;
    }
    return true;
}

} // namespace engine::nav_detail
