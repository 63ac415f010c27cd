/*
 * Builds Rules objects, feeds them JSON and compares the numbers, names and formulas that come out
 * with literal expectations. The load cases keep two objects: one is changed by hand through a
 * lambda, the other reads the JSON that parse() returns, and expectSame() compares them field by
 * field while LogCapture holds what was logged. The name tables are checked over their ranges and
 * past the end. The last test reads rules.json from the data directory and asks mainly for
 * non-zero and descending numbers, so the file can be rebalanced without touching the test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <json/json.h>

#include "support/log_capture.h"
#include "rules.h"

namespace {

Json::Value parse(const std::string& text)
{
    Json::Value v;
    // A default Reader also takes a bare value as the whole document, which the "null" and "7"
    // cases need; strict mode would accept only an object or an array there.
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, v)) << text;
    return v;
}

void expectSame(const Rules& a, const Rules& b, const std::string& what)
{
    // A number added to Rules has to be added here too, otherwise the load cases cannot see it
    // change.
    EXPECT_EQ(a.hitDice, b.hitDice) << what;
    EXPECT_EQ(a.manaPool, b.manaPool) << what;
    EXPECT_EQ(a.jobInit, b.jobInit) << what;
    EXPECT_EQ(a.bossHp, b.bossHp) << what;
    EXPECT_EQ(a.bossInit, b.bossInit) << what;
    EXPECT_EQ(a.minionHp, b.minionHp) << what;
    EXPECT_EQ(a.spellPower, b.spellPower) << what;
    EXPECT_EQ(a.spellUtility, b.spellUtility) << what;
    EXPECT_EQ(a.spellCooldown, b.spellCooldown) << what;
    EXPECT_EQ(a.spellManaCost, b.spellManaCost) << what;
    EXPECT_EQ(a.spellPowerUp, b.spellPowerUp) << what;
    EXPECT_EQ(a.cursePower, b.cursePower) << what;
    EXPECT_EQ(a.curseUtility, b.curseUtility) << what;
    EXPECT_EQ(a.curseCooldown, b.curseCooldown) << what;
    EXPECT_EQ(a.elementBonus, b.elementBonus) << what;
    EXPECT_EQ(a.sameElementFactor, b.sameElementFactor) << what;
    EXPECT_EQ(a.maxMinions, b.maxMinions) << what;
    EXPECT_EQ(a.heroCount, b.heroCount) << what;
}

} // namespace

TEST(Rules, Defaults)
{
    vorn_test::LogCapture log;
    Rules r(log.logger("game"));
    EXPECT_EQ(r.hitDice, (std::array<unsigned, 4>{30, 15, 10, 20}));
    EXPECT_EQ(r.manaPool, (std::array<unsigned, 4>{5, 30, 25, 15}));
    EXPECT_EQ(r.jobInit, (std::array<unsigned, 4>{4, 5, 5, 3}));
    EXPECT_EQ(r.bossHp, (std::array<unsigned, 3>{5000, 3500, 1000}));
    EXPECT_EQ(r.bossInit, 2u);
    EXPECT_EQ(r.minionHp, (std::array<unsigned, 3>{30, 150, 200}));
    for (unsigned s = 0; s < Spell::Count; ++s) {
        // Only the weapon attack, id 0, has power before a file is loaded: 10, plus 1 per level.
        EXPECT_EQ(r.spellPower[s], s == 0 ? 10u : 0u) << s;
        EXPECT_EQ(r.spellPowerUp[s], s == 0 ? 1u : 0u) << s;
        EXPECT_EQ(r.spellUtility[s] + r.spellCooldown[s] + r.spellManaCost[s], 0u) << s;
    }
    for (unsigned c = 0; c < Curse::Count; ++c) {
        EXPECT_EQ(r.cursePower[c], c == 0 ? 20u : 0u) << c;
        EXPECT_EQ(r.curseUtility[c] + r.curseCooldown[c], 0u) << c;
    }
    EXPECT_EQ(r.elementBonus, 1.5);
    EXPECT_EQ(r.sameElementFactor, 0.0);
    EXPECT_EQ(r.maxMinions, 5u);
    EXPECT_EQ(r.heroCount, 4u);
}

// A null is taken as 0, a boolean as 0 or 1, and a number from 0 to 4294967295 with its fraction
// cut off, so 2.9 gives 2. Values such as -1, 4294967296, "5" or {} leave the old number in place
// and are named together in a single warning. Containers of the wrong shape are skipped without a
// warning: a root that is no object, "jobs": [], or an hp list of 2 or 4 entries instead of 3.
TEST(Rules, LoadEdgeCases)
{
    struct Case {
        const char* json;
        std::function<void(Rules&)> expect;  // applied to defaults gives the expected rules
        const char* bossLine;                // nullptr: nothing may be logged
        const char* kept = nullptr;          // the numbers named in the one warning, if any
    } cases[] = {
        {"{}", [](Rules&) {}, "Boss: 5000/3500/1000, 2"},
        {"[1, 2]", [](Rules&) {}, nullptr},
        {"null", [](Rules&) {}, nullptr},
        {"7", [](Rules&) {}, nullptr},
        {R"({"boss": 5, "jobs": [], "spells": "x", "curses": null, "other": {}})", [](Rules&) {},
         "Boss: 5000/3500/1000, 2"},
        // A present parent object: its missing keys read as null and store 0.
        {R"({"jobs": {"fighter": {"init": 7}}})",
         [](Rules& r) { r.hitDice[0] = 0, r.manaPool[0] = 0, r.jobInit[0] = 7; }, "Boss: 5000/3500/1000, 2"},
        {R"({"boss": {"hp": [1, 2]}})", [](Rules& r) { r.bossInit = 0; }, "Boss: 5000/3500/1000, 0"},
        {R"({"boss": {"hp": [1, 2, 3, 4], "init": 3}})", [](Rules& r) { r.bossInit = 3; },
         "Boss: 5000/3500/1000, 3"},
        {R"({"boss": {"hp": [600, "x", 50], "init": 3}})", [](Rules& r) { r.bossHp = {600, 3500, 50}, r.bossInit = 3; },
         "Boss: 600/3500/50, 3", "boss.hp[1]"},
        {R"({"boss": {"hp": [null, true, 2.9], "init": false}})", [](Rules& r) { r.bossHp = {0, 1, 2}, r.bossInit = 0; },
         "Boss: 0/1/2, 0"},
        {R"({"boss": {"hp": [-1, {}, []], "init": -5}})", [](Rules&) {}, "Boss: 5000/3500/1000, 2",
         "boss.hp[0], boss.hp[1], boss.hp[2], boss.init"},
        {R"({"boss": {"hp": "many", "init": "5"}})", [](Rules&) {}, "Boss: 5000/3500/1000, 2", "boss.init"},
        {R"({"boss": {"init": 4294967295}})", [](Rules& r) { r.bossInit = 4294967295u; },
         "Boss: 5000/3500/1000, 4294967295"},
        {R"({"boss": {"init": 4294967296}})", [](Rules&) {}, "Boss: 5000/3500/1000, 2", "boss.init"},
        {R"({"boss": {"init": 1e12}})", [](Rules&) {}, "Boss: 5000/3500/1000, 2", "boss.init"},
        {R"({"boss": {"init": 18446744073709551615}})", [](Rules&) {}, "Boss: 5000/3500/1000, 2", "boss.init"},
        {R"({"boss": {"init": true}})", [](Rules& r) { r.bossInit = 1; }, "Boss: 5000/3500/1000, 1"},
        {R"({"jobs": {"healer": 5, "wizard": {"hit_dice": -3, "mana_pool": 1.5, "init": null}, "ninja": {"hit_dice": 0}}})",
         [](Rules& r) { r.manaPool[2] = 1, r.jobInit[2] = 0, r.hitDice[3] = 0, r.manaPool[3] = 0, r.jobInit[3] = 0; },
         "Boss: 5000/3500/1000, 2", "jobs.wizard.hit_dice"},
        {R"({"spells": {"aoe_elem": {"power": -1, "cooldown": "2"}}, "curses": {"mud": {"power": 1e10}}})",
         [](Rules& r) {
             // One key fills a whole family: aoe_elem covers ids 14 to 17. The refused power and
             // cooldown stay as they were, the three absent keys store 0, and the warning names
             // each refused key once, not once per spell.
             for (unsigned s = 14; s <= 17; ++s) r.spellUtility[s] = 0, r.spellManaCost[s] = 0, r.spellPowerUp[s] = 0;
             r.curseUtility[8] = 0, r.curseCooldown[8] = 0;
         },
         "Boss: 5000/3500/1000, 2", "spells.aoe_elem.power, spells.aoe_elem.cooldown, curses.mud.power"},
        {R"({"spells": {"nuke_elem": {"power": 7, "utility": 1, "cooldown": 2, "manacost": 3, "powerup": 4}}})",
         [](Rules& r) {
             for (unsigned s = 9; s <= 12; ++s)
                 r.spellPower[s] = 7, r.spellUtility[s] = 1, r.spellCooldown[s] = 2, r.spellManaCost[s] = 3,
                 r.spellPowerUp[s] = 4;
         },
         "Boss: 5000/3500/1000, 2"},
        {R"({"spells": {"attack": {"power": 5}, "heal": "x"}})", [](Rules& r) { r.spellPower[0] = 5, r.spellPowerUp[0] = 0; },
         "Boss: 5000/3500/1000, 2"},
    };
    for (const Case& c : cases) {
        vorn_test::LogCapture log;
        // Both share one log, so the line count below also relies on the constructor logging
        // nothing.
        Rules expected(log.logger("game")), actual(log.logger("game"));
        c.expect(expected);
        actual.load(parse(c.json));
        expectSame(actual, expected, c.json);
        if (c.bossLine) {
            // The boss line comes first and at Error level even when nothing is wrong; a second
            // line appears only if numbers were refused. ASSERT stops the test here because the
            // indexing below would run past a shorter list.
            ASSERT_EQ(log.lines().size(), c.kept ? 2u : 1u) << c.json;
            EXPECT_EQ(log.lines()[0], std::string("game: ") + c.bossLine) << c.json;
            EXPECT_EQ(log.levels()[0], zeph::Error) << c.json;
            if (c.kept) {
                EXPECT_EQ(log.lines()[1], std::string("game: Rules: kept the defaults for ") + c.kept +
                                              " (not whole numbers from 0 to 4294967295).")
                    << c.json;
                EXPECT_EQ(log.levels()[1], zeph::Warning) << c.json;
            }
        } else {
            EXPECT_TRUE(log.lines().empty()) << c.json;
        }
    }
}

TEST(Rules, EveryKeyMapsToItsIds)
{
    vorn_test::LogCapture log;
    Rules r(log.logger("game"));
    r.load(parse(R"({
      "spells": {"attack": {"power": 100}, "smite": {"power": 101}, "protect": {"power": 102},
                 "slice": {"power": 103}, "swipe": {"power": 104}, "heal": {"power": 105},
                 "nurse": {"power": 106}, "rez": {"power": 107}, "nuke": {"power": 108},
                 "nuke_elem": {"power": 109}, "aoe": {"power": 113}, "aoe_elem": {"power": 114},
                 "shield": {"power": 118}, "shield_elem": {"power": 119}},
      "curses": {"punch": {"power": 200}, "strike": {"power": 203}, "storm": {"power": 204},
                 "vorpal": {"power": 205}, "cripple": {"power": 206}, "drain": {"power": 207},
                 "mud": {"power": 208}, "dispel": {"power": 209}, "sprites": {"power": 210},
                 "mageling": {"power": 211}, "tomberry": {"power": 212},
                 "switch": {"power": 9}, "scan": {"power": 9}}})"));
    // A family's plain spell and its elemental ones have separate keys. For id 11 the base is 8,
    // so the power is 100 + 8 + 1 = 109, the one given for nuke_elem; for id 8 itself it is 108.
    for (unsigned s = 0; s < Spell::Count; ++s) EXPECT_EQ(r.spellPower[s], 100 + Rules::spellFamilyBase(s) + (s - Rules::spellFamilyBase(s) != 0)) << s;
    // Loading takes no numbers for switch (1) and scan (2), so the 9 in the text must not show up
    // and the default 0 stays.
    for (unsigned c = 0; c < Curse::Count; ++c) EXPECT_EQ(r.cursePower[c], c == 1 || c == 2 ? 0u : 200 + c) << c;
}

TEST(Rules, FormulasAndElementFactors)
{
    vorn_test::LogCapture log;
    Rules r(log.logger("game"));
    Hero h;
    h.job = Job::Fighter;
    h.level = 22;
    // The default power and power-up give 10 + 1 x 22 = 32. Maximum HP is hit dice times level: 30
    // x 22 = 660 for the fighter and 10 x 22 = 220 for the wizard.
    EXPECT_EQ(r.spellPowerFor(Spell::Attack, h), 32u);
    EXPECT_TRUE(log.contains("game: Spell power of 0 for 0 is 32."));
    EXPECT_EQ(r.maxHp(h), 660u);
    h.job = Job::Wizard;
    EXPECT_EQ(r.maxHp(h), 220u);

    // An element against itself takes sameElementFactor, 0 by default, and logs the line, but
    // element 0 hits its own kind at 1.0. The other three pairs here get the bonus of 1.5.
    struct {
        unsigned attack, defender;
        double factor;
        bool notEffective;
    } cases[] = {{0, 0, 1.0, false}, {3, 0, 1.5, false}, {2, 2, 0.0, true}, {0, 2, 1.5, false}, {1, 4, 1.5, false}};
    for (const auto& c : cases) {
        // Without this, the line logged for 2 against 2 would still be found in the two rows after
        // it.
        log.clear();
        EXPECT_EQ(r.elementFactor(c.attack, c.defender), c.factor) << c.attack << " vs " << c.defender;
        EXPECT_EQ(log.contains("game: It's not very effective..."), c.notEffective) << c.attack << " vs " << c.defender;
    }
}

TEST(Rules, NameTables)
{
    // The spells of a family share its first id: 8 to 12 give 8, 13 to 17 give 13, 18 to 22 give
    // 18. The last entry stands for id 99, not 24: ids past the last family come back unchanged.
    const unsigned bases[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8, 8, 13, 13, 13, 13, 13, 18, 18, 18, 18, 18, 23, 99};
    for (unsigned s = 0; s < 25; ++s) EXPECT_EQ(Rules::spellFamilyBase(s == 24 ? 99 : s), bases[s]) << s;

    const char* const spells[] = {"his weapon", "mighty force", "a protecting shield", "deep-cut-no-jutsu",
                                  "thousand-cuts-no-jutsu", "heal", "\"summon wave of prancing nurses\"",
                                  "resurrection", "holy ball", "fire ball", "ice ball", "lightning ball",
                                  "acid ball", "holy storm", "fire storm", "ice storm", "lightning storm",
                                  "acid storm", "holy shield", "fire shield", "ice shield", "lightning shield",
                                  "acid shield", "an unknown but possibly reality-threatening spell"};
    for (unsigned s = 0; s < 24; ++s) EXPECT_EQ(Rules::spellName(s), spells[s]) << s;
    EXPECT_EQ(Rules::spellName(1000), spells[23]);

    const char* const statuses[] = {"slowed", "crippled", "mute", "mutated"};
    for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(Rules::statusName(s), statuses[s]);
    EXPECT_EQ(Rules::statusName(~0u), "mutated");

    // A leading * marks the names that take the element's adjective; the others read the same for
    // each element. The last entry is the fallback for unknown curses and takes an adjective as
    // well.
    const char* const curses[] = {"* punch", "switch", "scan", "* curse", "* storm", "lethal strike",
                                  "crippling blow", "soul-draining curse", "flood of mud", "magical disjunction",
                                  "swarm of healing sprites", "mageling minion against your foes",
                                  "deadly knifeling", "* MISSINGNO"};
    const char* const adjectives[] = {"unholy", "fiery", "frozen", "electrifying", "corrosive", "frankly unexplainable"};
    for (unsigned e = 0; e < 6; ++e)
        for (unsigned c = 0; c < 14; ++c) {
            std::string expected = curses[c];
            // substr(1) drops the star but keeps the space after it, so "* punch" with element 1
            // becomes "fiery punch".
            if (expected[0] == '*') expected = adjectives[e] + expected.substr(1);
            EXPECT_EQ(Rules::curseName(c, e == 5 ? 77 : e), expected) << c << " " << e;
        }
    EXPECT_EQ(Rules::curseName(0, 1), "fiery punch");
    EXPECT_EQ(Rules::curseName(3, 0), "unholy curse");
}

TEST(Rules, ShippedFileGivesEverySpellAndCurseItsNumbers)
{
    std::ifstream in(std::string(VORN_TEST_DATA_DIR) + "/rules.json");
    ASSERT_TRUE(in) << "rules.json missing from the data directory";
    Json::Value doc;
    Json::Reader reader;
    ASSERT_TRUE(reader.parse(in, doc));
    vorn_test::LogCapture log;
    Rules r(log.logger("game"));
    r.load(doc);
    // Utility and mana cost are 0 by default, so a family missing from the file or spelt
    // differently there would fail in these loops.
    for (unsigned s = 0; s < Spell::Count; ++s) EXPECT_GT(r.spellUtility[s], 0u) << s;
    // Ids 9, 14 and 19 stand for the elemental spells of their families, which share one key. The
    // protecting shield (2) and resurrection (7) are left out, so nothing is asked of their power.
    for (unsigned s : {1u, 3u, 4u, 5u, 6u, 8u, 9u, 13u, 14u, 18u, 19u}) EXPECT_GT(r.spellPower[s] + r.spellPowerUp[s], 0u) << s;
    // Starts at 1, since the weapon attack may cost no mana.
    for (unsigned s = 1; s < Spell::Count; ++s) EXPECT_GT(r.spellManaCost[s], 0u) << s;
    for (unsigned c : {0u, 3u, 4u, 5u, 6u, 7u}) EXPECT_GT(r.cursePower[c], 0u) << c;
    for (unsigned c : {5u, 6u, 7u, 8u}) EXPECT_GT(r.curseUtility[c], 0u) << c;
    // A punch on cooldown would leave every target entry of the boss's menus disabled.
    EXPECT_EQ(r.curseCooldown[Curse::Punch], 0u);
    EXPECT_LT(r.bossHp[2], r.bossHp[1]);
    EXPECT_LT(r.bossHp[1], r.bossHp[0]);
}
