/*
 * Checks a battle by the HP, mana and flags it leaves behind and by the exact calls its owner
 * receives. A test builds its own BattleFixture, usually sets rules before start(), edits the
 * running battle through A, then calls a method and compares. Targets 0 to 3 are heroes, 4 is the
 * boss, and 5 upwards are minions by their place in the list. Expected damage is the power times 1
 * for plain against plain, 1.5 between plain and an element, and 0 for an element against itself,
 * rounded down.
 */
#include <gtest/gtest.h>

#include <functional>

#include "battle/battle_fixture.h"

using A = BattleTestAccess;

TEST(Battle, SetUpRollsThreeDrawsPerHeroInOrder)
{
    BattleFixture f;
    // The seed is used twice: here to note twelve draws cut to 0..3, then in start() so that the
    // constructor draws the same ones. Hero i takes three in a row for level, HP and mana, so
    // Vesna (i = 2) uses draws 6, 7 and 8. An extra or swapped draw would shift what follows it.
    std::srand(77);
    int draws[12];
    for (int& d : draws) d = std::rand() & 3;
    Battle& b = f.start(20, 77);

    EXPECT_TRUE(f.log.contains("game: Knife fight : BEGIN !"));
    const char* const names[] = {"Ombel", "Tarsin", "Vesna", "Grey Vigil"};
    // These are multiplied by the battle's level, 20, and not by the hero's rolled level: Ombel
    // has 30 * 20 = 600 HP plus 0 to 3, even at level 23. The clocks in init are not rolled at
    // all.
    const unsigned hitDice[] = {30, 15, 10, 20}, mana[] = {5, 30, 25, 15}, init[] = {4, 5, 5, 3};
    for (unsigned i = 0; i < 4; ++i) {
        const Hero& h = b.hero(i);
        EXPECT_EQ(h.name, names[i]);
        EXPECT_EQ(h.job, i);
        EXPECT_EQ(h.level, 20u + draws[3 * i]) << i;
        EXPECT_EQ(h.hp, hitDice[i] * 20 + draws[3 * i + 1]) << i;
        EXPECT_EQ(h.mana, mana[i] * 20 + draws[3 * i + 2]) << i;
        EXPECT_EQ(h.clock, init[i]);
        // 4 is one past the last hero, so nobody guards this hero yet; the shield spell puts its
        // caster's index here.
        EXPECT_EQ(h.protector, 4u);
        EXPECT_FALSE(h.slowed || h.crippled || h.mute);
    }
    EXPECT_EQ(b.bossHp(), 5000u);
    EXPECT_EQ(b.bossElement(), 0u);
    EXPECT_EQ(b.bossClock(), 2u);
    EXPECT_EQ(b.phase(), 0u);
    EXPECT_TRUE(b.minions().empty());
    EXPECT_EQ(b.heroCount(), 4u);
    EXPECT_EQ(f.events.events.size(), 0u);
}

