#pragma once
// How the simulator plays the boss: the commands the battle screen's menus offer on a boss
// turn, and two ways of choosing among them.
#include <string>
#include <vector>

#include "battle_types.h"

class Battle;

struct BossCommand {
    unsigned curse = 0;
    unsigned argument = NoTarget;
    bool operator==(const BossCommand& o) const { return curse == o.curse && argument == o.argument; }
};

// What the menus allow right now: punch and the targeted curses on every hero the punch test
// allows, switch to each other element, storm and mud once unlocked; with summons, also the
// three summoning curses while there is room for a minion.
std::vector<BossCommand> menuCommands(const Battle& battle, bool withSummons);

class BossPolicy {
public:
    virtual ~BossPolicy() = default;
    // Picks one of menuCommands(); false when there is nothing to choose (the turn passes).
    virtual bool choose(const Battle& battle, BossCommand& command) = 0;
};

// A uniformly chosen allowed command: one rand() call per boss turn.
class RandomPolicy : public BossPolicy {
public:
    explicit RandomPolicy(bool withSummons) : _withSummons(withSummons) {}
    bool choose(const Battle& battle, BossCommand& command) override;

private:
    bool _withSummons;
};

// A player who reads the situation; no random draws. In order of preference:
// finish a hero a hit can kill (healer first), vorpal the healer, then the strongest hero;
// silence the healer, then the wizard; storm while three or more heroes stand; cripple the
// fighter or ninja; mud while two or more heroes are not slowed; strike, else punch, the
// weakest hero (healer first when tied). It never switches element: an elemental boss takes
// half as much again from every plain weapon, which outweighs its own stronger hits.
class GreedyPolicy : public BossPolicy {
public:
    explicit GreedyPolicy(bool withSummons) : _withSummons(withSummons) {}
    bool choose(const Battle& battle, BossCommand& command) override;

private:
    bool _withSummons;
};
