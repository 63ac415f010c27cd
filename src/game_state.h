#pragma once
// One screen of the game. Its run() holds the screen's whole frame loop.
#include <SDL_events.h>

class GameState {
public:
    virtual void initialize() = 0;
    virtual void shutdown() = 0;
    virtual void run() = 0;
    // Makes run() return at the end of its current iteration.
    virtual void quit() = 0;
    // A key-down event, before the keys every screen shares; true for one the screen took
    // (a page open on it that waits for a key to bind takes them all).
    virtual bool handleKey(const SDL_KeyboardEvent&) { return false; }

protected:
    // Game holds and destroys each state through its concrete type.
    ~GameState() = default;
};
