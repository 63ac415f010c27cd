#pragma once
// One screen of the game. Its run() holds the screen's whole frame loop.

class GameState {
public:
    virtual void initialize() = 0;
    virtual void shutdown() = 0;
    virtual void run() = 0;
    // Makes run() return at the end of its current iteration.
    virtual void quit() = 0;

protected:
    // Game holds and destroys each state through its concrete type.
    ~GameState() = default;
};
