/*
 * Checks what the boss's commands do and say, when they are refused, how the clock hands out
 * turns, and how a campaign moves from battle to battle. A typical test sets numbers in the
 * fixture's rules, calls start(), bends the running battle through the test accessor, and then
 * acts with bossCommand() or tick(). Results are read back from hero state, recorded events and
 * the log. bossCommand() does not ask for the unlock phase, so refusals are tested apart, through
 * refusal() and canCurse().
 */
#include <gtest/gtest.h>

#include <map>

#include "battle/battle_fixture.h"
#include "campaign.h"
#include "zeph/core/assert.h"

using A = BattleTestAccess;

// Each row gets a fresh battle, so messages[0] belongs to the row's own command. Some rows use
// commands still locked in the first phase, or the element 9 that does not exist; bossCommand()
// answers them all the same, so a caller who wants a refusal has to ask canCurse() first.
TEST(Boss, CommandMessagesAndEffects)
{
    struct Case {
        unsigned curse, arg, element;
        const char* message;
    } cases[] = {
        {0, 2, 0, "You inflict a unholy punch on Vesna !"},
        {0, 2, 1, "You inflict a fiery punch on Vesna !"},
        {1, 0, 3, "You return to your unholy form !"},
        {1, 1, 0, "You engulf yourself in flames !"},
        {1, 2, 0, "You become a chilling threat !"},
        {1, 3, 0, "You crackle with tremendous power !"},
        {1, 4, 0, "You start oozing corrosive fluids !"},
        {1, 9, 0, "You become a horrid mess of tentacles ?!"},
        {2, NoTarget, 0, "Studying the enemy threat..."},
        {3, 0, 4, "You inflict a corrosive curse on Ombel !"},
        {4, NoTarget, 2, "You unleash a frozen storm !"},
        {5, 0, 3, "You inflict a lethal strike on Ombel !"},
        {6, 3, 0, "You inflict a crippling blow on Grey Vigil !"},
        {7, 1, 0, "You inflict a soul-draining curse on Tarsin !"},
        {8, NoTarget, 0, "You unleash a flood of mud !"},
        {9, 2, 0, "You inflict a magical disjunction on Vesna !"},
        {10, NoTarget, 0, "You unleash a swarm of healing sprites !"},
        {11, NoTarget, 1, "You unleash a mageling minion against your foes !"},
        {12, NoTarget, 0, "You unleash a deadly knifeling !"},
        {13, NoTarget, 0, "You unleash a unholy MISSINGNO !"},
    };
    for (const Case& c : cases) {
        BattleFixture f;
        f.rules.curseCooldown.fill(2);
        f.start();
        // Written directly, since a switch command would put its own sentence into messages[0].
        A::bossElement(*f.battle) = c.element;
        f.battle->bossCommand(c.curse, c.arg);
        ASSERT_FALSE(f.events.messages.empty()) << c.message;
        EXPECT_EQ(f.events.messages[0], c.message);
        if (c.curse < 13) {
            EXPECT_EQ(f.battle->curseCooldown(c.curse), 2u) << c.message;
        }
    }

    // From here one battle runs through several commands, and later checks lean on earlier ones:
    // the knifeling carries element 3 from the switch before it, and its place 0 in the list puts
    // the next two summons at 1 and 2.
    BattleFixture f;
    f.rules.cursePower[4] = 100;
    f.rules.cursePower[7] = 50;
    f.start();
    for (unsigned i = 0; i < 4; ++i) f.hero(i).hp = 1000;
    A::bossElement(*f.battle) = 1;
    f.battle->bossCommand(4, NoTarget);  // storm 100 in fire: 150 from each
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(f.battle->hero(i).hp, 850u);
    f.battle->bossCommand(1, 3);
    EXPECT_EQ(f.battle->bossElement(), 3u);
    EXPECT_TRUE(f.events.has("element 3"));
    f.battle->bossCommand(12, NoTarget);
    ASSERT_EQ(f.battle->minions().size(), 1u);
    EXPECT_EQ(f.battle->minions()[0].kind, 2u);
    EXPECT_EQ(f.battle->minions()[0].hp, 200u);
    EXPECT_EQ(f.battle->minions()[0].element, 3u);
    // The screen learns of each summon with its position in the list and its HP.
    f.events.clear();
    f.battle->bossCommand(10, NoTarget);
    f.battle->bossCommand(11, NoTarget);
    EXPECT_EQ(f.events.events, (std::vector<std::string>{"say You unleash a swarm of healing sprites !",
                                                         "minion+ 1 30", "sound sprites",
                                                         "say You unleash a mageling minion against your foes !",
                                                         "minion+ 2 150", "sound mageling"}));
    ASSERT_EQ(f.battle->minions().size(), 3u);
    EXPECT_EQ(f.battle->minions()[2].kind, 1u);
    // Mana 30 is below the drain's power of 50. Mana is unsigned, so a plain 30 - 50 would wrap to
    // more than four billion.
    f.hero(1).mana = 30;
    f.battle->bossCommand(7, 1);  // drain stops at 0
    EXPECT_EQ(f.battle->hero(1).mana, 0u);
    f.hero(2).shield = {1, 2, 3, 4, 5};
    f.battle->bossCommand(9, 2);
    EXPECT_EQ(f.battle->hero(2).shield, (std::array<unsigned, 5>{}));
    f.battle->bossCommand(13, NoTarget);
    EXPECT_TRUE(f.log.contains("game: I'm sorry, Dave. I'm afraid I can't do that."));
}

