#pragma once
// How the simulator plays the boss: the commands the battle screen's menus offer on a boss
// turn, and two ways of choosing among them.
#include <array>
#include <cstdint>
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

// The same commands as a set, read off the battle once: asking about any command is then a
// bit test, and listing them allocates nothing once `out` has grown.
class BossMenu {
public:
    BossMenu(const Battle& battle, bool withSummons);

    bool allows(unsigned curse, unsigned argument) const
    {
        return curse < Curse::Count && (_arguments[curse] & _bit(argument)) != 0;
    }
    bool empty() const;
    // The first command in menu order; only when not empty().
    BossCommand first() const;
    // Every command in menu order into `out`, emptied first.
    void list(std::vector<BossCommand>& out) const;

private:
    // Bit a: argument a (a hero or an element); the top bit: NoTarget.
    static uint32_t _bit(unsigned argument)
    {
        return argument == NoTarget ? 1u << 31 : argument < 31 ? 1u << argument : 0u;
    }

    std::array<uint32_t, Curse::Count> _arguments{};
};

class BossPolicy {
public:
    virtual ~BossPolicy() = default;
    // Picks one of menuCommands(); false when there is nothing to choose (the turn passes).
    virtual bool choose(const Battle& battle, BossCommand& command) = 0;
};

// A uniformly chosen allowed command: one draw per boss turn.
class RandomPolicy : public BossPolicy {
public:
    explicit RandomPolicy(bool withSummons) : _withSummons(withSummons) {}
    bool choose(const Battle& battle, BossCommand& command) override;

private:
    bool _withSummons;
    std::vector<BossCommand> _menu; // kept between turns for its storage
};

// The summon worth a turn now, NoTarget for none: a tomberry or sprites the heroes fear, only
// while they act smart, their wizard can still cast, fewer than two feared minions stand and a
// second can join the first at once, and only when what the pair would take off the wizard's
// bolts (less what it adds to a thinking ninja's swipes), as a share of the boss's HP, beats
// the strikes it costs as a share of the party's. Never the mageling, which no hero fears.
// `menu` is the battle's menu with summons.
unsigned summonThatPays(const Battle& battle, const BossMenu& menu);

// A player who reads the situation; no random draws. In order of preference:
// finish a hero a hit can kill (healer first), vorpal the healer, then the strongest hero;
// silence the healer, then the wizard; storm while three or more heroes stand; cripple the
// fighter or ninja; mud while two or more heroes are not slowed; with summons, the minion
// summonThatPays() names (the second of a pair already before the storm); strike, else punch,
// the weakest hero (healer first when tied). It never switches element: an elemental boss
// takes half as much again from every plain weapon, which outweighs its own stronger hits.
class GreedyPolicy : public BossPolicy {
public:
    explicit GreedyPolicy(bool withSummons) : _withSummons(withSummons) {}
    bool choose(const Battle& battle, BossCommand& command) override;

private:
    bool _withSummons;
};
