/*
 * Turns the command line into an action: help and version print and exit with 0, a refused command
 * line exits with 2 and a failed start with 1. Otherwise the splash screen is set as the next
 * state and runGame() gives the exit code.
 */
#include <iostream>

#include "command_line.h"
#include "game.h"
#include "install_layout.h"
#include "screen_state.h"

int main(int argc, char** argv)
{
    const CommandLine commandLine = parseCommandLine(argc, argv);
    switch (commandLine.action) {
    case CommandLine::ShowHelp:
        std::cout << vornUsage;
        return 0;
    case CommandLine::ShowVersion:
        std::cout << "vorn " << vornVersion << std::endl;
        return 0;
    case CommandLine::Refuse:
        std::cerr << "vorn: " << commandLine.error << "\n" << vornUsage;
        return 2;
    case CommandLine::Play:
        break;
    }

    Game game(argc, argv, commandLine.options);
    // initialize() is tried only after the data directory has passed its check; a failure of
    // either still goes through shutdown().
    if (!game.checkDataDir() || !game.initialize()) {
        std::cerr << "vorn: " << game.startupError() << logHint(game) << std::endl;
        game.shutdown();
        return 1;
    }
    game.setNextState(game.splashState());
    return runGame(game);
}