// Every command the player can hear has its own family's sound, played once; scanning is
// silent, a refused element too.
TEST(Boss, EachCommandPlaysItsFamilysSoundOnce)
{
    const struct {
        unsigned curse, arg;
        const char* sound; // nullptr: none
    } cases[] = {
        {0, 0, "hit"},           {1, 2, "switch"},       {1, 9, nullptr},   {2, NoTarget, nullptr},
        {3, 0, "bolt"},          {4, NoTarget, "bolt"},  {5, 0, "doom"},    {6, 1, "hex"},
        {7, 1, "hex"},           {8, NoTarget, "hex"},   {9, 2, "heal"},    {10, NoTarget, "sprites"},
        {11, NoTarget, "mageling"}, {12, NoTarget, "tomberry"}, {13, NoTarget, nullptr},
    };
    for (const auto& c : cases) {
        BattleFixture f;
        f.start();
        for (unsigned i = 0; i < 4; ++i) f.hero(i).hp = 100000; // nobody falls, so no death sound
        f.battle->bossCommand(c.curse, c.arg);
        std::vector<std::string> sounds;
        // Events are strings with their kind in front: rfind() at position 0 works as a
        // starts-with test, and substr(6) cuts off "sound " with its space.
        for (const std::string& e : f.events.events)
            if (e.rfind("sound ", 0) == 0) sounds.push_back(e.substr(6));
        EXPECT_EQ(sounds, c.sound ? std::vector<std::string>{c.sound} : std::vector<std::string>{}) << c.curse;
    }
}

// For hero 2 a strike takes 100 * 1.5 = 150 and leaves 850, while vorpal takes 100 and leaves 900,
// although the boss is in fire for both.
TEST(Boss, BlowsCarryTheBossElementButTheBladesDoNot)
{
    // Power 100 against a hero at 1000 HP, the boss in fire, no side effect: 1.5 times the power
    // with the element, the power itself without.
    struct Case {
        unsigned curse, arg, loss;
    } cases[] = {
        {Curse::Punch, 2, 150}, {Curse::Strike, 2, 150}, {Curse::Storm, NoTarget, 150},
        {Curse::Vorpal, 2, 100}, {Curse::Cripple, 2, 100},
    };
    for (const Case& c : cases) {
        BattleFixture f;
        f.rules.cursePower.fill(100);
        f.start();
        f.hero(2).hp = 1000;
        A::bossElement(*f.battle) = Element::Fire;
        f.battle->bossCommand(c.curse, c.arg);
        EXPECT_EQ(f.battle->hero(2).hp, 1000u - c.loss) << Rules::curseName(c.curse, Element::Fire);
    }
}

// The boss is plain here, so the living lose the bare 100. A hit event carries the HP really lost,
// hence 0 for hero 1. The storm's own sound comes after the last hit. Skipping fallen heroes would
// remove three entries from this list.
TEST(Boss, StormHitsTheDeadToo)
{
    BattleFixture f;
    f.rules.cursePower[Curse::Storm] = 100;
    f.start();
    f.hero(1).hp = 0;
    f.battle->bossCommand(Curse::Storm, NoTarget);
    // The fallen hero is hit again (losing nothing) and falls again, between the living ones.
    EXPECT_EQ(f.events.events, (std::vector<std::string>{"say You unleash a unholy storm !", "hit 0 100", "hit 1 0",
                                                         "death 1", "sound hero death", "hit 2 100", "hit 3 100",
                                                         "sound bolt"}));
}

