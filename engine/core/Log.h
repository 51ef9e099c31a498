// The game's log: information, warning and error lines of free text, each naming the component that wrote
// it ("SqliteKeyValueStore", "GameController"), written to standard error as "[warning] Component: text"
// and readable by tests through a capture; what a line quotes of outside text is an excerpt.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel Level;
    std::string Text;      // the message alone
    std::string Component; // who wrote it: a class or file name, never empty
};

namespace Log {
// `component` names the writer, a class or file name; it is printed before the text.
void Info(std::string_view component, std::string_view text);
void Warning(std::string_view component, std::string_view text);
void Error(std::string_view component, std::string_view text);
void Write(LogLevel level, std::string_view component, std::string_view text);
// Lines below this level are not printed (they still reach captures). Default: Info.
void SetPrintLevel(LogLevel level);
} // namespace Log

// Longest excerpt of outside text (a file, an answer, a script line) a log line quotes, in bytes; the cut
// marker comes on top.
inline constexpr std::size_t LogExcerptBytes = 200;

// At most `maxBytes` of the text, fit for a log line: control characters show as '?', a cut never splits
// a UTF-8 sequence, and a cut text ends in "... (N bytes)".
inline std::string LogExcerpt(std::string_view text, std::size_t maxBytes = LogExcerptBytes) {
    std::size_t keep = std::min(text.size(), maxBytes);
    // Back to the lead byte of a sequence the cut would split; at most three continuation bytes follow one.
    for (int i = 0;
         i < 3 && keep < text.size() && keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80;
         ++i)
        --keep;
    std::string out;
    out.reserve(keep + 32);
    for (char c : text.substr(0, keep))
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    if (keep < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

// Collects every line logged while it lives (main thread and others); captures nest, the innermost
// one and every outer one see the same lines. Lines are still printed unless Quiet is set.
class LogCapture {
public:
    explicit LogCapture(bool quiet = true);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    // True when some line of that level contains the text.
    bool Contains(LogLevel level, std::string_view text) const;
    size_t Count(LogLevel level) const;
    void Clear();

private:
    friend void Log::Write(LogLevel, std::string_view, std::string_view);
    bool quiet_;
    std::vector<LogLine> lines_;
};

} // namespace engine
