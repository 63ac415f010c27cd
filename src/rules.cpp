/*
 * Fills the battle's numbers from a parsed JSON document and works out what the battle asks of
 * them: a hero's hit points, a spell's power, the factor between two elements. load() passes each
 * number through readUint(), which writes the field or leaves it alone, so a value of the wrong
 * type spoils nothing but itself. The formulas read the same fields when they are called, so
 * load() has to run first for the file's numbers to count. The name functions are static and rest
 * only on fixed strings and the order of the enums.
 */
#include "rules.h"

#include <cstdint>

namespace {

// Stores the value when JSON can convert it to an unsigned 32-bit integer (non-negative
// integers and reals in range, booleans, null); anything else leaves the field as it was.
void readUint(const Json::Value& value, unsigned& field)
{
    // A double holds this bound exactly, so the comparison with a real below is exact too.
    const double maxUint = 4294967295.0;
    switch (value.type()) {
    case Json::nullValue:
        field = 0;
        break;
    case Json::booleanValue:
        field = value.asBool() ? 1 : 0;
        break;
    case Json::intValue:
        if (value.asLargestInt() >= 0 && value.asLargestInt() <= INT64_C(4294967295))
            field = static_cast<unsigned>(value.asLargestInt());
        break;
    case Json::uintValue:
        if (value.asLargestUInt() <= UINT64_C(4294967295))
            field = static_cast<unsigned>(value.asLargestUInt());
        break;
    case Json::realValue:
        // The range is tested before the cast because converting a double that does not fit is
        // undefined behaviour; a NaN fails both comparisons. The cast drops the fraction, so 12.9
        // is stored as 12.
        if (value.asDouble() >= 0.0 && value.asDouble() <= maxUint)
            field = static_cast<unsigned>(value.asDouble());
        break;
    default:
        break;
    }
}

static_assert(Element::Plain == 0 && Element::Fire == 1 && Element::Ice == 2 && Element::Lightning == 3 &&
                  Element::Acid == 4,
              "the name tables are in element order");
const char* const elementNoun[Element::Count] = {"holy", "fire", "ice", "lightning", "acid"};
const char* const elementAdjective[Element::Count] = {"unholy", "fiery", "frozen", "electrifying", "corrosive"};

} // namespace

// The text has no subject, so it reads on after a file's name. load() makes the same test but
// returns without a word, so a caller that wants the reason has to ask here.
std::string rulesDocumentProblem(const Json::Value& document)
{
    return document.isObject() ? std::string() : "does not hold a JSON object";
}

Rules::Rules(const zeph::Logger& parent) : _log(parent) { _log.setLevel(zeph::Debug); }

void Rules::load(const Json::Value& document)
{
    if (!document.isObject()) return;

    const Json::Value& boss = document["boss"];
    if (boss.isObject()) {
        // Indexing a const Json::Value with a missing key yields a null value, and readUint()
        // turns null into 0. A "boss" object without "init" therefore sets bossInit to 0, while a
        // document without "boss" keeps the defaults.
        const Json::Value& hp = boss["hp"];
        // A list of any other length is ignored whole, but in a list of three each entry stands
        // alone: [6000, "x", 900] over the defaults gives 6000, 3500 and 900.
        if (hp.isArray() && hp.size() == 3)
            for (Json::ArrayIndex k = 0; k < 3; ++k) readUint(hp[k], bossHp[k]);
        readUint(boss["init"], bossInit);
    }
    _log.error("Boss: ", bossHp[0], "/", bossHp[1], "/", bossHp[2], ", ", bossInit);

    const Json::Value& jobs = document["jobs"];
    if (jobs.isObject()) {
        static_assert(Job::Fighter == 0 && Job::Healer == 1 && Job::Wizard == 2 && Job::Ninja == 3,
                      "the keys are in job order");
        const char* const names[Job::Count] = {"fighter", "healer", "wizard", "ninja"};
        for (unsigned job = 0; job < Job::Count; ++job) {
            const Json::Value& j = jobs[names[job]];
            // A job that is missing or not an object keeps all its numbers. One that is present
            // should give all three keys, as an absent one reads as null and becomes 0.
            if (!j.isObject()) continue;
            readUint(j["hit_dice"], hitDice[job]);
            readUint(j["mana_pool"], manaPool[job]);
            readUint(j["init"], jobInit[job]);
        }
    }

    const Json::Value& spells = document["spells"];
    if (spells.isObject()) {
        // An elemental family's four variants share one object; element 0 has its own.
        struct Entry {
            const char* key;
            unsigned first, count;
        };
        // Every element but Plain, which has an entry of its own because it comes first in its
        // family.
        const unsigned elemental = Element::Count - 1;
        const Entry entries[] = {
            {"attack", Spell::Attack, 1},
            {"smite", Spell::Smite, 1},
            {"slice", Spell::Slice, 1},
            {"swipe", Spell::Swipe, 1},
            {"protect", Spell::Protect, 1},
            {"heal", Spell::Heal, 1},
            {"nurse", Spell::Nurse, 1},
            {"rez", Spell::Rez, 1},
            {"nuke", Spell::Nuke, 1},
            {"nuke_elem", Spell::Nuke + Element::Fire, elemental},
            {"aoe", Spell::Aoe, 1},
            {"aoe_elem", Spell::Aoe + Element::Fire, elemental},
            {"shield", Spell::Shield, 1},
            {"shield_elem", Spell::Shield + Element::Fire, elemental},
        };
        for (const Entry& e : entries) {
            const Json::Value& s = spells[e.key];
            if (!s.isObject()) continue;
            // The same object is read once for each id it covers: "nuke_elem" starts at Nuke + 1
            // and covers four ids, so its "power" lands in Nuke + 1 to Nuke + 4.
            for (unsigned id = e.first; id < e.first + e.count; ++id) {
                readUint(s["power"], spellPower[id]);
                readUint(s["utility"], spellUtility[id]);
                readUint(s["cooldown"], spellCooldown[id]);
                readUint(s["manacost"], spellManaCost[id]);
                readUint(s["powerup"], spellPowerUp[id]);
            }
        }
    }

    const Json::Value& curses = document["curses"];
    if (curses.isObject()) {
        struct Entry {
            const char* key;
            unsigned id;
        };
        // Switch and Scan have no key here, so their numbers stay at the defaults whatever the
        // file says.
        const Entry entries[] = {
            {"punch", Curse::Punch},     {"storm", Curse::Storm},       {"strike", Curse::Strike},
            {"vorpal", Curse::Vorpal},   {"cripple", Curse::Cripple},   {"drain", Curse::Drain},
            {"mud", Curse::Mud},         {"dispel", Curse::Dispel},     {"sprites", Curse::Sprites},
            {"tomberry", Curse::Tomberry}, {"mageling", Curse::Mageling},
        };
        for (const Entry& e : entries) {
            const Json::Value& c = curses[e.key];
            if (!c.isObject()) continue;
            readUint(c["power"], cursePower[e.id]);
            readUint(c["utility"], curseUtility[e.id]);
            readUint(c["cooldown"], curseCooldown[e.id]);
        }
    }
}

