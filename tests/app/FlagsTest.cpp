/*
 * Holds the flag table to its three users: the argument parser, the usage text and the built game.
 * The first two tests call the parser and the usage builder directly and loop over the table, so a
 * newly added flag is covered without editing them. The last test starts the game through a shell,
 * catches both output streams in files and compares them with the usage built in this process.
 */
#include "app/Flags.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

std::vector<std::string> Spellings(const app::Flag& f) {
    std::vector<std::string> s{std::string(f.Name)};
    if (!f.Alias.empty()) s.emplace_back(f.Alias);
    return s;
}

TEST(FlagTable, EveryFlagParsesUnderEachSpellingAndOneWithAValueWantsIt) {
    for (const app::Flag& f : app::Flags()) {
        for (const std::string& spelling : Spellings(f)) {
            std::string error;
            // The spelling is the last argument, so a flag that wants a value finds nothing left
            // to take.
            const char* alone[] = {"longshot", spelling.c_str()};
            auto o = app::ParseArgs(2, alone, error);
            if (f.Value.empty()) {
                EXPECT_TRUE(o) << spelling << ": " << error;
            } else {
                EXPECT_FALSE(o) << spelling;
                // The message has to quote the spelling that was typed, so an alias is reported as
                // the alias.
                EXPECT_EQ(error, spelling + " needs a value");
            }
        }
    }
    std::string error;
    const char* help[] = {"longshot", "-h"};
    auto o = app::ParseArgs(2, help, error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->Help);
    // A script runs in a window unless told otherwise.
    const char* script[] = {"longshot", "--script", "a.script"};
    o = app::ParseArgs(3, script, error);
    ASSERT_TRUE(o) << error;
    EXPECT_FALSE(o->Headless);
}

TEST(FlagTable, TheUsageShowsEveryFlagWithItsValueAndHelpOnALineOfItsOwn) {
    const std::string usage = app::Usage();
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    ASSERT_EQ(usage.rfind("usage: longshot " + app::Synopsis() + "\n", 0), 0u) << usage;
    std::vector<std::string> lines;
    std::istringstream in(usage);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // One synopsis line plus one line per flag. The assertion also guards the lines[i + 1] lookups
    // below.
    ASSERT_EQ(lines.size(), app::Flags().size() + 1) << usage;
    for (size_t i = 0; i < app::Flags().size(); ++i) {
        const app::Flag& f = app::Flags()[i];
        const std::string& line = lines[i + 1];
        std::string spelled = "  " + std::string(f.Name);
        if (!f.Alias.empty()) spelled += ", " + std::string(f.Alias);
        if (!f.Value.empty()) spelled += " " + std::string(f.Value);
        // The two trailing spaces end the match, so an alias or value the table lacks makes it
        // fail.
        EXPECT_EQ(line.rfind(spelled + "  ", 0), 0u) << line;
        EXPECT_TRUE(line.ends_with(f.Help)) << line;
        const std::string item =
            "[" + std::string(f.Name) + (f.Value.empty() ? "" : " " + std::string(f.Value)) + "]";
        EXPECT_NE(app::Synopsis().find(item), std::string::npos) << item;
        // Help begins in one column for every flag.
        EXPECT_EQ(line.size() - f.Help.size(), lines[1].size() - app::Flags()[0].Help.size()) << line;
    }
}

struct GameRun {
    int Status;
    std::string Out, Err;
};

GameRun RunGame(const std::string& arguments) {
    const auto dir = std::filesystem::temp_directory_path() / "longshot-flags-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string command = std::string(LONGSHOT_BINARY) + " " + arguments + " > " +
                                (dir / "out").string() + " 2> " + (dir / "err").string();
    // std::system returns once the command has ended, so both files are complete when read. Status
    // is the raw wait status, which callers decode with WIFEXITED and WEXITSTATUS.
    GameRun run{std::system(command.c_str()), "", ""};
    std::stringstream out, err;
    // Inserting an empty file sets the stream's failbit, but str() still gives the empty string
    // the tests expect.
    out << std::ifstream(dir / "out").rdbuf();
    err << std::ifstream(dir / "err").rdbuf();
    run.Out = out.str();
    run.Err = err.str();
    std::filesystem::remove_all(dir);
    return run;
}

TEST(FlagTable, TheGamePrintsTheUsageFromTheTableOnHelpAndWithABadCommandLine) {
    for (const char* help : {"--help", "-h"}) {
        const GameRun run = RunGame(help);
        EXPECT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 0)
            << help << " status " << run.Status;
        EXPECT_EQ(run.Out, app::Usage()) << help;
        EXPECT_EQ(run.Err, "") << help;
    }
    // The accepted flag in front shows that only --fly is blamed. The usage now goes to stderr and
    // stdout stays empty.
    const GameRun bad = RunGame("--headless --fly");
    EXPECT_TRUE(WIFEXITED(bad.Status) && WEXITSTATUS(bad.Status) == 2) << "status " << bad.Status;
    EXPECT_EQ(bad.Out, "");
    EXPECT_EQ(bad.Err, "longshot: unknown option --fly\n" + app::Usage());
}

} // namespace
