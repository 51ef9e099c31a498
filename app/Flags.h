// The command line: every flag registered once, with its value, its help and what it sets, and the parser
// and the usage text both made from that one table.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace app {

struct Options {
    bool Headless = false;
    std::filesystem::path Script;  // automation script (implies a fixed step)
    std::filesystem::path DataDir; // empty: the default data folder
    int Width = 1280;
    int Height = 720;
    bool Offline = false;       // network reported unreachable
    int Frames = -1;            // headless without script: stop after this many frames
    bool InMemoryPrefs = false; // tests: nothing is written to disk
    bool Help = false;
};

// One registered flag.
struct Flag {
    std::string_view Name;  // "--script"
    std::string_view Alias; // another spelling ("-h"), or empty
    // The value that follows the flag, as the usage names it ("FILE"); empty for a flag that takes none.
    std::string_view Value;
    std::string_view Help; // one line
    // Stores the flag (with its value; empty for a flag without one) in `options`, or returns false with
    // `error` set to why the value is refused.
    bool (*Set)(Options& options, std::string_view value, std::string& error);
};

// Every flag, in the order the usage lists them.
std::span<const Flag> Flags();

// Parses argv; on a bad command line returns none and sets `error`.
std::optional<Options> ParseArgs(int argc, const char* const* argv, std::string& error);
// "[--headless] [--script FILE] ...": every flag, as the usage's first line shows them after the name.
std::string Synopsis();
// The synopsis, then every flag with its value and help, a line each.
std::string Usage();

} // namespace app