TEST(Battle, EveryCastSpellRowWithItsMessageManaCooldownAndSound)
{
    // prepare runs between start() and the cast, check after it. Both are handed the case's own
    // fixture, so the lambdas need no captures.
    struct Case {
        unsigned caster, spell, target;
        const char* message;
        const char* sound;  // nullptr: no sound at all
        std::function<void(BattleFixture&)> prepare, check;
    };
    auto none = [](BattleFixture&) {};
    // Power of spell s is 100 + s at every level; fire (1) against the plain boss gives 1.5.
    const Case cases[] = {
        {0, 0, 4, "Ombel strikes with his weapon against you.", "hit", none,
         [](BattleFixture& f) { EXPECT_EQ(f.battle->bossHp(), 4900u); }},
        {0, 1, 2, "Ombel strikes with mighty force against Vesna.", "hit", none,
         [](BattleFixture& f) { EXPECT_EQ(f.battle->bossHp(), 4899u); }},  // the target is ignored
        {0, 2, 2, "Ombel lends a protecting shield to Vesna.", "heal", none,
         [](BattleFixture& f) { EXPECT_EQ(f.battle->hero(2).protector, 0u); }},
        {3, 3, 4, "Grey Vigil strikes with deep-cut-no-jutsu against you.", "hit", none,
         [](BattleFixture& f) { EXPECT_EQ(f.battle->bossHp(), 4897u); }},
        {3, 4, NoTarget, "Grey Vigil strikes with thousand-cuts-no-jutsu.", "hit",
         [](BattleFixture& f) { A::minions(*f.battle) = {{0, 104, 0}, {1, 104, 0}, {2, 500, 1}}; },
         [](BattleFixture& f) {
             // Swipe has power 104 and hits plain, so the boss loses exactly that.
             EXPECT_EQ(f.battle->bossHp(), 4896u);
             // The first two die on exactly their 104 HP. A loop that moved on after removing one
             // would skip its neighbour and leave two minions here.
             ASSERT_EQ(f.battle->minions().size(), 1u);  // each present minion hit once
             // The survivor has element 1, so the plain blow counts 1.5 times: 104 * 1.5 = 156.
             EXPECT_EQ(f.battle->minions()[0].hp, 500u - 156);
         }},
        {1, 5, 2, "Tarsin casts heal on Vesna.", "heal", [](BattleFixture& f) { f.hero(2).hp = 10; },
         [](BattleFixture& f) { EXPECT_EQ(f.battle->hero(2).hp, 115u); }},
        {1, 5, 4, "Tarsin casts heal on you.", "heal", none,
         [](BattleFixture& f) { EXPECT_EQ(f.battle->bossHp(), 5000u); }},
        {1, 6, NoTarget, "Tarsin casts \"summon wave of prancing nurses\".", "heal",
         [](BattleFixture& f) { f.hero(0).hp = 0, f.hero(2).hp = 1, f.hero(3).hp = f.rules.maxHp(f.hero(3)) - 5; },
         [](BattleFixture& f) {
             // The spell heals 106: the dead hero goes from 0 to 106 and is reported as revived,
             // while the one with 1 HP rises to 107 without such a report.
             EXPECT_EQ(f.battle->hero(0).hp, 106u);  // a dead hero comes back
             EXPECT_TRUE(f.events.has("revive 0"));
             EXPECT_FALSE(f.events.has("revive 2"));
             EXPECT_EQ(f.battle->hero(2).hp, 107u);
             // He was 5 short of his maximum, so the heal of 106 is cut off there.
             EXPECT_EQ(f.battle->hero(3).hp, f.rules.maxHp(f.battle->hero(3)));
         }},
        {1, 7, 0, "Tarsin casts resurrection on Ombel.", "heal", [](BattleFixture& f) { f.hero(0).hp = 0; },
         [](BattleFixture& f) {
             // Resurrection gives a quarter of the maximum, rounded down; the power of 107 set for
             // it plays no part.
             EXPECT_EQ(f.battle->hero(0).hp, f.rules.maxHp(f.battle->hero(0)) / 4);
             EXPECT_TRUE(f.events.has("revive 0"));
         }},
        {1, 7, 2, "Tarsin casts resurrection on Vesna.", "heal", none,
         [](BattleFixture& f) { EXPECT_FALSE(f.events.has("revive 2")); }},
        {2, 8, 4, "Vesna casts holy ball on you.", "spell", none,
         [](BattleFixture& f) { EXPECT_EQ(f.battle->bossHp(), 4892u); }},
        {2, 9, 4, "Vesna casts fire ball on you.", "spell", none,
         [](BattleFixture& f) { EXPECT_EQ(f.battle->bossHp(), 5000u - 163); }},
        {2, 12, 1, "Vesna casts acid ball on Tarsin.", "spell", [](BattleFixture& f) { f.hero(1).hp = 500; },
         [](BattleFixture& f) { EXPECT_EQ(f.battle->hero(1).hp, 500u - 168); }},
        {2, 13, NoTarget, "Vesna casts holy storm.", "spell", none,
         [](BattleFixture& f) { EXPECT_EQ(f.battle->bossHp(), 4887u); }},
        {2, 16, NoTarget, "Vesna casts lightning storm.", "spell",
         [](BattleFixture& f) { A::minions(*f.battle) = {{0, 30, 3}, {2, 900, 0}}; },
         [](BattleFixture& f) {
             // Lightning on the plain boss: 116 * 1.5 = 174.
             EXPECT_EQ(f.battle->bossHp(), 5000u - 174);
             ASSERT_EQ(f.battle->minions().size(), 2u);
             EXPECT_EQ(f.battle->minions()[0].hp, 30u);  // its own element
             EXPECT_EQ(f.battle->minions()[1].hp, 900u - 174);
         }},
        {1, 18, 3, "Tarsin casts holy shield on Grey Vigil.", "spell", none,
         [](BattleFixture& f) { EXPECT_EQ(f.battle->hero(3).shield[0], 118u); }},
        {1, 22, 3, "Tarsin casts acid shield on Grey Vigil.", "spell",
         [](BattleFixture& f) { f.hero(3).shield[4] = 5; },
         [](BattleFixture& f) { EXPECT_EQ(f.battle->hero(3).shield[4], 122u); }},
        {1, 23, 4, "Tarsin casts an unknown but possibly reality-threatening spell on you.", nullptr, none,
         [](BattleFixture& f) {
             // Spell 23 lies outside the rule tables, so the cast must end with the log line and
             // the message, taking no mana.
             EXPECT_TRUE(f.log.contains("game: I cannot obey this command because I'm not a wombat."));
             EXPECT_EQ(f.battle->hero(1).mana, 1000u);
         }},
    };
    // A fresh fixture for each case keeps damage, cooldowns and shields from carrying over to the
    // next.
    for (const Case& c : cases) {
        BattleFixture f;
        // With no growth per level, the power does not depend on the levels rolled, 20 to 23.
        for (unsigned s = 0; s < Spell::Count; ++s)
            f.rules.spellPower[s] = 100 + s, f.rules.spellPowerUp[s] = 0, f.rules.spellManaCost[s] = 7,
            f.rules.spellCooldown[s] = 3;
        f.start();
        // Set after start(), which rolls the mana anew; the cost of 7 then leaves the 993 expected
        // below.
        f.hero(c.caster).mana = 1000;
        c.prepare(f);
        f.events.clear();
        f.battle->castSpell(c.caster, c.spell, c.target);
        SCOPED_TRACE(c.message);
        ASSERT_FALSE(f.events.messages.empty());
        EXPECT_EQ(f.events.messages[0], c.message);
        if (c.spell < Spell::Count) {
            EXPECT_EQ(f.battle->hero(c.caster).mana, 993u);
            EXPECT_EQ(f.battle->hero(c.caster).cooldown[c.spell], 3u);
        }
        // No case kills a hero or the boss, since either death plays a sound of its own and would
        // upset this count.
        int sounds = 0;
        for (const std::string& e : f.events.events) sounds += e.rfind("sound ", 0) == 0;
        EXPECT_EQ(sounds, c.sound ? 1 : 0);
        // The spell's sound must be the last call, after its hits and revivals.
        if (c.sound) {
            EXPECT_EQ(f.events.events.back(), std::string("sound ") + c.sound);
        }
        c.check(f);
    }
}

