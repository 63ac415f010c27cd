// The help texts of the command menus and the words for each reason the battle refuses one.
#include "battle_help.h"

#include <array>

#include "battle.h"

namespace {
using Refusal = Battle::Refusal;

// Row order matters: commandHelp picks rows 1 and 3 by number for Switch and Summon, so a moved
// row needs its case there moved too.
constexpr std::array<const char*, 4> rootTexts{{
    "Punch one hero; it needs no rest.",
    "An element: hit and be hit harder.",
    "Dark magic on one hero or on all.",
    "Call a minion to stand beside you.",
}};
static_assert(Element::Plain == 0 && Element::Acid == 4, "the texts are in element order");
constexpr std::array<const char*, Element::Count> elementTexts{{
    "Plain form: every hit as it is.",
    "Hit harder; immune to fire magic.",
    "Hit harder; immune to ice magic.",
    "Hit harder; immune to thunder.",
    "Hit harder; immune to acid magic.",
}};
// By curse id; the summons add the minion's HP.
constexpr std::array<const char*, Curse::Count> curseTexts{{
    "Punch one hero.",
    "Take another element.",
    "Study the heroes.",
    "A heavy bolt on one hero.",
    "A bolt on every hero.",
    "A plain blade that may slay outright.",
    "A plain blow that may cripple.",
    "Drains mana and may mute the hero.",
    "May slow down every hero.",
    "Strips one hero of every shield.",
    "A swarm of sprites",
    "A mageling",
    "A knifeling",
}};
constexpr std::array<const char*, Job::Count> jobNames{{"fighter", "healer", "wizard", "ninja"}};
constexpr std::array<const char*, 3> formNames{{"first", "second", "third"}};

// curse and argument must be the ones refusal() was asked about: Fallen names the hero at
// argument, which refusal() has already found to be below the hero count.
std::string reasonText(const Battle& battle, Refusal r, unsigned curse, unsigned argument)
{
    switch (r) {
    case Refusal::Allowed: return std::string();
    case Refusal::CoolingDown: {
        // tick() takes one off before it hands the boss a turn, so a count of 1 seen now is 0 on
        // the next turn.
        const unsigned turns = battle.curseCooldown(curse);
        return turns == 1 ? "Cooling down: ready next turn."
                          : "Cooling down: ready in " + std::to_string(turns) + " turns.";
    }
    case Refusal::Locked: {
        // An unknown curse gives 3, one past the last form name, and gets the plain text.
        const unsigned phase = Battle::unlockPhase(curse);
        return phase < formNames.size() ? std::string("Locked until your ") + formNames[phase] + " form." : "Locked.";
    }
    case Refusal::MinionsFull: return std::to_string(battle.rules().maxMinions) + " minions already: no more room.";
    case Refusal::SameElement: return "You already have this element.";
    case Refusal::Fallen: return battle.hero(argument).name + " has already fallen.";
    case Refusal::NoSuchCurse:
    case Refusal::BadArgument: break;
    }
    return "Not possible now.";
}

// unlockTestOnly serves entries whose target is still to be chosen: refusal() answers NoTarget
// with BadArgument for an aimed curse, and unlockPart turns that into Allowed, so the reason stays
// empty unless the curse itself is unknown, cooling down or locked.
HelpLine curseLine(const Battle& battle, unsigned curse, unsigned argument, bool unlockTestOnly)
{
    Refusal r = battle.refusal(curse, argument);
    if (unlockTestOnly) r = Battle::unlockPart(r);
    return {curse < curseTexts.size() ? curseTexts[curse] : "", reasonText(battle, r, curse, argument)};
}

// Summon is open while any summon passes the unlock test; closed, the one ready soonest speaks:
// the shortest cooldown, else the earliest form.
HelpLine summonRootLine(const Battle& battle)
{
    unsigned soonest = Curse::Count;
    Refusal soonestWhy = Refusal::Allowed;
    for (unsigned c : {Curse::Sprites, Curse::Mageling, Curse::Tomberry}) {
        const Refusal r = battle.unlockRefusal(c);
        if (r == Refusal::Allowed) return {rootTexts[3], std::string()};
        if (soonest == Curse::Count) {
            soonest = c;
            soonestWhy = r;
            continue;
        }
        const bool cooling = r == Refusal::CoolingDown;
        const bool soonestCooling = battle.curseCooldown(soonest) != 0;
        // A cooling summon beats a locked one; two cooling compare by turns left, two locked by
        // form, and a tie keeps the earlier. In the first form with the mageling at 2 turns, the
        // locked sprites are taken first, the mageling replaces them, and the locked knifeling
        // does not replace it.
        if (cooling != soonestCooling ? cooling
            : cooling                 ? battle.curseCooldown(c) < battle.curseCooldown(soonest)
                                      : Battle::unlockPhase(c) < Battle::unlockPhase(soonest)) {
            soonest = c;
            soonestWhy = r;
        }
    }
    return {rootTexts[3], reasonText(battle, soonestWhy, soonest, NoTarget)};
}
} // namespace

HelpLine commandHelp(const Battle& battle, HelpEntry entry)
{
    const unsigned id = entry.id;
    switch (entry.menu) {
    case HelpEntry::Root:
        if (id == 1) return {rootTexts[1], curseLine(battle, Curse::Switch, NoTarget, true).reason};
        if (id == 3) return summonRootLine(battle);
        return {id < rootTexts.size() ? rootTexts[id] : "", std::string()};
    case HelpEntry::Element:
        return {id < elementTexts.size() ? elementTexts[id] : "", curseLine(battle, Curse::Switch, id, false).reason};
    case HelpEntry::Curse: return curseLine(battle, id, NoTarget, true);
    case HelpEntry::Summon: {
        // NoTarget is the proper argument of a summon, so the full test applies and a full minion
        // list shows as the reason.
        HelpLine line = curseLine(battle, id, NoTarget, false);
        // An id below Curse::Sprites wraps to a huge unsigned value, so one test rejects ids on
        // both sides: 12 gives kind 2, 3 gives none.
        const unsigned kind = id - Curse::Sprites;
        if (kind < MinionKind::Count) line.text += ", " + std::to_string(battle.rules().minionHp[kind]) + " HP.";
        return line;
    }
    case HelpEntry::Target: {
        if (id >= battle.heroCount()) return {};
        const Hero& hero = battle.hero(id);
        std::string text = hero.name + ", " + (hero.job < jobNames.size() ? jobNames[hero.job] : "hero") + ": " +
                           std::to_string(hero.hp) + "/" + std::to_string(battle.rules().maxHp(hero)) + " HP";
        // Punch stands in for whichever curse is being aimed, as refusal() tests the hero alike
        // for them all. It is open from phase 0, so with no cooldown running the only reason left
        // is a fallen hero.
        return {std::move(text), curseLine(battle, Curse::Punch, id, false).reason};
    }
    }
    return {};
}
