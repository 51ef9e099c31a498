// The room check itself, on small made-up trees: each kind of fault is found and reported with the
// include lines that make it, and a tree that keeps the rules passes.
#include "tests/rooms/RoomCheck.h"

#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace rooms {
namespace {

// One finding a tree must give. What and Layer are compared exactly, while Mentions are looked for
// as parts of the message, so its wording can change as long as the rooms and include lines stay
// in it.
struct Expected {
    Finding::Kind What;
    std::string Layer;
    std::vector<std::string> Mentions; // each must appear in the message
};

// One case of the table. Name becomes part of the test's name, so it must be unique and made of
// letters and digits. Findings must stand in the order CheckRooms reports them: cycles first, then
// the others in the order of their include lines.
struct Tree {
    std::string Name;
    std::vector<SourceFile> Files;
    std::vector<Expected> Findings;
};

// GoogleTest finds this through the namespace of Tree, so it has to stay beside the type. It makes
// failures show the tree's name and not its raw bytes.
void PrintTo(const Tree& tree, std::ostream* out) {
    *out << tree.Name;
}

class RoomCheckOnTrees : public ::testing::TestWithParam<Tree> {};

TEST_P(RoomCheckOnTrees, FindsExactlyTheFaultsOfTheTreeAndShowsTheirIncludes) {
    const Tree& tree = GetParam();
    std::vector<Finding> found = CheckRooms(tree.Files);
    std::string all;
    for (const Finding& f : found)
        all += f.Message + "\n";
    // Has to stop the test on a mismatch, because the loop below uses one index for both lists.
    // The joined messages show which finding is extra or absent.
    ASSERT_EQ(found.size(), tree.Findings.size()) << all;
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].What, tree.Findings[i].What) << found[i].Message;
        EXPECT_EQ(found[i].Layer, tree.Findings[i].Layer) << found[i].Message;
        for (const std::string& mention : tree.Findings[i].Mentions)
            EXPECT_NE(found[i].Message.find(mention), std::string::npos)
                << "'" << mention << "' missing from:\n"
                << found[i].Message;
    }
}

using K = Finding::Kind;