TEST(Battle, AttackFallbackCostingMoreThanTheManaLeftStopsAtZero)
{
    BattleFixture f;
    f.rules.spellManaCost[0] = 50;
    f.start();
    // castSpell takes the cost without refusing the cast. A plain unsigned 20 - 50 would wrap to
    // 4294967266, so the subtraction has to stop at 0.
    f.hero(0).mana = 20;
    f.battle->castSpell(0, 0, 4);
    EXPECT_EQ(f.battle->hero(0).mana, 0u);
}

TEST(Battle, CanCastRules)
{
    BattleFixture f;
    f.rules.spellManaCost[9] = 10;
    f.start();
    Hero& wizard = f.hero(2);
    EXPECT_TRUE(f.battle->canCast(2, 9, 4));
    // Vesna starts with at least 500 mana, so the cast above was affordable. The cost is 10: 9 is
    // refused, and exactly 10 is enough once the cooldown is out of the way.
    wizard.mana = 9;
    EXPECT_FALSE(f.battle->canCast(2, 9, 4));
    wizard.mana = 10;
    wizard.cooldown[9] = 1;
    EXPECT_FALSE(f.battle->canCast(2, 9, 4));
    wizard.cooldown[9] = 0;
    EXPECT_TRUE(f.battle->canCast(2, 13, NoTarget));
    // Rez only on the dead, everything else only on the living.
    f.hero(0).hp = 0;
    EXPECT_TRUE(f.battle->canCast(1, 7, 0));
    EXPECT_FALSE(f.battle->canCast(1, 5, 0));
    EXPECT_FALSE(f.battle->canCast(1, 7, 3));
    // A mute caster and a crippled fighter may only attack, cooldown or not.
    wizard.mute = true;
    // A running cooldown would block any other spell; for the attack it must be ignored, so that a
    // muted hero still has a move.
    wizard.cooldown[0] = 2;
    EXPECT_TRUE(f.battle->canCast(2, 0, 4));
    EXPECT_FALSE(f.battle->canCast(2, 9, 4));
    f.hero(3).crippled = true;
    EXPECT_FALSE(f.battle->canCast(3, 3, 4));
    f.hero(1).crippled = true;  // crippling does not silence a healer
    EXPECT_TRUE(f.battle->canCast(1, 5, 2));
}