// Utility 0 and 100 are the two ends where the roll no longer matters, so all thirty seeds must
// agree. The power of 10 is too small to kill by itself, which leaves the instant kill as the only
// cause of a death.
TEST(Boss, VorpalWithUtilityZeroNeverKillsAndWithHundredAlwaysKills)
{
    for (unsigned utility : {0u, 100u}) {
        for (unsigned seed = 1; seed <= 30; ++seed) {
            BattleFixture f;
            f.rules.cursePower[5] = 10;
            f.rules.curseUtility[5] = utility;
            f.start(20, seed);
            f.battle->bossCommand(5, 0);
            EXPECT_EQ(f.battle->hero(0).hp == 0, utility == 100) << utility << " " << seed;
            EXPECT_TRUE(f.log.contains("game: !rtd"));
        }
    }
}

// The two rolls sit on either side of the limit: 49 < 50 succeeds, 50 < 50 does not, so a <= in
// place of < would be noticed. The seeds are searched for at run time because std::rand gives
// different sequences in different C libraries.
TEST(Boss, SideEffectRollsAgainstUtility)
{
    // A roll below the utility succeeds: find seeds whose d100 is exactly 49 and 50.
    unsigned at49 = 0, at50 = 0;
    for (unsigned s = 1; s < 10000 && !(at49 && at50); ++s) {
        std::srand(s);
        const unsigned r = unsigned(std::rand()) % 100;
        if (r == 49 && !at49) at49 = s;
        if (r == 50 && !at50) at50 = s;
    }
    for (unsigned curse : {6u, 7u}) {
        for (unsigned seed : {at49, at50}) {
            BattleFixture f;
            f.rules.curseUtility[curse] = 50;
            f.start();
            // Seeding has to follow start(), so that the command's roll is the first draw after
            // the seed.
            std::srand(seed);
            f.battle->bossCommand(curse, 2);
            const bool hit = seed == at49;
            EXPECT_EQ(curse == 6 ? f.battle->hero(2).crippled : f.battle->hero(2).mute, hit) << curse;
        }
    }
}

// One draw per hero keeps the number of draws independent of who is alive; passing over hero 1
// would make it three and shift the random results that follow. Utility 100 lets all four rolls
// succeed.
TEST(Boss, MudRollsForEveryHeroDeadOnesIncluded)
{
    BattleFixture f;
    f.rules.curseUtility[8] = 100;
    f.start();
    f.hero(1).hp = 0;
    EXPECT_EQ(drawsMadeBy(4, [&] { f.battle->bossCommand(8, NoTarget); }), 4);
    for (unsigned i = 0; i < 4; ++i) EXPECT_TRUE(f.battle->hero(i).slowed) << i;
    // messages[0] is the command's sentence and messages[1] the status of hero 0, so index 2
    // belongs to the dead hero 1.
    EXPECT_EQ(f.events.messages[2], "Status slowed inflicted on Tarsin.");
}

TEST(Boss, UnlocksPerPhaseAndCommandTests)
{
    const bool unlocked[3][13] = {
        {1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0},
        {1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1},
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    };
    BattleFixture f;
    f.start();
    for (unsigned p = 0; p < 3; ++p) {
        A::phase(*f.battle) = p;
        for (unsigned c = 0; c < 13; ++c) EXPECT_EQ(f.battle->curseUnlocked(c), unlocked[p][c]) << p << " " << c;
        EXPECT_FALSE(f.battle->curseUnlocked(13));
    }
    // The loop leaves the phase at 2, where all thirteen commands are open, so the refusals from
    // here on come from the cooldown, the argument or the number of minions.
    A::curseCooldown(*f.battle)[3] = 1;
    EXPECT_FALSE(f.battle->curseUnlocked(3));
    EXPECT_FALSE(f.battle->canCurse(3, 0));

    EXPECT_FALSE(f.battle->canCurse(1, 0));  // already plain
    EXPECT_TRUE(f.battle->canCurse(1, 4));
    EXPECT_FALSE(f.battle->canCurse(1, 5));
    EXPECT_TRUE(f.battle->canCurse(4, NoTarget));
    EXPECT_FALSE(f.battle->canCurse(4, 0));
    EXPECT_FALSE(f.battle->canCurse(2, 1));
    f.hero(2).hp = 0;
    EXPECT_FALSE(f.battle->canCurse(0, 2));
    EXPECT_TRUE(f.battle->canCurse(0, 3));
    EXPECT_FALSE(f.battle->canCurse(0, 4));
    EXPECT_FALSE(f.battle->canCurse(0, NoTarget));
    EXPECT_TRUE(f.battle->canCurse(10, NoTarget));
    EXPECT_FALSE(f.battle->canCurse(10, 1));
    A::minions(*f.battle).resize(5);
    for (unsigned c : {10u, 11u, 12u}) EXPECT_FALSE(f.battle->canCurse(c, NoTarget)) << c;
}

