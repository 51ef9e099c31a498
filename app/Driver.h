// The automation driver: runs a script of commands against the running game, one command a line,
// `#` starting a comment. Time advances only through the script, in fixed 60 Hz steps.
//
// The commands are registered in DriverCommands.h; the script command `help` prints them with their
// syntax.
//
// A PATH names objects from a root ("Canvas/Menu/PlayBtn", inactive ones too), or, beginning with
// "**/", the one active object at any depth with that name, or with that name under parents so named
// ("**/SucceedPanel/RestartBtn"); none or several are an error. For `inactive`, "**/" matches among
// all objects, so that it names the one object so called whatever its state.
//
// Run returns 0 when the script ran to its end (or the game quit), 1 at the first failed command, a line
// longer than MaxLineBytes, a script that cannot be read or a stop signal (SIGINT, SIGTERM: the game then
// quits as it does outside a script), after printing the line number and why.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace engine {
class KeyValueStore;
}

namespace app {

class App;

class Driver {
public:
    // Longest script line, in bytes: many times the longest command a script needs (a saved document
    // expected whole), and a bound on what a script without line ends (/dev/zero) can cost.
    static constexpr std::size_t MaxLineBytes = 16 * 1024;

    Driver(App& app, std::ostream& out, std::ostream& err);
    int Run(std::istream& script);
    // Runs one command line; false with `why` set when it failed.
    bool Execute(const std::string& line, std::string& why);

    // Splits a command line into words; double quotes group words, \" and \\ escape inside them.
    static bool Tokenize(const std::string& line, std::vector<std::string>& words, std::string& why);
    // A stored value as the driver prints it: ints in decimal, floats in their shortest exact form,
    // strings as they are, <none> for a missing key.
    static std::string PrefText(const engine::KeyValueStore& store, const std::string& key);

    // What the commands work with.
    App& GetApp() { return app_; }
    std::ostream& Out() { return out_; }
    // Steps n fixed frames, fewer once the game quits or is stopped.
    void Frames(int n);
    // Whether the game has quit, been stopped by a signal or shut down.
    bool QuitSeen();

private:
    App& app_;
    std::ostream& out_;
    std::ostream& err_;
};

} // namespace app