TEST(Battle, ElementFactorsOnDamage)
{
    BattleFixture f;
    f.start();
    // The boss now has the fire ball's own element, so the factor is 0. The hit is still reported,
    // with amount 0, and the remark goes to the log and not to the owner.
    A::bossElement(*f.battle) = 1;
    f.battle->castSpell(2, 9, 4);  // fire ball on a fiery boss
    EXPECT_EQ(f.battle->bossHp(), 5000u);
    EXPECT_TRUE(f.log.contains("game: It's not very effective..."));
    EXPECT_TRUE(f.events.has("hit 4 0"));  // power 0 with the defaults
    EXPECT_EQ(f.events.events.back(), "sound spell");

    // A known HP replaces the rolled one. Element 3 on a hero makes 101 * 1.5 = 151.5, cut to 151;
    // the plain blow after it takes 101 more, 252 in all.
    f.hero(0).hp = 600;
    f.battle->damage(0, 101, 3);
    EXPECT_EQ(f.battle->hero(0).hp, 600u - 151);
    EXPECT_TRUE(f.events.has("hit 0 151"));  // what was lost, not the nominal 101
    f.battle->damage(0, 101, 0);
    EXPECT_EQ(f.battle->hero(0).hp, 600u - 252);
    // The factor also works the other way round: plain against element 1 gives 100 * 1.5 = 150.
    f.battle->damage(4, 100, 0);  // a plain hit on an elemental boss
    EXPECT_EQ(f.battle->bossHp(), 4850u);
}

TEST(Battle, TheShownHitIsTheHpLostForEveryPairOfElements)
{
    // Hits on the boss and on a minion in each element by each element: what the owner is told
    // is what the target lost, also when the factor makes it more or less than the nominal amount.
    BattleFixture f;
    f.start();
    for (unsigned attack = 0; attack < Element::Count; ++attack)
        for (unsigned defence = 0; defence < Element::Count; ++defence) {
            SCOPED_TRACE("attack " + std::to_string(attack) + " on " + std::to_string(defence));
            A::bossHp(*f.battle) = 5000;
            A::bossElement(*f.battle) = defence;
            // The fields are kind, HP and element. Both targets are renewed for each pair, with HP
            // far above any single hit, so nobody dies and the loss can be read as 5000 minus what
            // is left.
            A::minions(*f.battle) = {{0, 5000, defence}};
            f.events.clear();
            f.battle->damage(4, 101, attack);
            f.battle->damage(5, 101, attack);
            ASSERT_EQ(f.battle->minions().size(), 1u);
            // The boss's hit makes one event only, which is why the minion's hit is found at index
            // 1.
            EXPECT_EQ(f.events.events[0], "hit 4 " + std::to_string(5000 - f.battle->bossHp()));
            EXPECT_EQ(f.events.events[1], "minion hit 0 " + std::to_string(5000 - f.battle->minions()[0].hp));
        }
    // A blow beyond what is left shows what was left.
    f.hero(2).hp = 7;
    f.events.clear();
    f.battle->damage(2, 101, Element::Fire);
    EXPECT_EQ(f.events.events[0], "hit 2 7");
}