// A command can fail several tests at once, and the answer is the first in a fixed order. Curse 9
// in phase 0 with a cooldown of 1 is both cooling down and locked, and CoolingDown is reported.
// Reordering the tests changes the reason given.
TEST(Boss, RefusalNamesTheFirstFailingTestAndAgreesWithCanCurse)
{
    using R = Battle::Refusal;
    const struct {
        const char* what;
        unsigned phase, cooldown, minions, curse, argument;
        R expected;
    } cases[] = {
        {"punch on a living hero", 0, 0, 0, 0, 1, R::Allowed},
        {"punch on the fallen healer", 0, 0, 0, 0, 2, R::Fallen},
        {"punch on the boss", 0, 0, 0, 0, 4, R::BadArgument},
        {"switch before the second form", 0, 0, 0, 1, 3, R::Locked},
        {"switch to the element the boss has", 1, 0, 0, 1, 0, R::SameElement},
        {"switch to no element at all", 1, 0, 0, 1, 5, R::BadArgument},
        {"vorpal in the second form", 1, 0, 0, 5, 0, R::Locked},
        {"strike cooling down", 0, 2, 0, 3, 0, R::CoolingDown},
        {"a cooldown is told before the lock", 0, 1, 0, 9, 0, R::CoolingDown},
        {"a summon with five minions", 0, 0, 5, 11, NoTarget, R::MinionsFull},
        {"a summon with four", 0, 0, 4, 11, NoTarget, R::Allowed},
        {"storm with a target", 1, 0, 0, 4, 0, R::BadArgument},
        {"no such curse", 2, 0, 0, 13, NoTarget, R::NoSuchCurse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BattleFixture f;
        f.start();
        f.hero(2).hp = 0;
        A::phase(*f.battle) = c.phase;
        if (c.curse < Curse::Count) A::curseCooldown(*f.battle)[c.curse] = c.cooldown;
        A::minions(*f.battle).resize(c.minions);
        EXPECT_EQ(f.battle->refusal(c.curse, c.argument), c.expected);
        EXPECT_EQ(f.battle->canCurse(c.curse, c.argument), c.expected == R::Allowed);
    }

    // Everywhere: canCurse allows exactly what refusal allows, and curseUnlocked fails exactly on the
    // cooldown and unlock tests.
    BattleFixture f;
    f.start();
    f.hero(1).hp = 0;
    A::curseCooldown(*f.battle)[7] = 1;
    A::minions(*f.battle).resize(5);
    for (unsigned p = 0; p < 3; ++p) {
        A::phase(*f.battle) = p;
        for (unsigned c = 0; c <= Curse::Count; ++c) {
            // The cooldown and the lock are tested before the argument, so NoTarget will do for
            // any curse: a BadArgument or MinionsFull here still means unlocked.
            const R unlock = f.battle->refusal(c, NoTarget);
            EXPECT_EQ(f.battle->curseUnlocked(c),
                      unlock != R::NoSuchCurse && unlock != R::CoolingDown && unlock != R::Locked)
                << p << " " << c;
            // c < Curse::Count stands first so that unlockPhase() is not asked about 13. Curse 7
            // is left out because its cooldown would be told before a lock.
            EXPECT_EQ(unlock == R::Locked, c < Curse::Count && p < Battle::unlockPhase(c) && c != 7) << p << " " << c;
            for (unsigned a : {0u, 1u, 3u, 4u, 5u, NoTarget})
                EXPECT_EQ(f.battle->canCurse(c, a), f.battle->refusal(c, a) == R::Allowed) << p << " " << c << " " << a;
        }
    }
}

// Plays passes with no boss command and records on which pass each side acted.
struct ClockRun {
    std::map<unsigned, std::vector<unsigned>> acted;  // hero (4 = boss) -> passes
    explicit ClockRun(BattleFixture& f, unsigned passes)
    {
        // Counting starts at 1 in each ClockRun while the battle keeps its own clock, so a second
        // run on the same fixture goes on where the first ended.
        unsigned pass = 1;
        while (pass <= passes) {
            const size_t before = f.events.messages.size();
            const bool bossTurn = f.battle->tick();
            const bool heroActed = f.events.messages.size() > before && !bossTurn;
            if (heroActed) {
                for (unsigned i = 0; i < 4; ++i)
                    if (f.events.messages[before].rfind(f.battle->hero(i).name, 0) == 0) acted[i].push_back(pass);
                // A hero's turn ends the tick but not the pass, since others may still act in it.
                // With the defaults, pass 6 takes three ticks: heroes 1 and 2, then the boss.
                continue;
            }
            if (bossTurn) acted[4].push_back(pass);
            ++pass;
        }
    }
};

TEST(Clock, PassArithmeticWithTheDefaults)
{
    // A hero's first turn comes one pass later than its interval: hero 0 acts on 5 and then every
    // 4 passes, hero 3 on 4 and then every 3. The boss has no such delay and acts on 3, 6, 9.
    BattleFixture f;
    f.start();
    const std::string firstLine = "Clock's ticking ! Status : 5000 vs. " + std::to_string(f.battle->hero(0).hp) + "/" +
                                  std::to_string(f.battle->hero(1).hp) + "/" + std::to_string(f.battle->hero(2).hp) +
                                  "/" + std::to_string(f.battle->hero(3).hp);
    ClockRun run(f, 16);
    EXPECT_TRUE(f.log.contains("game: " + firstLine));
    EXPECT_EQ(run.acted[0], (std::vector<unsigned>{5, 9, 13}));
    EXPECT_EQ(run.acted[1], (std::vector<unsigned>{6, 11, 16}));
    EXPECT_EQ(run.acted[2], (std::vector<unsigned>{6, 11, 16}));
    EXPECT_EQ(run.acted[3], (std::vector<unsigned>{4, 7, 10, 13, 16}));
    EXPECT_EQ(run.acted[4], (std::vector<unsigned>{3, 6, 9, 12, 15}));
}

TEST(Clock, SlowedDeadAndZeroInitHeroes)
{
    BattleFixture f;
    f.start();
    f.hero(3).slowed = true;  // a slowed ninja: every 4 passes after its first turn
    f.hero(1).hp = 0;         // the dead never act and their clock stays
    ClockRun run(f, 16);
    EXPECT_EQ(run.acted[3], (std::vector<unsigned>{4, 8, 12, 16}));
    EXPECT_TRUE(run.acted[1].empty());
    EXPECT_EQ(f.battle->hero(1).clock, 5u);

    BattleFixture z;
    z.rules.jobInit[0] = 0;
    z.start();
    // With an init of 0, hero 0 is due again at once, so each tick is that hero's turn and the
    // cursor never moves on to the others. The ticks are counted by hand because ClockRun does not
    // raise its pass on a hero's turn and would never finish.
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(z.battle->tick());
        EXPECT_EQ(z.battle->clockCursor(), 0u);
    }
    EXPECT_EQ(z.events.messages.size(), 20u);
}

