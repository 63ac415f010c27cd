#pragma once
// Every number that shapes a battle, its defaults, and the small formulas and name tables
// the battle uses. Loaded once from "rules.json"; read-only afterwards.
#include <array>
#include <string>

#include <json/value.h>

#include "battle_types.h"
#include "zeph/core/log.h"

// Why `document` cannot be used as a rules file ("does not hold a JSON object"), or empty
// when it can; the game and vorn-sim refuse a document with the same words.
std::string rulesDocumentProblem(const Json::Value& document);

class Rules {
public:
    explicit Rules(const zeph::Logger& parent);

    // Overwrites fields from a parsed rules file; a non-object document changes nothing.
    void load(const Json::Value& document);

    unsigned maxHp(const Hero& hero) const;
    unsigned spellPowerFor(unsigned spell, const Hero& caster) const;
    double elementFactor(unsigned attackElement, unsigned defenderElement) const;

    static unsigned spellFamilyBase(unsigned spell);
    static std::string statusName(unsigned status);
    static std::string spellName(unsigned spell);
    static std::string curseName(unsigned curse, unsigned element);

    // Per job: Fighter, Healer, Wizard, Ninja.
    static_assert(Job::Fighter == 0 && Job::Healer == 1 && Job::Wizard == 2 && Job::Ninja == 3, "defaults by job");
    std::array<unsigned, Job::Count> hitDice{{30, 15, 10, 20}};
    std::array<unsigned, Job::Count> manaPool{{5, 30, 25, 15}};
    std::array<unsigned, Job::Count> jobInit{{4, 5, 5, 3}};
    // Starting HP, then the thresholds of phase 1 and phase 2.
    std::array<unsigned, 3> bossHp{{5000, 3500, 1000}};
    unsigned bossInit = 2;
    static_assert(MinionKind::Sprites == 0 && MinionKind::Mageling == 1 && MinionKind::Tomberry == 2,
                  "defaults by minion kind");
    std::array<unsigned, MinionKind::Count> minionHp{{30, 150, 200}};
    std::array<unsigned, Spell::Count> spellPower{{10}};
    std::array<unsigned, Spell::Count> spellUtility{};
    std::array<unsigned, Spell::Count> spellCooldown{};
    std::array<unsigned, Spell::Count> spellManaCost{};
    std::array<unsigned, Spell::Count> spellPowerUp{{1}};
    std::array<unsigned, Curse::Count> cursePower{{20}};
    std::array<unsigned, Curse::Count> curseUtility{};
    std::array<unsigned, Curse::Count> curseCooldown{};
    double elementBonus = 1.5;
    double sameElementFactor = 0.0;
    unsigned maxMinions = 5;
    unsigned heroCount = 4;

private:
    mutable zeph::Logger _log;
};
