// The automation driver's commands, registered as a console's are: each one name, its argument syntax, a
// line of help and a handler. The driver looks every script line's command up here, checks its number of
// arguments against the syntax and hands the handler the arguments with shared parsers for their values.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

class Driver;
class CommandCall;

struct DriverCommand {
    std::string_view Name;
    // The arguments as the help shows them, one word each: UPPER-case words stand for a value, lower-case
    // words joined by '|' are the only words taken there, and a word in [brackets] may be left out.
    std::string_view Syntax;
    std::string_view Help; // one line
    // What the arguments' values must be, for the message when one is not ("a whole number of frames").
    std::string_view Wants;
    // How many arguments it takes, in words, where the bare count would not say it; empty: "N arguments".
    std::string_view Takes;
    // Runs the command; false with the call's reason set when it failed.
    bool (*Run)(Driver& driver, CommandCall& call);

    std::size_t MinArguments() const;
    std::size_t MaxArguments() const;
};

// Every command, in the order `help` lists them.
std::span<const DriverCommand> DriverCommands();
// The command so named, or null.
const DriverCommand* FindDriverCommand(std::string_view name);
// What `help` prints: every command with its syntax, then its help, a line each.
std::string DriverCommandHelp();

// One command line being run: the command, its arguments (the words after the name) and where its reason
// for failing goes. The parsers return false with the command's shared message set when a value is not
// what the command wants.
class CommandCall {
public:
    CommandCall(const DriverCommand& command, std::vector<std::string> arguments, std::string& why)
        : command_(command), arguments_(std::move(arguments)), why_(why) {}

    const DriverCommand& Command() const { return command_; }
    std::size_t Size() const { return arguments_.size(); }
    // Argument i, counted from 0 after the command's name.
    const std::string& operator[](std::size_t i) const { return arguments_[i]; }

    bool Int(std::size_t i, int& out);
    // A whole number, 0 or more.
    bool Count(std::size_t i, int& out);
    // Seconds from 0 to a day: longer spans would overflow the frame count.
    bool Seconds(std::size_t i, double& out);
    // A screen coordinate in pixels, far beyond any screen at most.
    bool Pixel(std::size_t i, double& out);
    // Whether argument i is one of the words the syntax takes there; if not, the reason is
    // "`unknown` WORD (known: a, b)".
    bool OneOf(std::size_t i, std::string_view unknown);

    // Sets the reason and returns false.
    bool Fail(std::string why);
    std::string& Why() { return why_; }

private:
    bool Wanted();

    const DriverCommand& command_;
    std::vector<std::string> arguments_;
    std::string& why_;
};

} // namespace app