// Passes 1 to 3 end with the boss's turn, which lowers the curse from 1 to 0 and leaves hero 3's
// counter at 2. Pass 4 brings hero 3's first turn, and that counter drops to 1.
TEST(Clock, CooldownsTickOnTheOwnersTurns)
{
    BattleFixture f;
    f.start();
    A::curseCooldown(*f.battle)[3] = 1;
    f.hero(3).cooldown[3] = 2;
    ClockRun run(f, 3);  // the boss's first turn
    EXPECT_EQ(f.battle->curseCooldown(3), 0u);
    EXPECT_TRUE(f.battle->curseUnlocked(3));
    EXPECT_EQ(f.battle->hero(3).cooldown[3], 2u);
    ClockRun more(f, 1);  // the ninja's first turn
    EXPECT_EQ(f.battle->hero(3).cooldown[3], 1u);
}

TEST(Clock, PhaseChangesOnePerBossTurn)
{
    BattleFixture f;
    f.start();
    for (unsigned i = 0; i < 4; ++i) f.hero(i).hp = 0;  // nobody else acts
    // 900 HP is low enough for both changes, yet the boss goes through phase 1 first and reaches
    // phase 2 only on its next turn, three ticks later.
    A::bossHp(*f.battle) = 900;
    EXPECT_FALSE(f.battle->tick());
    EXPECT_FALSE(f.battle->tick());
    EXPECT_TRUE(f.battle->tick());
    EXPECT_EQ(f.battle->phase(), 1u);
    EXPECT_EQ(f.events.events, (std::vector<std::string>{"say You are somewhat irritated.", "transform 1"}));
    f.events.clear();
    EXPECT_FALSE(f.battle->tick());
    EXPECT_FALSE(f.battle->tick());
    EXPECT_TRUE(f.battle->tick());
    EXPECT_EQ(f.battle->phase(), 2u);
    EXPECT_EQ(f.events.events, (std::vector<std::string>{"say You are REALLY PISSED OFF NOW !", "transform 2"}));
    f.events.clear();
    for (int i = 0; i < 3; ++i) f.battle->tick();
    EXPECT_EQ(f.battle->phase(), 2u);
    EXPECT_TRUE(f.events.events.empty());
}

