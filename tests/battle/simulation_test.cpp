/*
 * Checks battles played to their end and the parts that drive them: the generator used in place of
 * rand(), the boss's menus, the greedy policy and the simulator that plays many games. The
 * recurring loop calls tick() until it is the boss's turn, choose() to get a command and
 * bossCommand() to play it, until checkEnd() stops it. Draws go through battleRand(), which uses
 * the thread's BattleRandom while a Scope is active and rand() otherwise, so a battle needs
 * srand() or a Scope before it starts. Equal seeds then give equal battles, and the comparisons
 * rest on that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "battle/battle_fixture.h"
#include "battle/shipped_rules.h"
#include "battle_random.h"
#include "boss_policy.h"
#include "simulation.h"

using A = BattleTestAccess;

TEST(BattleRandom, DrawsWhatRandDrawsAfterSrandWithTheSameSeed)
{
    // 2147483647 is the largest seed that fits a signed 32-bit int and the three after it do not,
    // so the seed's conversion is tested on both sides of that border.
    for (unsigned seed : {0u, 1u, 2u, 12345u, 2147483647u, 2147483648u, 3000000000u, 4294967295u}) {
        BattleRandom random(seed);
        std::srand(seed);
        // ASSERT, because after one wrong draw the rest of the sequence would most likely fail as
        // well.
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(random(), std::rand()) << "seed " << seed << ", draw " << i;
    }
}

TEST(BattleRandom, AScopeGivesTheThreadItsGeneratorAndRestoresThePreviousOne)
{
    std::srand(7);
    const int fromRand = std::rand();
    std::srand(7);
    EXPECT_EQ(battleRand(), fromRand);  // no generator: rand() itself

    // The copies start from the same seeds and are drawn in step with the originals, so they
    // supply the value expected inside each scope.
    BattleRandom outer(40), inner(41), outerCopy(40), innerCopy(41);
    std::srand(7);
    std::rand();
    const int secondFromRand = std::rand();
    // Puts rand() back to just after its first draw. The draws inside the scopes must leave it
    // there, so that the other thread's draw is the second one.
    std::srand(7);
    std::rand();
    {
        const BattleRandom::Scope a(&outer);
        EXPECT_EQ(battleRand(), outerCopy());
        {
            const BattleRandom::Scope b(&inner);
            EXPECT_EQ(battleRand(), innerCopy());
            // Another thread has no generator of its own.
            int otherThread = 0;
            // The generator belongs to the thread that opened the scope, so the new thread falls
            // back to rand(), whose state the threads share. join() ends the thread before its
            // result is read.
            std::thread([&] { otherThread = battleRand(); }).join();
            EXPECT_EQ(otherThread, secondFromRand);
        }
        // The outer generator goes on with its second draw: leaving the inner scope puts it back
        // without resetting it.
        EXPECT_EQ(battleRand(), outerCopy());
    }
    std::srand(7);
    std::rand();
    std::rand();
    const int third = std::rand();
    std::srand(7);
    std::rand();
    std::rand();
    EXPECT_EQ(battleRand(), third);
}

namespace {

// Owners that only count messages are sent empty texts, so the battle need not compose them.
struct CountingOwner : RecordingEvents {
    bool wantsMessageText() const override { return false; }
};

// Plays a whole battle with the greedy boss; returns the owner's record.
template <class Owner> Owner playBattle(unsigned seed, unsigned level)
{
    Owner owner;
    const zeph::Logger quiet("game", nullptr, zeph::Fatal);
    Rules rules(quiet);
    Knowledge knowledge;
    knowledge.flags.fill(1);
    // No Scope is open here, so the battle draws from rand(), and seeding it makes two plays
    // comparable.
    std::srand(seed);
    Battle battle(quiet, &owner, &rules, &knowledge, level);
    GreedyPolicy policy(true);
    // The step limit keeps a battle that nobody wins from hanging the test; checkEnd() is asked
    // first so that no tick follows the end.
    for (int steps = 0; !battle.checkEnd() && steps < 100000; ++steps) {
        BossCommand command;
        // tick() tells whether it is the boss's turn; only then is a command asked for and played.
        if (battle.tick() && policy.choose(battle, command)) battle.bossCommand(command.curse, command.argument);
    }
    // Adds the boss's final HP to the record, so that comparing the events also compares how the
    // battle ended.
    owner.events.push_back("boss hp " + std::to_string(battle.bossHp()));
    return owner;
}

} // namespace

TEST(Battle, AnOwnerThatOnlyCountsMessagesSeesTheSameBattleWithEmptyTexts)
{
    for (unsigned seed : {1u, 5u, 9u})
        for (unsigned level : {20u, 60u, 200u}) {
            const RecordingEvents reading = playBattle<RecordingEvents>(seed, level);
            const CountingOwner counting = playBattle<CountingOwner>(seed, level);
            ASSERT_EQ(reading.events.size(), counting.events.size()) << seed << " " << level;
            ASSERT_EQ(reading.messages.size(), counting.messages.size());
            // Keeps the comparison from passing on battles in which hardly anything was said.
            EXPECT_GT(reading.messages.size(), 10u);
            for (size_t i = 0; i < reading.events.size(); ++i) {
                // A message is recorded as "say " and its text, so with an empty text only the
                // prefix is left; the other events must match to the letter.
                const bool message = reading.events[i].rfind("say ", 0) == 0;
                EXPECT_EQ(counting.events[i], message ? "say " : reading.events[i]) << seed << " " << level;
            }
            EXPECT_TRUE(std::none_of(reading.messages.begin(), reading.messages.end(),
                                     [](const std::string& m) { return m.empty(); }));
        }
}

TEST(BossMenu, CommandsTheMenusAllowInMenuOrder)
{
    struct Case {
        const char* what;
        unsigned phase;
        std::vector<unsigned> deadHeroes, cooling; // curses on cooldown
        unsigned element, minions;
        bool summons;
        // A command is a curse and an argument: a living hero for the curses aimed at one, an
        // element for switch (1), where the boss's current one is missing, and NoTarget for the
        // rest. While punch (0) is on cooldown, the entries aimed at a hero are gone, not just the
        // punch itself.
        std::vector<BossCommand> expected;
    } cases[] = {
        {"first form", 0, {}, {}, 0, 0, false,
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {6, 0}, {6, 1}, {6, 2}, {6, 3},
          {7, 0}, {7, 1}, {7, 2}, {7, 3}}},
        {"first form with summons, a dead hero", 0, {1}, {}, 0, 0, true,
         {{0, 0}, {0, 2}, {0, 3}, {3, 0}, {3, 2}, {3, 3}, {6, 0}, {6, 2}, {6, 3}, {7, 0}, {7, 2}, {7, 3},
          {11, NoTarget}}},
        {"second form in fire, strike cooling", 1, {0, 2}, {3}, 1, 0, true,
         {{0, 1}, {0, 3}, {1, 0}, {1, 2}, {1, 3}, {1, 4}, {4, NoTarget}, {6, 1}, {6, 3}, {7, 1}, {7, 3},
          {8, NoTarget}, {10, NoTarget}, {11, NoTarget}, {12, NoTarget}}},
        {"last form, punch cooling: no targets", 2, {}, {0}, 0, 5, true,
         {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {4, NoTarget}, {8, NoTarget}}},
        {"last form, all heroes dead and no switch", 2, {0, 1, 2, 3}, {1, 4, 8}, 0, 0, false, {}},
    };
    for (const Case& c : cases) {
        BattleFixture f;
        f.start();
        A::phase(*f.battle) = c.phase;
        A::bossElement(*f.battle) = c.element;
        for (unsigned h : c.deadHeroes) f.hero(h).hp = 0;
        for (unsigned curse : c.cooling) A::curseCooldown(*f.battle)[curse] = 1;
        A::minions(*f.battle).resize(c.minions);
        const std::vector<BossCommand> listed = menuCommands(*f.battle, c.summons);
        EXPECT_EQ(listed, c.expected) << c.what;
        const BossMenu menu(*f.battle, c.summons);
        EXPECT_EQ(menu.empty(), c.expected.empty()) << c.what;
        if (!c.expected.empty()) {
            EXPECT_EQ(menu.first(), c.expected.front()) << c.what;
        }
        // Every other command is refused.
        for (unsigned curse = 0; curse <= Curse::Count; ++curse)
            for (unsigned argument : {0u, 1u, 2u, 3u, 4u, 5u, NoTarget}) {
                // The loops go past the valid values on purpose: curse Curse::Count does not
                // exist, 4 is an element but no hero, and 5 is neither.
                const bool listedHere =
                    std::find(c.expected.begin(), c.expected.end(), BossCommand{curse, argument}) != c.expected.end();
                EXPECT_EQ(menu.allows(curse, argument), listedHere) << c.what << ": " << curse << " " << argument;
            }
    }
}

TEST(Simulation, ResultsAreTheSameForAnyNumberOfJobs)
{
    const Rules rules = shippedRules();
    struct {
        bool greedy, summons;
        unsigned seed;
    } runs[] = {{true, false, 1}, {true, true, 2}, {false, false, 3}, {false, true, 4}};
    for (const auto& run : runs) {
        SimulationOptions options;
        options.games = 200;
        options.greedy = run.greedy;
        options.summons = run.summons;
        options.seed = run.seed;
        const SimulationResult one = simulate(rules, options);
        EXPECT_EQ(one.games, 200u);
        // More battles than games means that some games went on past their first battle, so more
        // than single fights are compared.
        EXPECT_GT(one.battles, 200u);
        // 200 games do not divide evenly among 3 jobs, and 500 jobs are more than there are games.
        for (unsigned jobs : {3u, 8u, 500u}) {
            options.jobs = jobs;
            const SimulationResult many = simulate(rules, options);
            SCOPED_TRACE("seed " + std::to_string(run.seed) + ", " + std::to_string(jobs) + " jobs");
            EXPECT_EQ(many.games, one.games);
            EXPECT_EQ(many.battles, one.battles);
            EXPECT_EQ(many.unfinished, one.unfinished);
            EXPECT_EQ(many.longestGame, one.longestGame);
            // Equal sizes, together with a successful at() for each level of the first result,
            // mean that both hold the same levels; at() would throw for a missing one.
            ASSERT_EQ(many.levels.size(), one.levels.size());
            for (const auto& [level, s] : one.levels) {
                const LevelStats& m = many.levels.at(level);
                EXPECT_EQ(m.reached, s.reached) << level;
                EXPECT_EQ(m.bossWins, s.bossWins) << level;
                EXPECT_EQ(m.bossTurns, s.bossTurns) << level;
                EXPECT_EQ(m.messages, s.messages) << level;
                EXPECT_EQ(m.bossHpLeft, s.bossHpLeft) << level;
            }
        }
    }
}

TEST(GreedyPolicy, SummonsAPairTheHeroesFearWhenTheWizardsLossOutweighsTheStrikes)
{
    const unsigned T = Curse::Tomberry, S = Curse::Sprites, M = Curse::Mageling;
    const std::vector<unsigned> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<unsigned> allButTomberries = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12};
    // With the numbers below a pair of tomberries outlasts three area bolts, each 225 HP off the
    // boss's 5000 less than a bolt; a pair with sprites breaks at the first. A strike takes 80
    // of the party's 4675 HP, a summon stands in for one.
    struct Case {
        const char* what;
        // Without flag 0 the heroes do not act smart, and without flag 8 they do not fear
        // tomberries.
        std::vector<unsigned> flags;     // what the heroes have learnt
        std::vector<unsigned> standing;  // minion kinds already summoned, at full HP
        std::vector<unsigned> cooling;   // summons on cooldown
        bool ninjaThinks, muteWizard, summons;
        unsigned strikePower;
        unsigned expected;  // the summon chosen, NoTarget for the plain plan
    } cases[] = {
        {"a tomberry standing: a second", {0, 1, 8}, {2}, {}, false, false, true, 80, T},
        {"without summons: the plain plan", {0, 1, 8}, {2}, {}, false, false, false, 80, NoTarget},
        {"strikes worth more than the pair", {0, 1, 8}, {2}, {}, false, false, true, 500, NoTarget},
        {"a thinking ninja would swipe instead of attacking", {0, 1, 8}, {2}, {}, true, false, true, 80, NoTarget},
        {"the wizard is silenced", {0, 1, 8}, {2}, {}, false, true, true, 80, NoTarget},
        {"the heroes do not act smart", {1, 7, 8}, {2}, {}, false, false, true, 80, NoTarget},
        {"tomberry cooling: sprites would break the pair at once", {0, 7, 8}, {2}, {T}, false, false, true, 80,
         NoTarget},
        {"sprites standing, to heroes who think often: more sprites", allButTomberries, {0}, {}, false, false, true, 80,
         S},
        {"none standing: a tomberry and then sprites, worth two strikes only to heroes who always think", all, {},
         {}, false, false, true, 80, T},
        {"none standing, heroes who seldom think", {0, 7, 8}, {}, {}, false, false, true, 80, NoTarget},
        {"only one kind feared, none standing: no partner would follow", all, {}, {S}, false, false, true, 80,
         NoTarget},
        {"two feared standing: enough", all, {2, 2}, {}, false, false, true, 80, NoTarget},
        {"an unfeared mageling counts for nothing", allButTomberries, {1}, {}, false, false, true, 80, NoTarget},
        {"nothing feared: never the mageling", {0, 1, 2}, {}, {}, false, false, true, 80, NoTarget},
    };
    for (const Case& c : cases) {
        BattleFixture f;
        for (unsigned flag : c.flags) f.knowledge.flags[flag] = 1;
        // Bolts far stronger than area bolts, swipes far stronger than attacks.
        f.rules.spellPower[Spell::Nuke + Element::Fire] = 200;
        // Fire hits the unholy boss at 1.5, so a bolt does 300 and an area bolt 75, which gives
        // the 225 named above. These spells have no power-up by default, so level 60 adds nothing.
        f.rules.spellPower[Spell::Aoe + Element::Fire] = 50;
        // A plain attack at level 60 has only 10 + 60 = 70.
        f.rules.spellPower[Spell::Swipe] = 300;
        f.rules.cursePower[Curse::Strike] = c.strikePower;
        f.start(60);
        f.healAll();
        // In the first form the menu offers only the mageling as a summon; the feared kinds need
        // the second.
        A::phase(*f.battle) = 1;
        // Every stronger curse rests, so only a summon or a strike on the weakest is left.
        for (unsigned curse : {Curse::Drain, Curse::Storm, Curse::Cripple, Curse::Mud})
            A::curseCooldown(*f.battle)[curse] = 1;
        for (unsigned curse : c.cooling) A::curseCooldown(*f.battle)[curse] = 1;
        for (unsigned kind : c.standing) A::minions(*f.battle).push_back(Minion{kind, f.rules.minionHp[kind], 0});
        // Crippled, the ninja is held to plain attacks, so the minions bear only on the wizard's
        // plan unless ninjaThinks is set.
        f.hero(Job::Ninja).crippled = !c.ninjaThinks;
        f.hero(Job::Wizard).mute = c.muteWizard;
        BossCommand command;
        ASSERT_TRUE(GreedyPolicy(c.summons).choose(*f.battle, command)) << c.what;
        const BossCommand plain{Curse::Strike, Job::Wizard};  // the wizard has the fewest HP
        const BossCommand expected = c.expected == NoTarget ? plain : BossCommand{c.expected, NoTarget};
        EXPECT_EQ(command, expected) << c.what;
        EXPECT_NE(command.curse, M) << c.what;
    }
}

TEST(GreedyPolicy, WithSummonsPlaysThePlainPlanExceptForItsSummons)
{
    // Heroes who know everything, and a drain that never silences, so the wizard stays one whose
    // plans minions change: each boss turn, the summoning policy either summons a feared kind or
    // does what the plain one does.
    Rules rules = shippedRules();
    rules.curseUtility[Curse::Drain] = 0;
    unsigned summoned = 0;
    size_t mostFeared = 0;
    for (unsigned seed = 1; seed <= 200; ++seed)
        for (unsigned level : {20u, 60u, 100u, 140u}) {
            RecordingEvents owner;
            const zeph::Logger quiet("game", nullptr, zeph::Fatal);
            Knowledge knowledge;
            knowledge.flags.fill(1);
            BattleRandom random(seed);
            const BattleRandom::Scope scope(&random);
            Battle battle(quiet, &owner, &rules, &knowledge, level);
            GreedyPolicy summoning(true), plain(false);
            for (int steps = 0; !battle.checkEnd() && steps < 100000; ++steps) {
                if (!battle.tick()) continue;
                BossCommand withSummons, without;
                // Both policies judge the same position, but only the summoning one's command is
                // played, so the plain one is asked anew on each boss turn of that battle.
                ASSERT_TRUE(summoning.choose(battle, withSummons));
                ASSERT_TRUE(plain.choose(battle, without));
                if (withSummons.curse == Curse::Sprites || withSummons.curse == Curse::Tomberry) {
                    ++summoned;
                    EXPECT_TRUE(battle.canCurse(withSummons.curse, withSummons.argument));
                } else {
                    ASSERT_EQ(withSummons, without) << "seed " << seed << ", level " << level;
                }
                battle.bossCommand(withSummons.curse, withSummons.argument);
                mostFeared = std::max(mostFeared, size_t(battle.countStrategicTargets() - 1));
                // The boss counts as one target, so taking him away leaves the feared minions.
                // These heroes know every flag, so a difference could only come from a mageling.
                ASSERT_EQ(battle.countStrategicTargets() - 1, battle.minions().size());  // no mageling
            }
        }
    EXPECT_GT(summoned, 10u);
    // Exactly 2 shows both that pairs do come up and that no third feared minion follows.
    EXPECT_EQ(mostFeared, 2u);  // two are all the heroes' plans ask about
}

namespace {

// The most minions that stood at once over a run.
struct MinionWatch : SimulationObserver {
    size_t most = 0;
    // Keeps the highest count, so minions that have fallen by the end of a game still show.
    void afterStep(const Battle& b) override { most = std::max(most, b.minions().size()); }
};

} // namespace

TEST(Simulation, TheGreedyBossSummonsOnlyWithSummons)
{
    const Rules rules = shippedRules();
    SimulationOptions options;
    options.games = 40;
    options.greedy = true;
    options.seed = 3;
    MinionWatch without;
    simulate(rules, options, &without);
    EXPECT_EQ(without.most, 0u);
    options.greedy = false;
    options.summons = true;
    MinionWatch random;
    // A run in which minions do appear shows that the observer sees them, which gives the 0 above
    // its meaning.
    simulate(rules, options, &random);
    EXPECT_GT(random.most, 0u);
}

TEST(Simulation, EachGameHasItsOwnSeedAndRandIsLeftAlone)
{
    // Neighbouring seeds and games get unrelated seeds.
    std::vector<unsigned> seeds;
    for (unsigned s = 0; s < 4; ++s)
        for (unsigned g = 0; g < 64; ++g) seeds.push_back(gameSeed(s, g));
    // adjacent_find compares only neighbours, so the 256 seeds have to be sorted for equal ones to
    // meet.
    std::sort(seeds.begin(), seeds.end());
    EXPECT_EQ(std::adjacent_find(seeds.begin(), seeds.end()), seeds.end());
    // The same seed and game number must give the same result again, otherwise a game could not be
    // replayed.
    EXPECT_EQ(gameSeed(9, 3), gameSeed(9, 3));

    // The games draw from their own generators: rand() goes on where it was.
    SimulationOptions options;
    options.games = 1;
    options.seed = 21;
    std::srand(99);
    const int expectedRand = std::rand();
    // The next rand() after the simulation must be the first draw after srand(99); a single stray
    // draw from a game would move it.
    std::srand(99);
    const SimulationResult result = simulate(shippedRules(), options);
    EXPECT_EQ(std::rand(), expectedRand);
    EXPECT_EQ(result.games, 1u);
    EXPECT_EQ(result.levels.begin()->first, 20u);
}
