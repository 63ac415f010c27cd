/*
 * Seeds the random generator, puts a battle into a chosen position and plays single hero turns,
 * then reads the decision back from the log and the battle messages. The fixture supplies the
 * rules, the knowledge flags and the recorders, while BattleTestAccess reaches the boss's element
 * and the minions. In the tests that play a turn, flags and rules are set before start() and hit
 * points after it. The expected choices hang on particular seeds, so adding, dropping or
 * reordering a draw in the hero code moves them.
 */
#include <gtest/gtest.h>
#include <json/value.h>

#include "battle/battle_fixture.h"

using A = BattleTestAccess;

TEST(HeroAi, AllFlagsClearEveryHeroAttacksAfterTwoOrThreeDraws)
{
    // A hurt party (Tarsin dead, Vesna at a third): 383 of 600, so some seeds panic. The random
    // weakling may be the dead hero. A panic ends the turn after two draws, otherwise the
    // interest test always fails with nothing known: three draws.
    struct Case {
        // The weakling draw does not depend on who acts: seed 1 gives hero 3 to both hero 0 and
        // hero 3, and seed 6 gives the dead Tarsin to both.
        unsigned seed, hero, weakling;
        bool panics;
    } cases[] = {
        {1, 0, 3, false}, {1, 3, 3, false}, {3, 0, 2, true}, {4, 3, 1, false}, {6, 0, 1, true}, {6, 3, 1, true},
    };
    for (const Case& c : cases) {
        BattleFixture f;
        f.start();
        f.healAll();
        // Has to follow healAll(), which fills the party up. A living hero adds 50 plus his health
        // in percent and a dead one nothing, so the sum is 150 + 0 + 83 + 150 = 383.
        f.hero(1).hp = 0;
        f.hero(2).hp = f.rules.maxHp(f.hero(2)) / 3;
        const std::string player = "game: Player " + std::to_string(c.hero);
        EXPECT_EQ(drawsMadeBy(c.seed, [&] { f.battle->heroTurn(c.hero); }), c.panics ? 2 : 3) << c.seed;
        EXPECT_EQ(f.events.messages, (std::vector<std::string>{f.battle->hero(c.hero).name +
                                                               " strikes with his weapon against you."}));
        EXPECT_TRUE(f.log.contains("game: Chose " + std::to_string(c.weakling) + " as my weakling.")) << c.seed;
        EXPECT_TRUE(f.log.contains(player + (c.panics ? " punches the boss in a panic !" : " enjoys punching the bad guy.")))
            << c.seed;
    }
}

TEST(HeroAi, JobPlansInFixedScenarios)
{
    // Every flag is known but those listed; the party is at full health but for the weak
    // (just below half) and the dead. Each seed lets the hero act smart.
    struct Case {
        const char* what;
        // Cleared after learnAll() to switch off one plan so that another can show: without Revive
        // and Heal, the healer turns to the shield.
        std::vector<unsigned> unknown;
        unsigned hero, bossElement;
        std::vector<unsigned> weak, dead, minionKinds;
        unsigned seed;
        const char* choice;
    };
    using namespace Strategy;
    // Several rows differ from a neighbour in one thing. Seed 14 draws fire in both of the first
    // two; a wizard who knows AvoidBossElement draws again and gets ice. The minion rows turn on
    // how many feared ones stand: Sprites and Tomberry make two and call for the swipe, but with
    // FearSprites unknown only the Tomberry counts and the ninja slices the boss.
    const Case cases[] = {
        {"a draw of the boss's own element is drawn again", {CounterElement}, 2, Element::Fire, {}, {}, {}, 14,
         "Vesna casts ice ball on you."},
        {"without the flag the boss's element stays", {CounterElement, AvoidBossElement}, 2, Element::Fire, {}, {}, {}, 14,
         "Vesna casts fire ball on you."},
        {"the healer revives the last dead hero", {}, 1, 0, {}, {0, 2}, {}, 2, "Tarsin casts resurrection on Vesna."},
        {"one feared minion: the ninja slices the boss", {}, 3, 0, {}, {}, {MinionKind::Sprites}, 1,
         "Grey Vigil strikes with deep-cut-no-jutsu against you."},
        {"two feared minions: the ninja swipes", {}, 3, 0, {}, {}, {MinionKind::Sprites, MinionKind::Tomberry}, 1,
         "Grey Vigil strikes with thousand-cuts-no-jutsu."},
        {"an unfeared minion does not count", {FearSprites}, 3, 0, {}, {}, {MinionKind::Sprites, MinionKind::Tomberry},
         1, "Grey Vigil strikes with deep-cut-no-jutsu against you."},
        {"one feared minion: the wizard's bolt hits the boss", {}, 2, 0, {}, {}, {MinionKind::Tomberry}, 1,
         "Vesna casts fire ball on you."},
        {"two feared minions: the wizard's bolt hits all", {}, 2, 0, {}, {}, {MinionKind::Tomberry, MinionKind::Sprites},
         1, "Vesna casts fire storm."},
        {"two weak heroes: the healer heals the weakest", {Revive}, 1, 0, {0, 3}, {}, {}, 2,
         "Tarsin casts heal on Grey Vigil."},
        {"three weak heroes: the nurses come", {Revive}, 1, 0, {0, 2, 3}, {}, {}, 2,
         "Tarsin casts \"summon wave of prancing nurses\"."},
        {"the shield's element is drawn", {Revive, Heal}, 1, 0, {2}, {}, {}, 2, "Tarsin casts lightning shield on Vesna."},
        {"another draw, another element", {Revive, Heal}, 1, 0, {2}, {}, {}, 6, "Tarsin casts ice shield on Vesna."},
    };
    for (const Case& c : cases) {
        BattleFixture f;
        f.learnAll();
        for (unsigned flag : c.unknown) f.knowledge.flags[flag] = 0;
        f.start();
        f.healAll();
        for (unsigned h : c.weak) f.hero(h).hp = f.rules.maxHp(f.hero(h)) / 2 - 1;
        for (unsigned h : c.dead) f.hero(h).hp = 0;
        for (unsigned kind : c.minionKinds) A::minions(*f.battle).push_back({kind, 50, 0});
        A::bossElement(*f.battle) = c.bossElement;
        // Seeded last, so that no draw made during the setup can shift the sequence the hero's
        // turn sees.
        std::srand(c.seed);
        f.battle->heroTurn(c.hero);
        EXPECT_TRUE(f.log.contains("game: Player " + std::to_string(c.hero) + " acts smart.")) << c.what;
        EXPECT_EQ(f.events.messages, (std::vector<std::string>{c.choice})) << c.what;
    }
}