// Targets need not be among the files: CycleOfThree includes game/armory/Shop.h, which is not
// listed, and its room still closes the loop. CycleOfTwo puts its include on the third line with
// blanks round the '#', to check both the counting and the scan. In
// IncludeBesideTheFileClosesALoop, "../render/Render.h" names a room only when read from
// engine/ui. LayersRoundALoop gives two findings from one include, as engine/core/Engine.cpp:1
// both points upward and lies on the loop. In AnotherRoomsPrivateHeader, GlRenderer.cpp includes
// the same header from its own room and is not reported.
INSTANTIATE_TEST_SUITE_P(
    Trees, RoomCheckOnTrees,
    ::testing::Values(
        Tree{"Clean",
             {{"engine/core/Object.h", "#pragma once\n"},
              {"engine/render/Render.h",
               "#pragma once\n#include \"engine/core/Object.h\"\n#include <vector>\n"},
              {"engine/render/internal/Gl.h", "#include \"engine/render/Render.h\"\n"},
              {"engine/render/Gl.cpp", "#include \"engine/render/internal/Gl.h\"\n"},
              {"game/gameplay/Aim.h", "#include \"engine/render/Render.h\"\n"},
              {"game/screens/Menu.cpp", "#include \"game/gameplay/Aim.h\"\n"},
              {"content/scenes/Play.cpp", "#include \"game/screens/Menu.h\"\n"},
              {"app/Driver.cpp", "#include \"content/scenes/Play.h\"\n#include \"engine/core/Object.h\"\n"}},
             {}},
        Tree{"CycleOfTwo",
             {{"engine/anim/Skin.h", "#pragma once\n#include \"engine/render/Render.h\"\n"},
              {"engine/render/Render.h", "#pragma once\n"},
              {"engine/render/Gl.cpp", "// draws skins\n\n  #  include \"engine/anim/Skin.h\"\n"}},
             {{K::Cycle,
               "engine",
               {"engine/anim -> engine/render -> engine/anim", "engine/anim/Skin.h:2",
                "engine/render/Gl.cpp:3"}}}},
        Tree{
            "CycleOfThree",
            {{"game/armory/Shop.cpp", "#include \"game/economy/Wallet.h\"\n#include \"engine/core/Log.h\"\n"},
             {"game/economy/Wallet.h", "#pragma once\n#include \"game/screens/Top.h\"\n"},
             {"game/screens/Top.cpp", "#include \"game/screens/Top.h\"\n\n#include \"game/armory/Shop.h\"\n"},
             {"engine/core/Log.h", "#pragma once\n"}},
            {{K::Cycle,
              "game",
              {"game/armory -> game/economy -> game/screens -> game/armory", "game/armory/Shop.cpp:1",
               "game/economy/Wallet.h:2", "game/screens/Top.cpp:3"}}}},
        Tree{"IncludeBesideTheFileClosesALoop",
             {{"engine/ui/Widgets.cpp", "#include \"../render/Render.h\"\n"},
              {"engine/render/Render.h", "#include \"engine/ui/Widgets.h\"\n"},
              {"engine/ui/Widgets.h", "#pragma once\n"}},
             {{K::Cycle,
               "engine",
               {"engine/render -> engine/ui -> engine/render", "engine/ui/Widgets.cpp:1",
                "engine/render/Render.h:1"}}}},
        Tree{"UpwardInclude",
             {{"game/gameplay/Aim.cpp", "#include \"content/scenes/Play.h\"\n"},
              {"content/scenes/Play.h", "#pragma once\n"}},
             {{K::UpwardInclude, "game", {"game/gameplay/Aim.cpp:1", "content/scenes/Play.h"}}}},
        Tree{"LayersRoundALoop",
             {{"engine/core/Engine.cpp", "#include \"game/common/Prefs.h\"\n"},
              {"game/common/Prefs.h", "#include \"engine/core/Engine.h\"\n"}},
             {{K::Cycle,
               "across layers",
               {"engine/core -> game/common -> engine/core", "engine/core/Engine.cpp:1",
                "game/common/Prefs.h:1"}},
              {K::UpwardInclude, "engine", {"engine/core/Engine.cpp:1", "game"}}}},
        Tree{"AnotherRoomsPrivateHeader",
             {{"engine/render/internal/GlShaders.h", "#pragma once\n"},
              {"engine/render/GlRenderer.cpp", "#include \"engine/render/internal/GlShaders.h\"\n"},
              {"engine/platform/Sdl.cpp", "#include \"engine/core/Log.h\"\n#include "
                                          "\"engine/render/internal/GlShaders.h\"\n"}},
             {{K::PrivateHeader,
               "engine",
               {"engine/platform/Sdl.cpp:2", "engine/render/internal/GlShaders.h",
                "private to engine/render"}}}}),
    [](const ::testing::TestParamInfo<Tree>& info) { return info.param.Name; });

// The rooms of engine/core come from two files, so the result must be gathered over the whole room
// and not file by file.
TEST(RoomsIncludedBy, ListsTheOtherRoomsARoomIncludesAndNotItselfNorSystemHeaders) {
    std::vector<SourceFile> files{
        {"engine/core/Engine.h", "#include \"engine/core/Object.h\"\n#include \"engine/input/Input.h\"\n"},
        {"engine/core/Engine.cpp", "#include <SDL2/SDL.h>\n#include \"engine/prefs/Store.h\"\n"},
        {"engine/input/Input.h", "#include \"engine/core/Math.h\"\n"}};
    // Object.h is in the room itself and SDL.h stands in angle brackets, so neither adds a room.
    EXPECT_EQ(RoomsIncludedBy(files, "engine/core"), (std::set<std::string>{"engine/input", "engine/prefs"}));
    // Math.h is not among the files. Its path alone is enough to place it in engine/core.
    EXPECT_EQ(RoomsIncludedBy(files, "engine/input"), (std::set<std::string>{"engine/core"}));
}

} // namespace
} // namespace rooms
