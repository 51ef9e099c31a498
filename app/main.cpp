/*
 * Parses the command line, then runs the game and exits with its result.
 */
#include "app/App.h"

#include <iostream>

int main(int argc, char** argv) {
    std::string error;
    auto options = app::ParseArgs(argc, argv, error);
    if (!options) {
        std::cerr << "longshot: " << error << "\n" << app::Usage();
        // Bad arguments exit with 2, before any App is constructed.
        return 2;
    }
    if (options->Help) {
        std::cout << app::Usage();
        return 0;
    }
    app::App game(*options);
    return game.Run(std::cout, std::cerr);
}
