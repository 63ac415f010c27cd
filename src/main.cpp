#include <iostream>

#include "game.h"
#include "screen_state.h"

int main(int argc, char** argv)
{
    Game game(argc, argv);
    if (!game.initialize()) {
        std::cerr << "vorn: " << game.startupError() << " (see log.txt)" << std::endl;
        game.shutdown();
        return 1;
    }
    game.setNextState(game.splashState());
    return runGame(game);
}