unsigned Rules::maxHp(const Hero& hero) const
{
    // With the default hit dice a Fighter of level 10 has 30 * 10 = 300. A job out of range gives
    // 0 instead of reading past the array.
    return hero.job < Job::Count ? hitDice[hero.job] * hero.level : 0;
}

unsigned Rules::spellPowerFor(unsigned spell, const Hero& caster) const
{
    // The power-up counts once per caster level and the base power once: a power-up of 1 and a
    // power of 10 give 30 at level 20. An unknown spell has power 0.
    const unsigned value = spell < Spell::Count ? spellPowerUp[spell] * caster.level + spellPower[spell] : 0;
    _log.debug("Spell power of ", spell, " for ", caster.job, " is ", value, ".");
    return value;
}

double Rules::elementFactor(unsigned attackElement, unsigned defenderElement) const
{
    // A Plain defender is settled first, or Plain against Plain would fall into the same-element
    // case below and get that factor, 0.0 by default, instead of 1.0. With the defaults, fire does
    // 1.5 against Plain or ice and 0.0 against fire.
    if (defenderElement == Element::Plain) return attackElement == Element::Plain ? 1.0 : elementBonus;
    if (attackElement == defenderElement) {
        _log.debug("It's not very effective...");
        return sameElementFactor;
    }
    return elementBonus;
}

// Relies on the families standing in the order Nuke, Aoe, Shield, with Shield running to the end
// of the enum. Subtracting the result from a family's spell gives its element: Aoe + 2 has the
// base Aoe, which leaves 2, Ice. Any other id is its own base.
unsigned Rules::spellFamilyBase(unsigned spell)
{
    if (spell >= Spell::Nuke && spell < Spell::Aoe) return Spell::Nuke;
    if (spell >= Spell::Aoe && spell < Spell::Shield) return Spell::Aoe;
    if (spell >= Spell::Shield && spell < Spell::Count) return Spell::Shield;
    return spell;
}

std::string Rules::statusName(unsigned status)
{
    switch (status) {
    case Status::Slowed: return "slowed";
    case Status::Crippled: return "crippled";
    case Status::Mute: return "mute";
    default: return "mutated";
    }
}

std::string Rules::spellName(unsigned spell)
{
    switch (spell) {
    case Spell::Attack: return "his weapon";
    case Spell::Smite: return "mighty force";
    case Spell::Protect: return "a protecting shield";
    case Spell::Slice: return "deep-cut-no-jutsu";
    case Spell::Swipe: return "thousand-cuts-no-jutsu";
    case Spell::Heal: return "heal";
    case Spell::Nurse: return "\"summon wave of prancing nurses\"";
    case Spell::Rez: return "resurrection";
    default: break;
    }
    // Has to come before the table lookup. What passes is taken for a family spell, so a new
    // single spell needs a case above: its base would be itself, and it would be named "holy
    // shield".
    if (spell >= Spell::Count) return "an unknown but possibly reality-threatening spell";
    const unsigned base = spellFamilyBase(spell);
    const std::string noun = elementNoun[spell - base];
    if (base == Spell::Nuke) return noun + " ball";
    if (base == Spell::Aoe) return noun + " storm";
    return noun + " shield";
}

std::string Rules::curseName(unsigned curse, unsigned element)
{
    // The element only shows in the names that use the adjective, so Storm with Ice is "frozen
    // storm" while Drain reads the same for every element. An element out of range gets the
    // fallback words instead of an index past the table.
    const std::string adjective = element < Element::Count ? elementAdjective[element] : "frankly unexplainable";
    switch (curse) {
    case Curse::Punch: return adjective + " punch";
    case Curse::Switch: return "switch";
    case Curse::Scan: return "scan";
    case Curse::Strike: return adjective + " curse";
    case Curse::Storm: return adjective + " storm";
    case Curse::Vorpal: return "lethal strike";
    case Curse::Cripple: return "crippling blow";
    case Curse::Drain: return "soul-draining curse";
    case Curse::Mud: return "flood of mud";
    case Curse::Dispel: return "magical disjunction";
    case Curse::Sprites: return "swarm of healing sprites";
    case Curse::Mageling: return "mageling minion against your foes";
    case Curse::Tomberry: return "deadly knifeling";
    default: return adjective + " MISSINGNO";
    }
}
