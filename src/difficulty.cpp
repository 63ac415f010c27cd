#include "difficulty.h"

#include <algorithm>
#include <cstdint>

#include "rules.h"

namespace {

// Tuned with vorn-sim on the shipped rules (the README's balance table has the results): a
// gentle party grows a quarter slower against a boss with a quarter more HP and curse power, a
// hard one a quarter faster against a boss with a fifth less. Mana is left alone: scaling it
// changed nothing vorn-sim measures.
const std::array<Difficulty, 3> table{{
    // name, hit dice, spell growth, boss HP, curse power
    {"gentle", 75, 75, 125, 125},
    {"normal", 100, 100, 100, 100},
    {"hard", 125, 125, 80, 80},
}};

unsigned scaled(unsigned value, unsigned percent)
{
    // Wide, so a large loaded number cannot wrap; capped where the rules' numbers end.
    const uint64_t v = (uint64_t(value) * percent + 50) / 100;
    return unsigned(std::min<uint64_t>(v, UINT32_MAX));
}

template <size_t N> void scale(std::array<unsigned, N>& values, unsigned percent)
{
    for (unsigned& v : values) v = scaled(v, percent);
}

} // namespace

void Difficulty::apply(Rules& rules) const
{
    scale(rules.hitDice, heroHitDice);
    scale(rules.spellPowerUp, heroSpellGrowth);
    scale(rules.bossHp, bossHp);
    scale(rules.cursePower, cursePower);
}

const std::array<Difficulty, 3>& difficulties() { return table; }

const Difficulty& normalDifficulty() { return table[1]; }

const Difficulty* findDifficulty(std::string_view name)
{
    const auto found = std::find_if(table.begin(), table.end(), [&](const Difficulty& d) { return name == d.name; });
    return found == table.end() ? nullptr : &*found;
}
