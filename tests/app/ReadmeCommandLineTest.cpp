// The README's command-line section against the registered flags and driver commands: every registered
// entry has a row with prose, no row names anything else, and the synopsis is the usage's.
#include "app/DriverCommands.h"
#include "app/Flags.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the section documents: each spelling ("key back|space") with its row's prose, per table.
struct Documented {
    std::string Synopsis;
    // Multimaps keep a spelling that is documented twice, which lets Differences count its rows.
    std::multimap<std::string, std::string> Flags, Commands;
};

std::string Trim(std::string s) {
    const size_t a = s.find_first_not_of(' ');
    // A blank cell becomes an empty string here; without this return, substr would get npos as its
    // start and throw.
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// A table row's cells; "\|" is a bar inside a cell.
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    // Starts at 1 to skip the row's opening bar. A cell is stored only when its closing bar is
    // reached, so text after the last bar is dropped: "| `a\|b` | x |" gives "`a|b`" and "x".
    for (size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (row[i] == '|') {
            cells.push_back(Trim(cell));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return cells;
}

// The `code` spans of a cell.
std::vector<std::string> Spans(const std::string& cell) {
    std::vector<std::string> spans;
    // Each pass resumes just after the previous closing backtick, so "`--help`, `-h`" yields
    // "--help" and "-h". A backtick without a partner ends the scan.
    for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
        const size_t close = cell.find('`', open + 1);
        if (close == std::string::npos) break;
        spans.push_back(cell.substr(open + 1, close - open - 1));
        open = close + 1;
    }
    return spans;
}

// Walks the README line by line, carrying three pieces of state: whether the line is in the
// section, whether it is inside a code fence, and which table its rows belong to.
Documented Read(const std::string& readme) {
    Documented d;
    std::istringstream in(readme);
    bool inSection = false, inCode = false;
    std::multimap<std::string, std::string>* table = nullptr;
    for (std::string line; std::getline(in, line);) {
        // Any second-level heading opens or closes the section. A "### " heading does not match
        // this prefix, so subsections stay inside.
        if (line.starts_with("## ")) {
            inSection = line == "## Command line";
            continue;
        }
        if (!inSection) continue;
        if (line.starts_with("```")) {
            inCode = !inCode;
            continue;
        }
        // Keeps the first non-empty line found in the section's code blocks; later ones are
        // ignored because Synopsis is already set.
        if (inCode && d.Synopsis.empty()) d.Synopsis = line;
        // A line without a leading bar ends the table, so the next row with a bar is read as a
        // header again.
        if (!line.starts_with('|')) {
            table = nullptr;
            continue;
        }
        const std::vector<std::string> cells = Cells(line);
        if (cells.empty() || cells[0].starts_with("---")) continue;
        if (!table) {
            // The header's first cell picks the map to fill. Under any other header the pointer
            // stays null, so each following row is tested as a header too and its contents are not
            // stored.
            table = cells[0] == "flag" ? &d.Flags : cells[0] == "command" ? &d.Commands : nullptr;
            continue;
        }
        // A row with a single cell gets empty prose, which Differences reports as "has no prose".
        const std::string prose = cells.size() > 1 ? cells[1] : "";
        for (const std::string& span : Spans(cells[0]))
            table->emplace(span, prose);
    }
    return d;
}

struct Registered {
    std::string Synopsis;
    std::vector<std::string> Flags, Commands;
};

Registered FromTheTables() {
    Registered r;
    r.Synopsis = "longshot " + app::Synopsis();
    for (const app::Flag& f : app::Flags()) {
        // The value is part of the entry and is added to name and alias alike, so the README must
        // write it after both spellings.
        const std::string value = f.Value.empty() ? "" : " " + std::string(f.Value);
        r.Flags.push_back(std::string(f.Name) + value);
        if (!f.Alias.empty()) r.Flags.push_back(std::string(f.Alias) + value);
    }
    for (const app::DriverCommand& c : app::DriverCommands())
        r.Commands.push_back(std::string(c.Name) + (c.Syntax.empty() ? "" : " " + std::string(c.Syntax)));
    return r;
}

// Every way the README and the registered entries disagree, a line each.
std::vector<std::string> Differences(const Documented& d, const Registered& r) {
    std::vector<std::string> found;
    if (d.Synopsis != r.Synopsis)
        found.push_back("synopsis \"" + d.Synopsis + "\", registered \"" + r.Synopsis + "\"");
    // Checks both directions: each registered entry needs exactly one row with prose, and each row
    // needs a registered entry. An entry yields at most one line in the first loop, as the three
    // conditions on n exclude one another.
    auto compare = [&](const std::multimap<std::string, std::string>& rows,
                       const std::vector<std::string>& entries, const std::string& what) {
        for (const std::string& e : entries) {
            const size_t n = rows.count(e);
            if (n == 0) found.push_back(what + " `" + e + "` has no row");
            if (n > 1) found.push_back(what + " `" + e + "` has " + std::to_string(n) + " rows");
            if (n == 1 && rows.find(e)->second.empty()) found.push_back(what + " `" + e + "` has no prose");
        }
        for (const auto& [spelling, prose] : rows)
            if (std::find(entries.begin(), entries.end(), spelling) == entries.end())
                found.push_back("row `" + spelling + "` is no registered " + what);
    };
    compare(d.Flags, r.Flags, "flag");
    compare(d.Commands, r.Commands, "command");
    return found;
}

std::string Readme() {
    // If the file can't be opened the text is empty, and the first test then stops at its check
    // that flags were found.
    std::ifstream file(std::string(LONGSHOT_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    return text;
}

TEST(ReadmeCommandLine, TheTablesListExactlyTheRegisteredFlagsAndCommands) {
    const Documented d = Read(Readme());
    ASSERT_FALSE(d.Flags.empty());
    ASSERT_FALSE(d.Commands.empty());
    // Comparing joined text with an empty string makes a failure print every difference at once.
    EXPECT_EQ(Lines(Differences(d, FromTheTables())), "");
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    // ASSERT_NE needs a function returning void, so this uses EXPECT_NE and guards the replacement
    // separately, since replace would throw on npos.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The comparison catches each kind of drift, shown on the README itself.
TEST(ReadmeCommandLine, EachKindOfDriftIsFound) {
    const std::string readme = Readme();
    struct Case {
        std::string From, To, Found;
    };
    // Each From must occur in the README character for character, and only its first occurrence is
    // changed. Rewording one of these rows therefore means updating its case here as well.
    const Case cases[] = {
        {"| `scene` | prints the current scene's number and name |\n", "", "command `scene` has no row"},
        {"| `--offline` | report the network as unreachable |\n", "", "flag `--offline` has no row"},
        {"`active PATH`, `inactive PATH`", "`active PATH`", "command `inactive PATH` has no row"},
        {"| `frames N` |", "| `frames COUNT` |", "row `frames COUNT` is no registered command"},
        {"| `tap X Y` | finger 0 down and up at screen pixels from the top-left |", "| `tap X Y` | |",
         "command `tap X Y` has no prose"},
        {"| `--help`, `-h` |", "| `--help` |", "flag `-h` has no row"},
        {"| `help` |", "| `help`, `scene` |", "command `scene` has 2 rows"},
        {"[--frames N] [--help]\n", "[--frames N]\n", "synopsis"},
    };
    for (const auto& c : cases) {
        const std::string found = Lines(Differences(Read(Replaced(readme, c.From, c.To)), FromTheTables()));
        // Searches for the expected text instead of requiring equality, because one edit can cause
        // several differences: renaming `frames N` to `frames COUNT` leaves an unregistered row
        // and also a command without one.
        EXPECT_NE(found.find(c.Found), std::string::npos) << c.Found << " not in:\n" << found;
    }
    // A command registered without a row.
    Registered more = FromTheTables();
    // Here the registered side changes and the README stays as it is, so exactly one difference is
    // expected and the whole text is compared.
    more.Commands.push_back("jump HEIGHT");
    EXPECT_EQ(Lines(Differences(Read(readme), more)), "command `jump HEIGHT` has no row\n");
}

} // namespace
