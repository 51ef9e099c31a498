// The navigation mesh cache: in memory for the run and in a folder between runs, keyed by the geometry and
// the settings, and never trusted when its file does not hold what it claims.
#include "engine/core/Log.h"
#include "engine/nav/Navigation.h"
#include "tests/engine/nav/NavTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace engine::testing_nav {
namespace {

namespace fs = std::filesystem;

// Sets each test up with an empty memory cache, a new folder and a street in engine_. Tests that
// stand for another run of the game clear the memory cache and use another Engine on the same
// folder.
class NavMeshCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The memory cache is static and outlives any engine: a mesh left by an earlier test would
        // be found where this one expects a build.
        NavigationSystem::ClearMemoryCache();
        // mkdtemp writes the chosen name over the six X in place, so it needs a writable string,
        // and the path is valid only after the call.
        std::string pattern = (fs::temp_directory_path() / "longshot-navcache-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        MakeTestStreet(engine_);
    }
    void TearDown() override {
        NavigationSystem::ClearMemoryCache();
        // With an error code, remove_all reports a failure without throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // A fresh system over the street, caching in the folder.
    NavigationSystem* FreshSystem(Engine& e) {
        auto* nav = e.AddSystem<NavigationSystem>();
        nav->SetCacheFolder(folder_);
        return nav;
    }
    // A copy, so the bytes can be compared later without relying on the system's own buffer.
    std::vector<std::uint8_t> Bytes(const NavigationSystem& nav) {
        auto d = nav.MeshData();
        return {d.begin(), d.end()};
    }
    // Directory order is unspecified, so an element is picked by index only after the size has
    // been checked to be 1.
    std::vector<fs::path> CacheFiles() {
        std::vector<fs::path> out;
        for (auto& entry : fs::directory_iterator(folder_))
            out.push_back(entry.path());
        return out;
    }

    fs::path folder_;
    Engine engine_;
};

TEST_F(NavMeshCacheTest, ARebuildOfTheSameLevelComesFromMemoryThenFromTheFolderAndIsIdentical) {
    Engine first;
    MakeTestStreet(first);
    NavigationSystem* built = FreshSystem(first);
    ASSERT_TRUE(built->Build(first));
    EXPECT_EQ(built->Source(), NavMeshSource::Built);
    // Keeps the byte comparisons below from passing on an empty or trivial mesh.
    EXPECT_GT(built->PolygonCount(), 4);
    ASSERT_EQ(CacheFiles().size(), 1u);

    // A different Engine with the same street: the key depends on the geometry and not on the
    // engine. The folder holds the mesh by now too, so the source also shows that memory is asked
    // first.
    NavigationSystem* again = FreshSystem(engine_);
    ASSERT_TRUE(again->Build(engine_));
    EXPECT_EQ(again->Source(), NavMeshSource::MemoryCache);
    EXPECT_EQ(Bytes(*again), Bytes(*built));

    NavigationSystem::ClearMemoryCache(); // as in the next run of the game
    Engine next;
    MakeTestStreet(next);
    NavigationSystem* fromDisk = FreshSystem(next);
    ASSERT_TRUE(fromDisk->Build(next));
    EXPECT_EQ(fromDisk->Source(), NavMeshSource::DiskCache);
    EXPECT_EQ(Bytes(*fromDisk), Bytes(*built));

    // Building for real again gives those same bytes: the cache holds what a build makes.
    NavigationSystem::ClearMemoryCache();
    Engine uncached;
    MakeTestStreet(uncached);
    // With no folder set and the memory cache empty, this system has to build.
    auto* plain = uncached.AddSystem<NavigationSystem>();
    ASSERT_TRUE(plain->Build(uncached));
    EXPECT_EQ(plain->Source(), NavMeshSource::Built);
    EXPECT_EQ(Bytes(*plain), Bytes(*built));
}

TEST_F(NavMeshCacheTest, ChangedGeometryOrSettingsMiss) {
    ASSERT_TRUE(FreshSystem(engine_)->Build(engine_));

    struct Case {
        const char* Name;
        std::function<void(Engine&)> Change;
        NavMeshSettings Settings;
    };
    // Differs from the default settings in the radius alone.
    NavMeshSettings wider;
    wider.AgentRadius = 0.5f;
    const std::vector<Case> cases = {
        {"a block moved",
         [](Engine& e) {
             e.FindByPath("Block")->SetPosition({0, 0, 0.5f});
         },
         {}},
        {"a new walkable object",
         [](Engine& e) {
             AddWalkable(e, "Kerb", StreetGround(2, 2, 1, {}))->SetPosition({30, 0.2f, 0});
         },
         {}},
        {"another agent radius", [](Engine&) {}, wider},
    };
    // The memory cache is not cleared between cases, so each must miss the entries of the earlier
    // cases as well as the first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Engine e;
        MakeTestStreet(e);
        // The change comes before Build, which reads the geometry as it stands.
        c.Change(e);
        auto* nav = e.AddSystem<NavigationSystem>(c.Settings);
        nav->SetCacheFolder(folder_);
        ASSERT_TRUE(nav->Build(e));
        EXPECT_EQ(nav->Source(), NavMeshSource::Built);
    }
    // Each miss writes a file of its own and leaves the others: 1 + 3 = 4.
    EXPECT_EQ(CacheFiles().size(), 1u + cases.size());
}