TEST(Battle, KillThresholds)
{
    BattleFixture f;
    f.start();
    // 50 - 49 leaves 1, which is still alive; the next single point kills. The death follows its
    // hit, and the sound comes last.
    f.hero(1).hp = 50;
    f.battle->damage(1, 49, 0);
    EXPECT_EQ(f.battle->hero(1).hp, 1u);
    EXPECT_FALSE(f.events.has("death 1"));
    f.battle->damage(1, 1, 0);
    EXPECT_EQ(f.battle->hero(1).hp, 0u);
    EXPECT_EQ(f.events.events, (std::vector<std::string>{"hit 1 49", "hit 1 1", "death 1", "sound hero death"}));

    f.events.clear();
    A::minions(*f.battle) = {{0, 30, 0}, {1, 40, 0}};
    // Both blows go to target 5, the first in the list. The survivor reports its new HP, the dead
    // one only its removal, and the minion with 40 HP then moves to the front.
    f.battle->damage(5, 29, 0);
    f.battle->damage(5, 1, 0);
    ASSERT_EQ(f.battle->minions().size(), 1u);
    EXPECT_EQ(f.battle->minions()[0].hp, 40u);
    EXPECT_EQ(f.events.events,
              (std::vector<std::string>{"minion hit 0 29", "minion 0 1", "minion hit 0 1", "minion- 0"}));
    // Target 9 means place 4 in a list of one, and must change nothing.
    f.battle->damage(9, 1000, 0);  // no such minion
    EXPECT_EQ(f.battle->minions().size(), 1u);

    f.events.clear();
    A::bossHp(*f.battle) = 100;
    f.battle->damage(4, 99, 0);
    EXPECT_EQ(f.battle->bossHp(), 1u);
    // The largest 32-bit amount must neither wrap nor be shown: the boss had 1 HP, so the hit
    // reads 1.
    f.battle->damage(4, 4294967295u, 0);
    EXPECT_EQ(f.battle->bossHp(), 0u);
    EXPECT_EQ(f.events.events,
              (std::vector<std::string>{"hit 4 99", "hit 4 1", "death 4", "sound boss death", "credits"}));
}

TEST(Battle, CreditsRequestedAtTheBossDeathEvenMidAreaSpell)
{
    BattleFixture f;
    f.rules.spellPower[14] = 100;
    f.start();
    A::bossHp(*f.battle) = 10;
    A::minions(*f.battle) = {{0, 30, 0}, {1, 500, 0}};
    // Fire storm does 100 * 1.5 = 150 but shows 10 on the boss, all he had. The credits are
    // requested at his death, yet the storm goes on through both minions and plays its sound last,
    // so the owner must accept calls after the credits.
    f.battle->castSpell(2, 14, NoTarget);
    EXPECT_EQ(f.events.events,
              (std::vector<std::string>{"say Vesna casts fire storm.", "hit 4 10", "death 4", "sound boss death",
                                        "credits", "minion hit 0 30", "minion- 0", "minion hit 0 150",
                                        "minion 0 350", "sound spell"}));
}

