// The difficulties: what each does to the rules' numbers, and what that does to whole games.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "battle/shipped_rules.h"
#include "difficulty.h"
#include "simulation.h"

namespace {

// Every number of the rules in one list, so one comparison shows that nothing else moved.
std::vector<double> numbers(const Rules& r)
{
    std::vector<double> out;
    // Generic, because the tables differ in length. A double holds any 32-bit unsigned exactly, so
    // the conversion cannot hide a difference. A number added to Rules is compared only once it is
    // listed here.
    auto add = [&](const auto& values) { out.insert(out.end(), values.begin(), values.end()); };
    add(r.hitDice), add(r.manaPool), add(r.jobInit), add(r.bossHp), add(r.minionHp);
    add(r.spellPower), add(r.spellUtility), add(r.spellCooldown), add(r.spellManaCost), add(r.spellPowerUp);
    add(r.cursePower), add(r.curseUtility), add(r.curseCooldown);
    for (double v :
         {double(r.bossInit), r.elementBonus, r.sameElementFactor, double(r.maxMinions), double(r.heroCount)})
        out.push_back(v);
    return out;
}

// The share of battles won among those that were reached, not among all games: 400 wins in 800
// battles give 0.5 even if 2000 games were played. A level nobody reached gives 0 / 0, which is
// NaN and fails each comparison made with it.
double winRate(const SimulationResult& result, unsigned level)
{
    const LevelStats& s = result.levels.at(level);
    return double(s.bossWins) / s.reached;
}

} // namespace

// The rows show the factors. Gentle takes 0.75 of hit dice and growth and 1.25 of boss HP and
// curse power; hard takes 1.25 of the first two and 0.8 of the others. Hit die 30 thus becomes
// 22.5, rounded to 23, on gentle and 37.5, rounded to 38, on hard.
TEST(Difficulty, ScalesTheGrowthAndTheBossesNumbersAndNothingElse)
{
    const Rules shipped = shippedRules();
    Rules huge = shipped;
    // The largest value tests both directions: times 0.75 it fits and gives 3221225471, times 1.25
    // it does not fit and stays at UINT32_MAX. The small dice test rounding: 1 * 0.75 is 0.75 and
    // goes back to 1, not down to 0.
    huge.hitDice = {UINT32_MAX, UINT32_MAX, 1, 2};
    huge.cursePower[Curse::Punch] = UINT32_MAX;
    using Set = std::array<unsigned, 4>;
    const struct {
        const char* difficulty;
        const Rules& loaded;
        Set hitDice;
        Set powerUp; // smite, swipe, heal, nurse
        std::array<unsigned, 3> bossHp;
        std::array<unsigned, 3> cursePower; // punch, strike, drain
    } cases[] = {
        // Shipped: hit dice 30 15 10 20, growth 3 2 3 2, boss 5000 4000 2000, curses 40 80 150.
        {"normal", shipped, {30, 15, 10, 20}, {3, 2, 3, 2}, {5000, 4000, 2000}, {40, 80, 150}},
        // Rounded to the nearest, halves up: 7.5 is 8, 2.25 is 2, 187.5 is 188.
        {"gentle", shipped, {23, 11, 8, 15}, {2, 2, 2, 2}, {6250, 5000, 2500}, {50, 100, 188}},
        {"hard", shipped, {38, 19, 13, 25}, {4, 3, 4, 3}, {4000, 3200, 1600}, {32, 64, 120}},
        // Wide arithmetic: no wrap, and a result too large for the rules stops at the largest.
        {"normal", huge, {UINT32_MAX, UINT32_MAX, 1, 2}, {3, 2, 3, 2}, {5000, 4000, 2000}, {UINT32_MAX, 80, 150}},
        {"gentle", huge, {3221225471u, 3221225471u, 1, 2}, {2, 2, 2, 2}, {6250, 5000, 2500}, {UINT32_MAX, 100, 188}},
        {"hard", huge, {UINT32_MAX, UINT32_MAX, 1, 3}, {4, 3, 4, 3}, {4000, 3200, 1600}, {3435973836u, 64, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.difficulty) + (&c.loaded == &huge ? " on huge numbers" : ""));
        const Difficulty* difficulty = findDifficulty(c.difficulty);
        ASSERT_NE(difficulty, nullptr);
        // A copy, because the rows share the two loaded sets and apply() changes its argument in
        // place.
        Rules rules = c.loaded;
        difficulty->apply(rules);

        EXPECT_EQ(rules.hitDice, c.hitDice);
        EXPECT_EQ((Set{rules.spellPowerUp[Spell::Smite], rules.spellPowerUp[Spell::Swipe],
                       rules.spellPowerUp[Spell::Heal], rules.spellPowerUp[Spell::Nurse]}),
                  c.powerUp);
        EXPECT_EQ(rules.bossHp, c.bossHp);
        EXPECT_EQ((std::array<unsigned, 3>{rules.cursePower[Curse::Punch], rules.cursePower[Curse::Strike],
                                           rules.cursePower[Curse::Drain]}),
                  c.cursePower);
        // Whatever the four scaled tables hold, every other number is the loaded one.
        Rules expected = c.loaded;
        expected.hitDice = rules.hitDice;
        expected.spellPowerUp = rules.spellPowerUp;
        expected.bossHp = rules.bossHp;
        expected.cursePower = rules.cursePower;
        EXPECT_EQ(numbers(rules), numbers(expected));
    }
}