TEST(HeroAi, ConfidenceArithmeticAtThePanicBoundary)
{
    // Full health 150, half health 100, a third 83 (83.3 truncated), dead 0: 333 of 600.
    BattleFixture f;
    f.start();
    f.hero(0).hp = f.rules.maxHp(f.hero(0));
    f.hero(1).level = 20;
    f.hero(1).hp = 150;  // max 300
    f.hero(2).hp = 0;
    f.hero(3).level = 21;
    f.hero(3).hp = 140;  // max 420
    const unsigned confidence = 333;
    // Seeds whose panic draw lands exactly on the confidence and just above it.
    unsigned atSeed = 0, aboveSeed = 0;
    for (unsigned s = 1; s < 100000 && !(atSeed && aboveSeed); ++s) {
        std::srand(s);
        // The first draw of a turn goes to the weakling, so it is thrown away here to bring the
        // second, the panic draw, into r.
        std::rand();
        const unsigned r = unsigned(std::rand()) % 600;
        if (r == confidence && !atSeed) atSeed = s;
        if (r == confidence + 1 && !aboveSeed) aboveSeed = s;
    }
    ASSERT_TRUE(atSeed && aboveSeed);
    std::srand(atSeed);
    // A draw equal to the confidence does not panic, only a higher one does. This turn has to come
    // first: the log is not cleared between the two, and a panic line from the other seed would
    // break the EXPECT_FALSE.
    f.battle->heroTurn(0);
    EXPECT_TRUE(f.log.contains("game: Player 0 enjoys punching the bad guy."));
    EXPECT_FALSE(f.log.contains("game: Player 0 punches the boss in a panic !"));
    std::srand(aboveSeed);
    f.battle->heroTurn(0);
    EXPECT_TRUE(f.log.contains("game: Player 0 punches the boss in a panic !"));
}

TEST(HeroAi, HpFarBeyondAWrappedMaximumNeverMakesAHeroPanic)
{
    // Hit dice whose product with level 21 wraps to 1 in 32 bits: every hero holding 2^30 HP
    // is beyond healthy, and an unclamped share (100 x 2^30 + 50) would wrap to 50.
    BattleFixture f;
    Json::Value rules;
    // 1022611261 x 21 = 21474836481, which is 5 x 2^32 + 1, so the 32-bit maximum comes out as 1.
    for (const char* job : {"fighter", "healer", "wizard", "ninja"}) rules["jobs"][job]["hit_dice"] = 1022611261u;
    f.rules.load(rules);
    f.start();
    for (unsigned i = 0; i < 4; ++i) {
        f.hero(i).level = 21;
        f.hero(i).hp = 1u << 30;
        ASSERT_EQ(f.rules.maxHp(f.hero(i)), 1u);
    }
    // With a wrapped share of 50 each, the party would have 200 of 600 and about two draws in
    // three would panic, so 30 seeds are enough to notice it.
    for (unsigned seed = 1; seed <= 30; ++seed) {
        f.log.clear();
        std::srand(seed);
        f.battle->heroTurn(seed % 4);
        EXPECT_FALSE(f.log.contains("game: Player " + std::to_string(seed % 4) + " punches the boss in a panic !"))
            << seed;
    }
}

