/*
 * Runs short scripts through the driver against a headless game and compares the exit code, the
 * output, the error text and the number of frames run. Much of it loops over the driver's own
 * command table, so a command added there is checked for its argument counts and its help line
 * without a new test. The game and its frame counter last for a whole test, while the two output
 * streams are emptied before each script. The last test also reads the end-to-end scripts from the
 * source tree, to hold the help to the commands they use.
 */
#include "app/DriverCommands.h"

#include "app/App.h"
#include "app/Driver.h"
#include "engine/app/Application.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace engine;

namespace {

// No frame has run when a test starts, which is what lets the tests compare Frame with fixed
// numbers such as 0 and 4.
class DriverCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::Reset();
        app::Options o;
        o.Headless = true;
        o.InMemoryPrefs = true;
        game = std::make_unique<app::App>(o);
        game->Start();
        // An empty scene, loaded at once, gives the commands a scene to run in without any game
        // content.
        game->GetEngine().SetBuildList({{0, "Empty", [](Engine&) {}}});
        game->GetEngine().LoadSceneNow(0);
    }
    void TearDown() override {
        game.reset();
        Application::Reset();
    }
    int Run(const std::string& script) {
        // Emptied first, so the checks after a call see only that script's output. The game is not
        // reset: frames run by one script still count in the next.
        out.str("");
        err.str("");
        std::istringstream in(script);
        app::Driver d(*game, out, err);
        return d.Run(in);
    }
    std::uint64_t Frame() { return game->GetEngine().Time().Frame; }
    std::unique_ptr<app::App> game;
    std::ostringstream out, err;
};

// Builds a command line with the given number of placeholder arguments: "tap" with 3 gives "tap 1
// 1 1". The values need not suit the command, as long as the count is checked before them.
std::string Line(const app::DriverCommand& c, size_t arguments) {
    std::string line(c.Name);
    for (size_t i = 0; i < arguments; ++i)
        line += " 1";
    return line;
}

TEST(DriverCommandSyntax, TheArgumentCountComesFromTheSyntax) {
    struct Case {
        std::string_view Syntax;
        size_t Min, Max;
    };
    // A quoted word counts as one argument, and one in square brackets may be left out: "TARGET
    // [head|body]" takes 1 at least and 2 at most.
    const Case cases[] = {
        {"", 0, 0},
        {"N", 1, 1},
        {"PATH \"TEXT\"", 2, 2},
        {"X1 Y1 X2 Y2 SECONDS", 5, 5},
        {"TARGET [head|body]", 1, 2},
        {"[A] [B]", 0, 2},
    };
    for (const auto& c : cases) {
        const app::DriverCommand command{"probe", c.Syntax, "", "", "", nullptr};
        EXPECT_EQ(command.MinArguments(), c.Min) << c.Syntax;
        EXPECT_EQ(command.MaxArguments(), c.Max) << c.Syntax;
    }
}

TEST_F(DriverCommandsTest, EveryCommandGivenTooFewOrTooManyArgumentsFailsNamingItselfAndRunsNothing) {
    ASSERT_FALSE(app::DriverCommands().empty());
    for (const app::DriverCommand& c : app::DriverCommands()) {
        // One too many, and one too few where that is possible. For a command that needs no
        // argument, the subtraction would wrap around to a huge size_t.
        std::vector<size_t> wrong{c.MaxArguments() + 1};
        if (c.MinArguments() > 0) wrong.push_back(c.MinArguments() - 1);
        for (size_t n : wrong) {
            const std::uint64_t before = Frame();
            // The second line would run a frame if the script went on after the error, so an
            // unchanged counter shows that it stopped.
            EXPECT_EQ(Run(Line(c, n) + "\nframes 1\n"), 1) << Line(c, n);
            // The table's own wording is expected where it has one; otherwise the least count, in
            // the singular for 1.
            std::string takes = std::string(c.Name) + " takes ";
            if (!c.Takes.empty())
                takes += c.Takes;
            else
                takes +=
                    std::to_string(c.MinArguments()) + (c.MinArguments() == 1 ? " argument" : " arguments");
            EXPECT_EQ(err.str(), "line 1: " + takes + "\n") << Line(c, n);
            EXPECT_EQ(out.str(), "") << Line(c, n);
            EXPECT_EQ(Frame(), before) << "a frame ran after " << Line(c, n);
        }
    }
}

