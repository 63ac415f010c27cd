#pragma once
// The heroes' strategy flags: kept across battles, they only ever gain flags.
#include <array>

namespace Strategy {
// What each flag teaches the heroes. The spare ones teach nothing but still count as known,
// which makes every hero think more often.
enum Id : unsigned {
    ActSmart = 0,          // a hero that ponders may follow its job's plan
    AvoidBossElement = 1,  // elements are redrawn while they match the boss's
    CounterElement = 2,    // elements counter the boss's (overrides AvoidBossElement)
    Revive = 3,            // the healer revives the last dead hero
    Heal = 4,              // the healer heals the party or the weakling
    Spare5 = 5,
    Shield = 6,            // the healer shields the weakling in a random element
    FearSprites = 7,       // sprites count as strategic targets
    FearTomberries = 8,    // tomberries count as strategic targets
    Spare9 = 9,
    WeighWeakling = 10,    // the weakling choice scales HP by 0.8
    TargetWeakest = 11,    // the weakling is the living hero with the lowest HP, not a random one
    Spare12 = 12,
    Count = 13
};
}

struct Knowledge {
    static constexpr unsigned Count = Strategy::Count;
    std::array<unsigned, Count> flags{};

    bool has(unsigned flag) const { return flag < Count && flags[flag] != 0; }
    unsigned known() const
    {
        unsigned n = 0;
        for (unsigned f : flags) n += f != 0;
        return n;
    }
};