TEST(HeroAi, MuteHealerPondersButOnlyAttacks)
{
    BattleFixture f;
    f.learnAll();
    f.start();
    f.healAll();
    f.hero(2).hp = 1;
    f.hero(1).mute = true;
    std::srand(5);
    f.battle->heroTurn(1);
    EXPECT_TRUE(f.log.contains("game: Player 1 ponders his options."));
    EXPECT_FALSE(f.log.contains("game: Player 1 acts smart."));
    EXPECT_EQ(f.events.messages, (std::vector<std::string>{"Tarsin strikes with his weapon against you."}));

    f.hero(1).mute = false;  // the same position unmuted: the weakling gets healed
    f.events.clear();
    // rand() is not seeded again, so this turn goes on with the sequence where the first one
    // stopped.
    f.battle->heroTurn(1);
    EXPECT_EQ(f.events.messages, (std::vector<std::string>{"Tarsin casts heal on Vesna."}));
}

TEST(HeroAi, CrippledFighterActsSmartButAttacks)
{
    BattleFixture f;
    f.learnAll();
    f.start();
    f.healAll();
    f.hero(0).crippled = true;
    std::srand(9);
    f.battle->heroTurn(0);
    // Unlike the mute healer, a crippled fighter still logs a smart turn; the handicap shows in
    // the action.
    EXPECT_TRUE(f.log.contains("game: Player 0 acts smart."));
    EXPECT_EQ(f.events.messages, (std::vector<std::string>{"Ombel strikes with his weapon against you."}));

    f.hero(0).crippled = false;  // uncrippled it protects the weakling, then smites
    f.events.clear();
    f.battle->heroTurn(0);
    f.battle->heroTurn(0);
    ASSERT_EQ(f.events.messages.size(), 2u);
    // Only the start of the text is compared, which leaves open which hero gets the shield.
    EXPECT_EQ(f.events.messages[0].rfind("Ombel lends a protecting shield to ", 0), 0u);
    EXPECT_EQ(f.events.messages[1], "Ombel strikes with mighty force against you.");
}

TEST(HeroAi, Flag11PicksTheLivingHeroWithTheLowestScoreWithoutDrawing)
{
    struct Case {
        bool flag10;
        unsigned hp[4];
        // With flag10 set, hero 1's 31 becomes 31 x 0.8 = 24.8 and hero 2's 30 becomes 24, and the
        // fraction is dropped before comparing. With nobody alive the result is 4, one past the
        // last hero, which must not be used as an index.
        unsigned expected;
    } cases[] = {
        {false, {0, 31, 30, 40}, 2},
        {true, {0, 31, 30, 40}, 1},  // 24.8 and 24 both score 24: the first one wins
        {false, {5, 5, 5, 5}, 0},
        {false, {0, 0, 0, 0}, 4},
    };
    for (const Case& c : cases) {
        BattleFixture f;
        f.knowledge.flags[Strategy::TargetWeakest] = 1;
        f.knowledge.flags[Strategy::WeighWeakling] = c.flag10;
        f.start();
        for (unsigned i = 0; i < 4; ++i) f.hero(i).hp = c.hp[i];
        unsigned chosen = 99;
        EXPECT_EQ(drawsMadeBy(3, [&] { chosen = f.battle->chooseWeakling(); }), 0);
        EXPECT_EQ(chosen, c.expected);
        EXPECT_TRUE(f.log.contains("game: Chose " + std::to_string(c.expected) + " as my weakling."));
    }
}

TEST(HeroAi, WizardTakesTheCounterElement)
{
    // Indexed by the boss's element in the order unholy, fire, ice, lightning, acid. Fire and ice
    // answer each other, as do lightning and acid, and unholy is met with fire.
    const unsigned counter[] = {9, 10, 9, 12, 11};  // fire, ice, fire, acid, lightning balls
    for (unsigned element = 0; element < 5; ++element) {
        BattleFixture f;
        f.learnAll();
        f.start();
        f.healAll();
        A::bossElement(*f.battle) = element;
        // A party at full health has a confidence of 600, above the highest draw of 599, so no
        // seed can make the wizard panic here.
        std::srand(element + 1);
        f.battle->heroTurn(2);
        ASSERT_EQ(f.events.messages.size(), 1u);
        EXPECT_EQ(f.events.messages[0], "Vesna casts " + Rules::spellName(counter[element]) + " on you.") << element;
    }
}

TEST(HeroAi, Counts)
{
    BattleFixture f;
    f.start();
    f.healAll();
    f.hero(0).hp = 0;                                   // dead counts as weak
    f.hero(1).hp = f.rules.maxHp(f.hero(1)) / 2 - 1;    // below half
    f.hero(2).hp = f.rules.maxHp(f.hero(2)) / 2;        // exactly half is not
    EXPECT_EQ(f.battle->countWeaklings(), 2u);

    // Two sprites, a mageling and a tomberry. The boss counts as one target, so the result goes
    // from 1 to 3 once sprites are feared and to 4 with tomberries; the mageling adds nothing at
    // any step.
    A::minions(*f.battle) = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {0, 1, 0}};
    EXPECT_EQ(f.battle->countStrategicTargets(), 1u);
    f.knowledge.flags[Strategy::FearSprites] = 1;
    EXPECT_EQ(f.battle->countStrategicTargets(), 3u);
    f.knowledge.flags[Strategy::FearTomberries] = 1;
    EXPECT_EQ(f.battle->countStrategicTargets(), 4u);
}
