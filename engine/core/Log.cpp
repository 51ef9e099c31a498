/*
 * Hands each log line to every live capture and, unless one of them is quiet, prints it to
 * standard error. Info, Warning and Error all funnel into Write, and a capture sits in the shared
 * list from its constructor to its destructor. One mutex guards that list, the print level and the
 * lines held by the captures, so a test can read a capture while other threads log.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace engine {
namespace {
// Built on first use, as is the list below, so a log call made while other files' globals are
// still being set up finds both ready.
std::mutex& LogMutex() {
    static std::mutex m;
    return m;
}
std::vector<LogCapture*>& Captures() {
    static std::vector<LogCapture*> c;
    return c;
}
LogLevel printLevel = LogLevel::Info;

const char* Prefix(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "?";
}
} // namespace

namespace Log {
void Info(std::string_view component, std::string_view text) {
    Write(LogLevel::Info, component, text);
}
void Warning(std::string_view component, std::string_view text) {
    Write(LogLevel::Warning, component, text);
}
void Error(std::string_view component, std::string_view text) {
    Write(LogLevel::Error, component, text);
}
void SetPrintLevel(LogLevel level) {
    std::lock_guard lock(LogMutex());
    printLevel = level;
}

void Write(LogLevel level, std::string_view component, std::string_view text) {
    if (component.empty()) component = "?";
    std::lock_guard lock(LogMutex());
    bool quiet = false;
    // Captures get the line whatever the print level is, and a single quiet one mutes printing for
    // all, even when an outer capture is not quiet.
    for (LogCapture* c : Captures()) {
        c->lines_.push_back({level, std::string(text), std::string(component)});
        quiet = quiet || c->quiet_;
    }
    if (!quiet && level >= printLevel)
        std::fprintf(stderr, "[%s] %.*s: %.*s\n", Prefix(level), static_cast<int>(component.size()),
                     component.data(), static_cast<int>(text.size()), text.data());
}
} // namespace Log

LogCapture::LogCapture(bool quiet) : quiet_(quiet) {
    std::lock_guard lock(LogMutex());
    Captures().push_back(this);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(LogMutex());
    auto& c = Captures();
    // Removal goes by address, not from the end, so captures may end in any order.
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard lock(LogMutex());
    return lines_;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
    std::lock_guard lock(LogMutex());
    return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& l) {
        return l.Level == level && l.Text.find(text) != std::string::npos;
    });
}

size_t LogCapture::Count(LogLevel level) const {
    std::lock_guard lock(LogMutex());
    return static_cast<size_t>(
        std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.Level == level; }));
}

void LogCapture::Clear() {
    std::lock_guard lock(LogMutex());
    lines_.clear();
}

} // namespace engine
