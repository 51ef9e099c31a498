#include "app/Driver.h"

#include "app/App.h"
#include "app/DriverCommands.h"
#include "engine/app/Application.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "engine/core/KeyValueStore.h"

#include <charconv>
#include <csignal>
#include <exception>
#include <istream>
#include <ostream>

namespace app {
namespace {
// An unknown command is quoted this far: enough to recognise a typo, never a whole line of junk.
constexpr std::size_t UnknownCommandBytes = 64;

enum class LineRead { Line, End, TooLong, Failed };

// The next line without its '\n', a character at a time, so that no line costs more than MaxLineBytes
// whatever the stream holds (a file of zeros has no line end). A stream that fails (an I/O error, no
// memory left) is Failed, never mistaken for the script's end.
LineRead ReadLine(std::istream& in, std::string& line) {
    line.clear();
    try {
        char c;
        while (in.get(c)) {
            if (c == '\n') return LineRead::Line;
            if (line.size() == Driver::MaxLineBytes) return LineRead::TooLong;
            line += c;
        }
    } catch (const std::exception&) {
        return LineRead::Failed;
    }
    if (in.bad()) return LineRead::Failed;
    return line.empty() ? LineRead::End : LineRead::Line;
}

std::string SignalName(int signal) {
    if (signal == SIGTERM) return "SIGTERM";
    if (signal == SIGINT) return "SIGINT";
    return "signal " + std::to_string(signal);
}
} // namespace

// The app and both streams are held by reference and must outlive the driver.
Driver::Driver(App& app, std::ostream& out, std::ostream& err) : app_(app), out_(out), err_(err) {}

// Splits at blanks. A quote at the start of a word opens a quoted word, which may contain blanks
// or be empty; elsewhere in a bare word it is an ordinary character. The carriage return counts as
// a blank, so scripts with Windows line ends work. On failure `words` may hold the words before
// the bad one.
bool Driver::Tokenize(const std::string& line, std::vector<std::string>& words, std::string& why) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        // Trailing blanks end here; going on would add an empty word and upset the argument count.
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) c = line[i++];
                word += c;
            }
            if (!closed) {
                why = "unclosed quote";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return true;
}

std::string Driver::PrefText(const engine::KeyValueStore& store, const std::string& key) {
    if (!store.HasKey(key)) return "<none>";
    // A read of another type returns the default, so two different defaults tell the type apart.
    if (store.GetInt(key, 0) == store.GetInt(key, 1)) return std::to_string(store.GetInt(key));
    if (store.GetFloat(key, 0) == store.GetFloat(key, 1)) {
        char buf[64];
        // Shortest form that reads back as the same value, so a stored 0.5 is written as 0.5
        // without trailing zeros.
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, store.GetFloat(key));
        return ec == std::errc() ? std::string(buf, p) : "?";
    }
    return store.GetString(key);
}

// Quitting is checked before each step, so no frame is run on an engine that has shut down, and
// fewer than n may run. A frame spent while the platform is paused counts as well.
void Driver::Frames(int n) {
    for (int i = 0; i < n && !QuitSeen(); ++i)
        app_.StepFixed();
}

bool Driver::QuitSeen() {
    return engine::Application::QuitRequested() || App::StopSignal() != 0 || app_.GetEngine().IsShutDown();
}

bool Driver::Execute(const std::string& rawLine, std::string& why) {
    std::string line = rawLine;
    if (size_t hash = line.find('#'); hash != std::string::npos) {
        // A '#' inside quotes is text, not a comment.
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"' && (i == 0 || line[i - 1] != '\\')) quoted = !quoted;
            if (line[i] == '#' && !quoted) {
                line.resize(i);
                break;
            }
        }
    }
    std::vector<std::string> w;
    if (!Tokenize(line, w, why)) return false;
    if (w.empty()) return true;
    const DriverCommand* command = FindDriverCommand(w[0]);
    if (!command) {
        why = "unknown command " + engine::LogExcerpt(w[0], UnknownCommandBytes);
        return false;
    }
    const std::size_t count = w.size() - 1;
    if (count < command->MinArguments() || count > command->MaxArguments()) {
        why = std::string(command->Name) + " takes ";
        if (!command->Takes.empty())
            why += command->Takes;
        else
            why += std::to_string(command->MinArguments()) + " argument" +
                   (command->MinArguments() == 1 ? "" : "s");
        return false;
    }
    w.erase(w.begin());
    CommandCall call(*command, std::move(w), why);
    return command->Run(*this, call);
}

int Driver::Run(std::istream& script) {
    std::string line;
    auto fail = [&](int number, const std::string& why) {
        err_ << "line " << number << ": " << why << "\n";
        return 1;
    };
    for (int number = 1;; ++number) {
        switch (ReadLine(script, line)) {
        case LineRead::Line:
            break;
        case LineRead::End:
            return 0;
        case LineRead::TooLong:
            return fail(number, "longer than " + std::to_string(MaxLineBytes) + " bytes");
        case LineRead::Failed:
            return fail(number, "the script cannot be read");
        }
        // Stopped from outside, the script has not run to its end: no success to report.
        if (const int signal = App::StopSignal()) return fail(number, "stopped by " + SignalName(signal));
        if (QuitSeen()) {
            out_ << "the game quit before line " << number << "\n";
            return 0;
        }
        std::string why;
        const bool done = Execute(line, why);
        // Whoever watches the run (a pipe is buffered whole) sees each line's output as it ran.
        out_.flush();
        if (!done) return fail(number, why);
        if (const int signal = App::StopSignal()) return fail(number, "stopped by " + SignalName(signal));
    }
}

} // namespace app
