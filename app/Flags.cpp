/*
 * Turns the command line into an Options by looking each word up in one constant table, whose rows
 * pair a flag's spelling with the function that stores it. ParseArgs walks the words left to
 * right, and each setter writes into the same Options or sets the error that ends the parse.
 * Synopsis and Usage read that table too, so a new row is parsed and listed without further
 * changes.
 */
#include "app/Flags.h"

#include "app/HelpText.h"

#include <charconv>
#include <system_error>
#include <utility>
#include <vector>

namespace app {
namespace {
// Splits at the first 'x', so "1280x720" gives 1280 and 720, while "1280x720x2" fails because
// "720x2" is not all digits. A refused height leaves the width already written.
bool ParseSize(std::string_view text, int& w, int& h) {
    size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    auto num = [](std::string_view s, int& out) {
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        // Parsing must end exactly at the end of the text, which refuses an empty side or trailing
        // characters.
        return ec == std::errc() && p == s.data() + s.size() && out >= 64 && out <= 16384;
    };
    return num(text.substr(0, x), w) && num(text.substr(x + 1), h);
}

bool SetHeadless(Options& o, std::string_view, std::string&) {
    o.Headless = true;
    return true;
}

bool SetScript(Options& o, std::string_view v, std::string& error) {
    // A folder opens as a stream that reads nothing, which would pass as an empty script.
    std::error_code ec;
    // With an error code given, a path that does not exist counts as no folder instead of
    // throwing, so a missing file passes here.
    if (v.empty() || std::filesystem::is_directory(std::filesystem::path(v), ec)) {
        error = std::string("--script wants a script file, not ") +
                (v.empty() ? "an empty name" : "the folder " + std::string(v));
        return false;
    }
    o.Script = v;
    return true;
}

bool SetDataDir(Options& o, std::string_view v, std::string& error) {
    // An empty folder name would mean the player's own data folder.
    if (v.empty()) {
        error = "--data-dir wants a folder, not an empty name";
        return false;
    }
    o.DataDir = v;
    return true;
}

bool SetSize(Options& o, std::string_view v, std::string& error) {
    if (!ParseSize(v, o.Width, o.Height)) {
        error = "--size wants WIDTHxHEIGHT, e.g. 1280x720";
        return false;
    }
    return true;
}

bool SetOffline(Options& o, std::string_view, std::string&) {
    o.Offline = true;
    return true;
}

bool SetFrames(Options& o, std::string_view v, std::string& error) {
    // A minus sign parses, so "-5" is caught only by the check below zero; 0 is accepted, and a
    // number too big for int fails through ec.
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), o.Frames);
    if (ec != std::errc() || p != v.data() + v.size() || o.Frames < 0) {
        error = "--frames wants a whole number";
        return false;
    }
    return true;
}

bool SetHelp(Options& o, std::string_view, std::string&) {
    o.Help = true;
    return true;
}

// The order here is the order of the usage text. A non-empty third column makes ParseArgs take a
// value.
constexpr Flag FlagTable[] = {
    {"--headless", "", "", "no window and no audio; fixed 60 Hz steps", SetHeadless},
    {"--script", "", "FILE",
     "run an automation script, then exit with its result (in a window unless --headless)", SetScript},
    {"--data-dir", "", "DIR", "where saved data lives (default $XDG_DATA_HOME/longshot)", SetDataDir},
    {"--size", "", "WxH", "screen (headless) or window size in pixels (default 1280x720)", SetSize},
    {"--offline", "", "", "report the network as unreachable", SetOffline},
    {"--frames", "", "N", "without a script: stop after N frames", SetFrames},
    {"--help", "-h", "", "print this usage and exit", SetHelp},
};

const Flag* FindFlag(std::string_view spelling) {
    for (const Flag& f : FlagTable)
        if (spelling == f.Name || (!f.Alias.empty() && spelling == f.Alias)) return &f;
    return nullptr;
}
} // namespace

std::span<const Flag> Flags() {
    return FlagTable;
}

std::optional<Options> ParseArgs(int argc, const char* const* argv, std::string& error) {
    Options o;
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        const std::string_view spelling = argv[i];
        const Flag* flag = FindFlag(spelling);
        if (!flag) {
            error = "unknown option " + std::string(spelling);
            return std::nullopt;
        }
        std::string_view value;
        if (!flag->Value.empty()) {
            if (i + 1 >= argc) {
                error = std::string(spelling) + " needs a value";
                return std::nullopt;
            }
            // Steps past the value, so the loop does not look it up as a flag.
            value = argv[++i];
        }
        // A refusal drops the whole Options, including anything a setter half wrote. When a flag
        // is repeated, the last value stays.
        if (!flag->Set(o, value, error)) return std::nullopt;
    }
    return o;
}

std::string Synopsis() {
    std::string text;
    for (const Flag& f : FlagTable) {
        if (!text.empty()) text += ' ';
        text += '[';
        text += f.Name;
        if (!f.Value.empty()) text += " " + std::string(f.Value);
        text += ']';
    }
    return text;
}

std::string Usage() {
    std::vector<std::pair<std::string, std::string_view>> rows;
    for (const Flag& f : FlagTable) {
        std::string left(f.Name);
        if (!f.Alias.empty()) left += ", " + std::string(f.Alias);
        if (!f.Value.empty()) left += " " + std::string(f.Value);
        rows.emplace_back(std::move(left), f.Help);
    }
    return "usage: longshot " + Synopsis() + "\n" + HelpColumns(rows, "  ");
}

} // namespace app
