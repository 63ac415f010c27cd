#pragma once
// Keys or buttons for the title, pressed through the screen's own loop: each goes down, is held
// for three of the screen's waits and goes up, one after another, as a player presses them.
#include <SDL.h>

#include <functional>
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

// Runs the picture screen until it ends or the presses run out (then it is told to quit); true
// when it ended on its own. press(i, down) puts the i-th of `count` inputs down or up.
inline bool pressOnTitle(Game& game, size_t count, const std::function<void(size_t, bool)>& press)
{
    ScreenState* screen = game.splashState();
    size_t waits = 0;
    bool ranOut = false;
    screen->setEventWait([&] {
        const size_t i = waits / 4, phase = waits % 4;
        ++waits;
        if (i == count) {
            ranOut = true;
            screen->quit();
            return;
        }
        if (phase == 0 || phase == 3) press(i, phase == 0);
        game.sys()->dispatchPendingEvents();
    });
    screen->run();
    screen->setEventWait({});
    return !ranOut;
}

inline bool pressOnTitle(Game& game, const std::vector<SDL_Scancode>& keys)
{
    Uint8* held = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    const bool ended = pressOnTitle(game, keys.size(), [&](size_t i, bool down) {
        held[keys[i]] = down;
        pushKeyEvent(down ? SDL_KEYDOWN : SDL_KEYUP, keys[i]);
    });
    for (SDL_Scancode key : keys) held[key] = 0;
    return ended;
}

} // namespace vorn_test