TEST_F(NavMeshCacheTest, ADamagedOrForeignCacheFileIsIgnoredAndRebuilt) {
    NavigationSystem* first = FreshSystem(engine_);
    ASSERT_TRUE(first->Build(engine_));
    const std::vector<std::uint8_t> good = Bytes(*first);
    ASSERT_EQ(CacheFiles().size(), 1u);
    const fs::path file = CacheFiles()[0];
    std::vector<char> original;
    {
        std::ifstream in(file, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), {});
    }

    struct Case {
        const char* Name;
        std::function<void(std::vector<char>&)> Damage;
    };
    // The offsets follow the file's layout, with byte 8 in the version and byte 16 in the key, so
    // a change of layout has to be followed here. XOR with a nonzero value is sure to change the
    // byte.
    const std::vector<Case> cases = {
        {"truncated", [](std::vector<char>& b) { b.resize(b.size() / 2); }},
        {"shorter than its header", [](std::vector<char>& b) { b.resize(10); }},
        {"a byte of the mesh flipped", [](std::vector<char>& b) { b[b.size() - 40] ^= 0x5a; }},
        {"another format version", [](std::vector<char>& b) { b[8] ^= 0x7f; }},
        {"another key", [](std::vector<char>& b) { b[16] ^= 0x01; }},
        {"longer than it says", [](std::vector<char>& b) { b.insert(b.end(), 16, '\0'); }},
        {"empty", [](std::vector<char>& b) { b.clear(); }},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts from the intact bytes each time, so the damages do not add up.
        std::vector<char> bytes = original;
        c.Damage(bytes);
        {
            // The inner block closes the stream, so the damaged bytes are on disk before Build
            // reads them.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        // Otherwise the mesh would come from memory and the damaged file would not be read.
        NavigationSystem::ClearMemoryCache();
        Engine e;
        MakeTestStreet(e);
        NavigationSystem* nav = FreshSystem(e);
        ASSERT_TRUE(nav->Build(e));
        EXPECT_EQ(nav->Source(), NavMeshSource::Built);
        EXPECT_EQ(Bytes(*nav), good);

        // The rebuild put a sound file back, which the next run takes.
        NavigationSystem::ClearMemoryCache();
        Engine next;
        MakeTestStreet(next);
        NavigationSystem* again = FreshSystem(next);
        ASSERT_TRUE(again->Build(next));
        EXPECT_EQ(again->Source(), NavMeshSource::DiskCache);
    }
}

TEST_F(NavMeshCacheTest, AnUnwritableFolderStillGivesAMesh) {
    // A regular file in the folder's place makes writing fail without relying on permissions,
    // which do not hold back a root user.
    const fs::path blocked = folder_ / "not-a-folder";
    { std::ofstream(blocked) << "a file where the folder should be"; }
    auto* nav = engine_.AddSystem<NavigationSystem>();
    nav->SetCacheFolder(blocked);
    LogCapture log;
    // A failed write costs only the cache entry: Build still succeeds, and a warning is logged.
    ASSERT_TRUE(nav->Build(engine_));
    EXPECT_EQ(nav->Source(), NavMeshSource::Built);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "could not be written"));
}

} // namespace
} // namespace engine::testing_nav
