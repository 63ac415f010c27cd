#include <gtest/gtest.h>
#include <json/value.h>

#include "battle/battle_fixture.h"

using A = BattleTestAccess;

TEST(HeroAi, AllFlagsClearEveryHeroAttacksAfterTwoOrThreeDraws)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        BattleFixture f;
        f.start(20, seed);
        for (unsigned h = 0; h < 4; ++h) {
            // Replays the draws: random weakling, panic, then the interest test if no panic.
            std::srand(seed * 10 + h);
            const unsigned weakling = unsigned(std::rand()) % 4;
            const unsigned panicRoll = unsigned(std::rand()) % 600;
            unsigned confidence = 0;
            for (unsigned i = 0; i < 4; ++i)
                confidence += unsigned(100.0 * f.battle->hero(i).hp / f.rules.maxHp(f.battle->hero(i)) + 50.0);
            const int expected = panicRoll > confidence ? 2 : 3;

            f.events.clear();
            f.log.clear();
            EXPECT_EQ(drawsMadeBy(seed * 10 + h, [&] { f.battle->heroTurn(h); }), expected);
            ASSERT_EQ(f.events.messages.size(), 1u);
            EXPECT_EQ(f.events.messages[0], f.battle->hero(h).name + " strikes with his weapon against you.");
            EXPECT_TRUE(f.log.contains("game: Chose " + std::to_string(weakling) + " as my weakling."));
            EXPECT_TRUE(f.log.contains(expected == 2 ? "game: Player " + std::to_string(h) + " punches the boss in a panic !"
                                                     : "game: Player " + std::to_string(h) + " enjoys punching the bad guy."));
        }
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
        std::rand();
        const unsigned r = unsigned(std::rand()) % 600;
        if (r == confidence && !atSeed) atSeed = s;
        if (r == confidence + 1 && !aboveSeed) aboveSeed = s;
    }
    ASSERT_TRUE(atSeed && aboveSeed);
    std::srand(atSeed);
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
    for (const char* job : {"fighter", "healer", "wizard", "ninja"}) rules["jobs"][job]["hit_dice"] = 1022611261u;
    f.rules.load(rules);
    f.start();
    for (unsigned i = 0; i < 4; ++i) {
        f.hero(i).level = 21;
        f.hero(i).hp = 1u << 30;
        ASSERT_EQ(f.rules.maxHp(f.hero(i)), 1u);
    }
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
    EXPECT_TRUE(f.log.contains("game: Player 0 acts smart."));
    EXPECT_EQ(f.events.messages, (std::vector<std::string>{"Ombel strikes with his weapon against you."}));

    f.hero(0).crippled = false;  // uncrippled it protects the weakling, then smites
    f.events.clear();
    f.battle->heroTurn(0);
    f.battle->heroTurn(0);
    ASSERT_EQ(f.events.messages.size(), 2u);
    EXPECT_EQ(f.events.messages[0].rfind("Ombel lends a protecting shield to ", 0), 0u);
    EXPECT_EQ(f.events.messages[1], "Ombel strikes with mighty force against you.");
}

TEST(HeroAi, Flag11PicksTheLivingHeroWithTheLowestScoreWithoutDrawing)
{
    struct Case {
        bool flag10;
        unsigned hp[4];
        unsigned expected;
    } cases[] = {
        {false, {0, 31, 30, 40}, 2},
        {true, {0, 31, 30, 40}, 1},  // 24.8 and 24 both score 24: the first one wins
        {false, {5, 5, 5, 5}, 0},
        {false, {0, 0, 0, 0}, 4},
    };
    for (const Case& c : cases) {
        BattleFixture f;
        f.knowledge.flags[11] = 1;
        f.knowledge.flags[10] = c.flag10;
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
    const unsigned counter[] = {9, 10, 9, 12, 11};  // fire, ice, fire, acid, lightning balls
    for (unsigned element = 0; element < 5; ++element) {
        BattleFixture f;
        f.learnAll();
        f.start();
        f.healAll();
        A::bossElement(*f.battle) = element;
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

    A::minions(*f.battle) = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {0, 1, 0}};
    EXPECT_EQ(f.battle->countStrategicTargets(), 1u);
    f.knowledge.flags[7] = 1;
    EXPECT_EQ(f.battle->countStrategicTargets(), 3u);
    f.knowledge.flags[8] = 1;
    EXPECT_EQ(f.battle->countStrategicTargets(), 4u);
}
