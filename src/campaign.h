#pragma once
// The run of battles between the first party and the boss's fall: levels 20, 40, 60...,
// three new strategy flags for the heroes before each battle, and another battle only while
// the boss lives. Shared by the battle screen and the simulator.
#include "knowledge.h"

class Battle;

class Campaign {
public:
    static constexpr unsigned LevelStep = 20;

    explicit Campaign(Knowledge* knowledge);

    // Back to the first battle; the heroes keep what they have learnt.
    void restart()
    {
        _level = 0;
        _resuming = false;
    }
    // Takes up a run left in the battle of that level (a multiple of LevelStep, at least
    // LevelStep): the next beginBattle() begins it again without new flags, as the heroes
    // learnt them before it.
    void resumeAt(unsigned level);
    // Before each battle: the heroes learn three flags (battleRand() % 13 each, a flag may come up
    // twice), then the level rises by 20. Returns the new battle's base level.
    unsigned beginBattle();
    // Level of the battle begun last; 0 before the first.
    unsigned level() const { return _level; }
    // The battles before the one begun last, each won by the boss.
    unsigned battlesWon() const { return _level == 0 ? 0 : _level / LevelStep - 1; }
    // True until the first beginBattle() after construction or restart(), and while a run
    // taken up at the first level has not begun it.
    bool atFirstBattle() const { return _level == 0; }
    // Whether another battle follows the one that just ended.
    static bool continuesAfter(const Battle& battle);

private:
    Knowledge* _knowledge;
    unsigned _level = 0;
    bool _resuming = false;
};
