#pragma once
// Keys for the title, pressed through the screen's own loop: each goes down, is held for three
// of the screen's waits and goes up, one after another, as a player presses them.
#include <SDL.h>

#include <vector>

#include "game.h"
#include "screen_state.h"
#include "zeph/sys_sdl2/sys_module.h"

namespace vorn_test {

inline void pushKeyEvent(uint32_t type, SDL_Scancode code)
{
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
}

// Runs the picture screen until it ends or the keys run out (then it is told to quit); true
// when it ended on its own.
inline bool pressOnTitle(Game& game, const std::vector<SDL_Scancode>& keys)
{
    ScreenState* screen = game.splashState();
    Uint8* held = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    size_t waits = 0;
    bool ranOut = false;
    screen->setEventWait([&] {
        const size_t key = waits / 4, phase = waits % 4;
        ++waits;
        if (key == keys.size()) {
            ranOut = true;
            screen->quit();
            return;
        }
        if (phase == 0) {
            held[keys[key]] = 1;
            pushKeyEvent(SDL_KEYDOWN, keys[key]);
        } else if (phase == 3) {
            held[keys[key]] = 0;
            pushKeyEvent(SDL_KEYUP, keys[key]);
        }
        game.sys()->dispatchPendingEvents();
    });
    screen->run();
    for (SDL_Scancode key : keys) held[key] = 0;
    screen->setEventWait({});
    return !ranOut;
}

} // namespace vorn_test
