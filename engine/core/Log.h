// The game's log: information, warning and error lines of free text, written to standard error and
// readable by tests through a capture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel Level;
    std::string Text;
};

namespace Log {
void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);
void Write(LogLevel level, std::string_view text);
// Lines below this level are not printed (they still reach captures). Default: Info.
void SetPrintLevel(LogLevel level);
} // namespace Log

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
    friend void Log::Write(LogLevel, std::string_view);
    bool quiet_;
    std::vector<LogLine> lines_;
};

} // namespace engine