// resumeAt() makes the next beginBattle() return the given level itself instead of moving 20 up
// and teaching the heroes. For 60 that gives 60, with 60 / 20 - 1 = 2 battles won, and then 80.
TEST(Campaign, ARunTakenUpBeginsItsBattleAgainWithoutNewFlagsThenGoesOnAsBefore)
{
    for (const unsigned level : {20u, 60u}) {
        SCOPED_TRACE(level);
        Knowledge k;
        k.flags[Strategy::Heal] = 1;
        Campaign c(&k);
        c.resumeAt(level);
        // Learning draws from std::rand. The first value after seed 5 is noted and the seed set
        // again; if beginBattle() draws nothing, the same value comes out afterwards.
        std::srand(5);
        const int next = std::rand();
        std::srand(5);
        EXPECT_EQ(c.beginBattle(), level);
        EXPECT_EQ(c.battlesWon(), level / 20 - 1);
        EXPECT_EQ(k.known(), 1u) << "the heroes learnt before the battle that was left";
        EXPECT_EQ(std::rand(), next) << "no draw was made";
        std::srand(5);
        EXPECT_EQ(c.beginBattle(), level + 20);
        EXPECT_GT(k.known(), 1u) << "the next battle teaches as ever";
    }
    Knowledge k;
    Campaign c(&k);
    // Battles stand at multiples of 20: 30 lies between two of them and 0 before the first.
    EXPECT_THROW(c.resumeAt(30), zeph::AssertionFailedError);
    EXPECT_THROW(c.resumeAt(0), zeph::AssertionFailedError);
}

TEST(Campaign, LevelsFlagsAndContinuation)
{
    Knowledge k;
    Campaign c(&k);
    EXPECT_TRUE(c.atFirstBattle());
    // Six draws cover two battles of three: modulo 13, the first three name the flags set by the
    // first battle, the rest those of the second. A flag drawn twice is simply set again, so a
    // battle may teach fewer than three.
    std::srand(12);
    std::vector<unsigned> draws;
    for (int i = 0; i < 6; ++i) draws.push_back(unsigned(std::rand()) % 13);
    std::srand(12);
    EXPECT_EQ(c.beginBattle(), 20u);
    EXPECT_FALSE(c.atFirstBattle());
    Knowledge expected;
    for (int i = 0; i < 3; ++i) expected.flags[draws[i]] = 1;
    EXPECT_EQ(k.flags, expected.flags);
    EXPECT_EQ(c.beginBattle(), 40u);
    for (int i = 3; i < 6; ++i) expected.flags[draws[i]] = 1;
    EXPECT_EQ(k.flags, expected.flags);
    c.restart();
    EXPECT_TRUE(c.atFirstBattle());
    EXPECT_EQ(c.beginBattle(), 20u);
    // At least, not exactly: the battle after the restart has drawn again and may have added
    // flags.
    EXPECT_GE(k.known(), expected.known());  // knowledge is kept across a restart

    EXPECT_EQ(c.battlesWon(), 0u);
    EXPECT_EQ(c.beginBattle(), 40u);
    EXPECT_EQ(c.battlesWon(), 1u);

    BattleFixture f;
    f.start();
    EXPECT_TRUE(Campaign::continuesAfter(*f.battle));
    // A dead boss ends the campaign; with HP left, as above, it goes on.
    A::bossHp(*f.battle) = 0;
    EXPECT_FALSE(Campaign::continuesAfter(*f.battle));
}
