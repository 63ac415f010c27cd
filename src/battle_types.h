#pragma once
// Ids, records and target numbering shared by the rules, the battle and its owner.
#include <array>
#include <string>

// Each id family is an unscoped enum inside a namespace: the ids index plain arrays and are
// stored as unsigned, yet their names stay out of the global namespace.
namespace Job {
enum Id : unsigned { Fighter = 0, Healer = 1, Wizard = 2, Ninja = 3, Count = 4 };
}

namespace Element {
// 0 is the plain element: "unholy" for the boss, "holy" for the heroes.
enum Id : unsigned { Plain = 0, Fire = 1, Ice = 2, Lightning = 3, Acid = 4, Count = 5 };
}

namespace Spell {
// The elemental families take their element from the id: element = id - family base.
enum Id : unsigned {
    Attack = 0,
    Smite = 1,
    Protect = 2,
    Slice = 3,
    Swipe = 4,
    Heal = 5,
    Nurse = 6,
    Rez = 7,
    Nuke = 8,     // 8-12
    Aoe = 13,     // 13-17
    Shield = 18,  // 18-22
    Count = 23
};
}

namespace Curse {
enum Id : unsigned {
    Punch = 0,
    Switch = 1,
    Scan = 2,
    Strike = 3,
    Storm = 4,
    Vorpal = 5,
    Cripple = 6,
    Drain = 7,
    Mud = 8,
    Dispel = 9,
    Sprites = 10,
    Mageling = 11,
    Tomberry = 12,
    Count = 13
};
}

namespace Status {
enum Id : unsigned { Slowed = 0, Crippled = 1, Mute = 2, Count = 3 };
}

namespace MinionKind {
// Kind = summoning curse id - Curse::Sprites.
enum Id : unsigned { Sprites = 0, Mageling = 1, Tomberry = 2, Count = 3 };
}

static_assert(Spell::Aoe - Spell::Nuke == Element::Count && Spell::Shield - Spell::Aoe == Element::Count &&
                  Spell::Count - Spell::Shield == Element::Count,
              "an elemental family holds one spell per element");
static_assert(Curse::Mageling - Curse::Sprites == MinionKind::Mageling &&
                  Curse::Tomberry - Curse::Sprites == MinionKind::Tomberry,
              "the summoning curses are in minion kind order");

// Targets: 0-3 heroes, 4 the boss, 5 + k minion k in summoning order, and this for none.
constexpr unsigned NoTarget = ~0u;

// The boss's target menu lists the heroes back to front, in the order they stand on screen:
// hero i is on row 3 - i. The mapping is its own inverse, so it also turns a row into a hero.
constexpr unsigned targetRowOfHero(unsigned heroOrRow) { return 3 - heroOrRow; }
constexpr unsigned heroOfTargetRow(unsigned row) { return targetRowOfHero(row); }

struct Hero {
    std::string name;
    unsigned job = 0;
    unsigned level = 0;
    unsigned hp = 0;    // 0 means dead
    unsigned mana = 0;  // spent by spells and the boss's drain; nothing restores it
    bool slowed = false;
    bool crippled = false;
    bool mute = false;
    std::array<unsigned, Spell::Count> cooldown{};   // in the hero's own turns; 0 = ready
    std::array<unsigned, Element::Count> shield{};   // strength of the last shield per element
    unsigned protector = 0;  // index of the protecting hero, or the hero count for nobody
    unsigned clock = 0;      // passes left before the hero acts
};

struct Minion {
    unsigned kind = 0;
    unsigned hp = 0;
    unsigned element = 0;  // the boss's element when it was summoned
};