TEST(Battle, MinionHitsReachTheOwnerByListPositionAsTheListShrinks)
{
    // What the screen needs to keep its minion row in step: every hit with the HP it took,
    // then the survivor's new HP or its removal, by the position it has at that moment.
    BattleFixture f;
    f.rules.spellPower[4] = 50;   // swipe
    f.rules.spellPower[16] = 40;  // lightning storm
    f.start();
    A::minions(*f.battle) = {{0, 80, 0}, {1, 50, 0}, {2, 90, 3}};
    // 80 falls to 30, and the second minion dies at place 1. The third slides into that place, so
    // its hit of 75 is also reported for 1 and leaves 90 - 75 = 15.
    f.battle->castSpell(3, 4, NoTarget);
    EXPECT_EQ(f.events.events,
              (std::vector<std::string>{"say Grey Vigil strikes with thousand-cuts-no-jutsu.", "hit 4 50",
                                        "minion hit 0 50", "minion 0 30", "minion hit 1 50", "minion- 1",
                                        "minion hit 1 75", "minion 1 15", "sound hit"}));  // 1.5 x 50 on an element

    // A bolt in a minion's own element takes nothing and shows so.
    f.events.clear();
    // The bolt is worth 40 * 1.5 = 60, but the first minion has only 30 to lose. After its removal
    // the remaining one is at place 0.
    f.battle->castSpell(2, 16, NoTarget);
    EXPECT_EQ(f.events.events,
              (std::vector<std::string>{"say Vesna casts lightning storm.", "hit 4 60", "minion hit 0 30",
                                        "minion- 0", "minion hit 0 0", "minion 0 15", "sound spell"}));
    ASSERT_EQ(f.battle->minions().size(), 1u);
    // Places shift but the kind stays with its minion, which shows that the right one survived.
    EXPECT_EQ(f.battle->minions()[0].kind, 2u);
}

TEST(Battle, StatusesRepeatTheMessageButSetOnce)
{
    BattleFixture f;
    f.start();
    f.battle->inflictStatus(3, Status::Crippled);
    // The hero is already crippled, so the owner hears the message again but gets no second
    // "status+", whose final 1 is the number of Status::Crippled.
    f.battle->inflictStatus(3, Status::Crippled);
    EXPECT_TRUE(f.battle->hero(3).crippled);
    EXPECT_EQ(f.events.events, (std::vector<std::string>{"say Status crippled inflicted on Grey Vigil.", "status+ 3 1",
                                                         "say Status crippled inflicted on Grey Vigil."}));
}

TEST(Battle, CheckEndPrefersTheBossDeath)
{
    BattleFixture f;
    f.start();
    EXPECT_FALSE(f.battle->checkEnd());
    EXPECT_TRUE(f.events.events.empty());

    // With all heroes dead the boss has won, hence the victory sound.
    for (unsigned i = 0; i < 4; ++i) f.hero(i).hp = 0;
    EXPECT_TRUE(f.battle->checkEnd());
    EXPECT_EQ(f.events.events, (std::vector<std::string>{"say Sadly, no trace of them was ever found.", "sound victory"}));

    f.events.clear();
    // The heroes are still dead, so both sides have lost and the boss's fall decides. There is no
    // sound or credits request because his HP was set directly; those come from damage().
    A::bossHp(*f.battle) = 0;
    EXPECT_TRUE(f.battle->checkEnd());
    EXPECT_EQ(f.events.events, (std::vector<std::string>{"say The Overlord has fallen..."}));
}

TEST(Battle, PhaseFraction)
{
    BattleFixture f;
    f.start();
    EXPECT_DOUBLE_EQ(f.battle->phaseFraction(), 1.0);
    // Losing 750 of 5000 HP takes off half, so at that rate the first phase ends at 3500.
    A::bossHp(*f.battle) = 4250;
    EXPECT_DOUBLE_EQ(f.battle->phaseFraction(), 0.5);
    A::bossHp(*f.battle) = 3000;  // below the threshold before the boss's turn: far above 1
    EXPECT_GT(f.battle->phaseFraction(), 1.0);
    // In phase 2 the measure runs down to zero: 250 HP is a quarter of 1000.
    A::phase(*f.battle) = 2;
    A::bossHp(*f.battle) = 250;
    EXPECT_DOUBLE_EQ(f.battle->phaseFraction(), 0.25);
    // Changed after start() and still obeyed, so the battle reads the rules as they stand. A
    // division by this zero would give infinity, not the 0 expected.
    f.rules.bossHp[2] = 0;  // nothing left to measure
    EXPECT_EQ(f.battle->phaseFraction(), 0.0);
}