// A name must match exactly, with no folding of case, trimming of blanks or matching of prefixes.
// Addresses are compared because lookups hand out the table's own entries, not copies.
TEST(Difficulty, NamesAsSettingsAndTheCommandLineWriteThem)
{
    ASSERT_EQ(difficulties().size(), 3u);
    EXPECT_STREQ(difficulties()[0].name, "gentle");
    EXPECT_STREQ(difficulties()[1].name, "normal");
    EXPECT_STREQ(difficulties()[2].name, "hard");
    EXPECT_EQ(&normalDifficulty(), &difficulties()[1]);
    for (const Difficulty& d : difficulties()) EXPECT_EQ(findDifficulty(d.name), &d);
    for (const char* unknown : {"", "Hard", "NORMAL", "easy", "normal ", "gentl"})
        EXPECT_EQ(findDifficulty(unknown), nullptr) << '"' << unknown << '"';
}

TEST(Difficulty, GentleKeepsANewPlayerInTheGameAndHardHalvesASensiblePlayersWins)
{
    const Rules shipped = shippedRules();
    // Seed, number of games and jobs are the same for each run, so two results differ only by
    // difficulty and by the way the player chooses.
    auto play = [&](const char* difficulty, bool greedy) {
        Rules rules = shipped;
        findDifficulty(difficulty)->apply(rules);
        SimulationOptions options;
        options.games = 2000;
        options.greedy = greedy;
        options.seed = 5;
        options.jobs = 4;
        return simulate(rules, options);
    };
    // A player choosing at random.
    const SimulationResult gentle = play("gentle", false), normalRandom = play("normal", false);
    EXPECT_GE(winRate(gentle, 20), 0.7);
    EXPECT_GE(winRate(gentle, 40), 0.3);
    EXPECT_LT(winRate(normalRandom, 20), 0.6) << "the random player has it harder on normal";

    // A sensible one.
    const SimulationResult hard = play("hard", true), normal = play("normal", true);
    // Level 20 is left out of the halving: hard must still win at least 0.9 there, and half of a
    // normal rate can be 0.5 at most.
    for (unsigned level : {40u, 60u, 80u}) {
        SCOPED_TRACE(level);
        EXPECT_LE(winRate(hard, level), winRate(normal, level) / 2);
        // Needed beside the check above, which a rate of 0 would pass as well.
        EXPECT_GT(winRate(hard, level), 0.0) << "hard, not hopeless";
    }
    EXPECT_GE(winRate(hard, 20), 0.9) << "the first hard party is still beaten";
}
