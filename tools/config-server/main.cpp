// longshot-config-server: the advertising configuration and installation reports the game talks to.
#include "tools/config-server/Cli.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return configserver::RunCommand(args, std::cout, std::cerr);
}
