// The command line of longshot-config-server: serve, records add/list/remove, installs list.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace configserver {

// The text printed on bad usage.
std::string UsageText();

// Runs one command (args without the program name) and returns the exit code: 0 done, 1 failed (the
// reason on err), 2 bad usage (the usage text on err). "serve" runs until SIGINT or SIGTERM.
int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace configserver
