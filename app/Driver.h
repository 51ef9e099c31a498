// The automation driver: runs a script of commands against the running game, one command a line,
// `#` starting a comment. Time advances only through the script, in fixed 60 Hz steps.
//
//   frames N                      step N frames
//   wait SECONDS                  step frames until that much real time has passed (at most a day)
//   press PATH                    click the button at that object path (then one frame)
//   tap X Y                       finger 0 down and up at screen pixels from the top-left
//   drag X1 Y1 X2 Y2 SECONDS      finger 0 from one point to another over that time (at most a day)
//   key back|space                press and release the back key or Space
//   text PATH                     print a text widget's text
//   expect-text PATH "TEXT"       fail unless the text widget shows exactly TEXT
//   active PATH / inactive PATH   fail unless the object exists and is (in)active in the hierarchy
//   pref KEY                      print the stored value, or <none>
//   expect-pref KEY "VALUE"       fail unless the stored value prints as VALUE (<none> for missing)
//   scene                         print the current scene's number and name
//   expect-scene NAME|NUMBER      fail unless that scene is current
//   load NAME|NUMBER              load that scene; returns once it is built and has run its first step
//   select-mission CITY GROUP MISSION
//                                 select that mission in the campaign manager, by the records' ids
//   aim TARGET [head|body]        turn the rifle rig so that the barrel's ray passes through the target
//                                 (TARGET a path or tag:NAME; body by default), within the level's limits
//   screenshot FILE               write the last frame as PNG (fails when no renderer runs)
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

private:
    void Frames(int n);
    bool QuitSeen();
    bool Aim(const std::string& target, bool head, std::string& why);

    App& app_;
    std::ostream& out_;
    std::ostream& err_;
};

} // namespace app