TEST_F(DriverCommandsTest, AnUnknownCommandFailsByNameWhateverResemblesAKnownOne) {
    // Differs from "frames" in case, by a missing ending or by an extra character, so a match that
    // ignores case or accepts a prefix would be caught.
    for (const std::string name : {"jump", "Frames", "fram", "frames-", "--help"}) {
        EXPECT_EQ(Run(name + " 1\nframes 1\n"), 1) << name;
        EXPECT_EQ(err.str(), "line 1: unknown command " + name + "\n");
        EXPECT_EQ(Frame(), 0u) << name;
    }
}

TEST_F(DriverCommandsTest, ABadValueFailsWithTheCommandsWantsAndAnUnlistedWordWithTheSyntaxsWords) {
    struct Case {
        std::string Line, Why;
    };
    // Each line has a valid number of arguments, so it is the value that is refused and not the
    // count.
    const Case cases[] = {
        {"frames -1", "frames wants a whole number of frames"},
        {"wait x", "wait wants seconds from 0 to 86400 (a day)"},
        {"tap 1 y", "tap wants X Y in pixels"},
        {"language en", "language wants the whole-number id of a language"},
        {"key Back", "unknown key Back (known: back, space)"},
        {"aim x legs", "aim: unknown part legs (known: head, body)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.Line + "\n"), 1) << c.Line;
        EXPECT_EQ(err.str(), "line 1: " + c.Why + "\n");
    }
    // Every word a syntax lists is taken there.
    EXPECT_EQ(Run("key back\nkey space\n"), 0) << err.str();
    // Two frames for each of the two keys. The refused lines above ran none, or the total would be
    // higher.
    EXPECT_EQ(Frame(), 4u);
}

// The command words the end-to-end scripts use.
std::set<std::string> ScriptCommands() {
    std::set<std::string> words;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(LONGSHOT_SOURCE_DIR) + "/tests/e2e")) {
        if (entry.path().extension() != ".script") continue;
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);) {
            std::istringstream in(line);
            std::string word;
            // Takes the first word of each line; blank lines and those starting with # give none.
            if (in >> word && word[0] != '#') words.insert(word);
        }
    }
    return words;
}

TEST_F(DriverCommandsTest, HelpListsEveryCommandWithItsSyntaxAndHelpALineEach) {
    ASSERT_EQ(Run("help\n"), 0) << err.str();
    EXPECT_EQ(out.str(), app::DriverCommandHelp());
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), app::DriverCommands().size());
    std::set<std::string> listed;
    for (size_t i = 0; i < lines.size(); ++i) {
        const app::DriverCommand& c = app::DriverCommands()[i];
        const std::string spelled =
            std::string(c.Name) + (c.Syntax.empty() ? "" : " " + std::string(c.Syntax));
        // rfind from position 0 is a test for the start of the line. The two spaces end the
        // syntax, so a longer one that merely begins the same does not pass.
        EXPECT_EQ(lines[i].rfind(spelled + "  ", 0), 0u) << lines[i];
        EXPECT_TRUE(lines[i].ends_with(c.Help)) << lines[i];
        EXPECT_FALSE(c.Help.empty()) << c.Name;
        listed.insert(lines[i].substr(0, lines[i].find(' ')));
    }
    // What the help lists is what the driver runs: each name it shows is a command, not an unknown one.
    for (const std::string& name : listed) {
        // Six arguments must be too many for every command. One that accepted six would run here
        // instead of failing with its count.
        Run(name + " 1 2 3 4 5 6\n");
        EXPECT_EQ(err.str().rfind("line 1: " + name + " takes ", 0), 0u) << err.str();
    }
    const std::set<std::string> used = ScriptCommands();
    // Without this, a folder with no scripts would let the loop below pass having checked nothing.
    ASSERT_FALSE(used.empty());
    for (const std::string& name : used)
        EXPECT_TRUE(listed.count(name)) << name << " is used by a script but not listed";
}

} // namespace
