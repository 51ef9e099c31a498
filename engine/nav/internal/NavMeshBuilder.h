// Inside the navigation room: turning walkable triangles into Detour's navigation-mesh data, the key that
// names a build, and the cache files that keep builds between runs.
#pragma once

#include "engine/nav/Navigation.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace engine::nav_detail {

using MeshBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Detour navigation-mesh data (one tile) for the triangles; empty when nothing walkable came out.
std::vector<std::uint8_t> BuildNavMeshData(const NavGeometry& geometry, const NavMeshSettings& settings);

// Names a build: the same triangles and settings, built by the same code, give the same key.
std::uint64_t NavMeshKey(const NavGeometry& geometry, const NavMeshSettings& settings);

// Content hash of a byte range (64-bit FNV-1a).
std::uint64_t Hash64(const void* data, std::size_t size, std::uint64_t seed = 14695981039346656037ull);

// The cache file of a key in a folder.
std::filesystem::path CacheFile(const std::filesystem::path& folder, std::uint64_t key);
// The cached data for the key, or null when the file is missing, of another version or key, truncated,
// or damaged (its content hash disagrees).
MeshBytes ReadCacheFile(const std::filesystem::path& folder, std::uint64_t key);
// Writes the data through a temporary file renamed into place, so a reader never sees half a file.
// False (and a warning) when it cannot be written.
bool WriteCacheFile(const std::filesystem::path& folder, std::uint64_t key,
                    const std::vector<std::uint8_t>& data);

} // namespace engine::nav_detail
