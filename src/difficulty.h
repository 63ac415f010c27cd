#pragma once
// How hard the heroes come: named sets of factors applied to the rules once they are loaded,
// by the game and by vorn-sim alike. Normal is the identity, so the rules file alone decides
// today's game; the others scale the party's growth and the boss's numbers.
#include <array>
#include <string_view>

class Rules;

struct Difficulty {
    const char* name;
    // Percent of the loaded number, rounded to the nearest whole one (halves up).
    unsigned heroHitDice;     // hero HP per level
    unsigned heroSpellGrowth; // hero spells' strength per level (powerup)
    unsigned bossHp;          // boss's starting HP and both phase thresholds, so the forms keep their share
    unsigned cursePower;      // damage of the curses and mana the drain removes

    // Scales the numbers of rules that have just been loaded; call once per load.
    void apply(Rules& rules) const;
};

// Gentle, Normal, Hard: the order a menu lists them in.
const std::array<Difficulty, 3>& difficulties();
const Difficulty& normalDifficulty();
// The difficulty of that name (lower case, as settings.json and vorn-sim write it), or null.
const Difficulty* findDifficulty(std::string_view name);
