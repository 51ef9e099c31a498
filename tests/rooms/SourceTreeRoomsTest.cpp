// The game's own tree keeps its rooms: no loop of includes between rooms, no layer including an upper one
// (app -> content -> game -> engine), no room reaching into another's private headers.
#include "tests/rooms/RoomCheck.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace rooms {
namespace {

const std::vector<Finding>& TreeFindings() {
    static const std::vector<Finding> findings = CheckRooms(ReadTree(LONGSHOT_SOURCE_DIR));
    return findings;
}

std::string Report(Finding::Kind kind, const std::string& layer = "") {
    std::string out;
    for (const Finding& f : TreeFindings())
        if (f.What == kind && (layer.empty() || f.Layer == layer)) out += f.Message + "\n";
    return out;
}

TEST(SourceTreeRooms, TheTreeIsRead) {
    // A wrong root would make every other check here pass on nothing.
    std::vector<SourceFile> files = ReadTree(LONGSHOT_SOURCE_DIR);
    int engine = 0, game = 0;
    for (const SourceFile& f : files) {
        engine += f.Path == "engine/core/Engine.h";
        game += f.Path.starts_with("game/");
    }
    EXPECT_EQ(engine, 1);
    EXPECT_GT(game, 0);
}

class SourceTreeRoomsOfLayer : public ::testing::TestWithParam<std::string> {};

TEST_P(SourceTreeRoomsOfLayer, IncludeEachOtherOneWay) {
    std::string cycles = Report(Finding::Kind::Cycle, GetParam());
    EXPECT_TRUE(cycles.empty()) << cycles;
}

INSTANTIATE_TEST_SUITE_P(Layers, SourceTreeRoomsOfLayer,
                         ::testing::Values("engine", "game", "content", "app"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(SourceTreeRooms, NoLayerIncludesAnUpperOne) {
    std::string report = Report(Finding::Kind::UpwardInclude) + Report(Finding::Kind::Cycle, "across layers");
    EXPECT_TRUE(report.empty()) << report;
}

TEST(SourceTreeRooms, TheEngineCoreIncludesNoServiceRoom) {
    // Core owns the interfaces the services implement (the key/value store, the frame's input).
    std::set<std::string> used = RoomsIncludedBy(ReadTree(LONGSHOT_SOURCE_DIR), "engine/core");
    std::string list;
    for (const std::string& room : used)
        list += " " + room;
    EXPECT_TRUE(used.empty()) << "engine/core includes" << list;
}

TEST(SourceTreeRooms, NoRoomIncludesAnotherRoomsPrivateHeader) {
    std::string report = Report(Finding::Kind::PrivateHeader);
    EXPECT_TRUE(report.empty()) << report;
}

} // namespace
} // namespace rooms
