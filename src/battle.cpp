/*
 * Holds the part of a battle that both sides share: rolling the heroes, casting, damage, statuses
 * and the end test. Targets share one numbering: heroes from 0, the boss at _heroCount, minions
 * after it, and NoTarget for none. castSpell pays the cost, then sends its strikes through damage,
 * which applies the element factor, lowers hit points and tells the owner. It does not ask canCast
 * itself, so that question belongs to the caller.
 */
#include "battle.h"

#include <algorithm>
#include <cstdint>

#include "battle_random.h"
#include "zeph/core/assert.h"

namespace {
const char* const heroNames[Job::Count] = {"Ombel", "Tarsin", "Vesna", "Grey Vigil"};
}

Battle::Battle(const zeph::Logger& parent, BattleEvents* owner, const Rules* rules, const Knowledge* knowledge,
               unsigned level)
    : _log(parent), _owner(owner), _messageText(owner && owner->wantsMessageText()), _rules(rules),
      _knowledge(knowledge)
{
    ZEPH_ASSERT(owner);
    ZEPH_ASSERT(rules);
    ZEPH_ASSERT(knowledge);
    // heroNames has Job::Count entries and is indexed up to heroCount below.
    ZEPH_ASSERT(rules->heroCount == Job::Count);
    _log.setLevel(zeph::Debug);
    _log.debug("Knife fight : BEGIN !");

    _bossHp = rules->bossHp[0];
    _bossElement = Element::Plain;
    _curseCooldown.fill(0);
    _bossClock = rules->bossInit;
    _phase = 0;
    _heroCount = rules->heroCount;
    _clockCursor = 0;

    _heroes.reserve(_heroCount);
    for (unsigned job = 0; job < _heroCount; ++job) {
        Hero h;
        h.name = heroNames[job];
        h.job = job;
        // Three draws per hero, in this order.
        h.level = level + (static_cast<unsigned>(battleRand()) & 3);
        // Hit points and mana grow with the battle's base level, not the hero's own rolled level:
        // a hit die of 10 at level 20 gives 200 to 203.
        h.hp = rules->hitDice[job] * level + (static_cast<unsigned>(battleRand()) & 3);
        h.mana = rules->manaPool[job] * level + (static_cast<unsigned>(battleRand()) & 3);
        // No hero has the index _heroCount, so each one starts without a protector.
        h.protector = _heroCount;
        h.clock = rules->jobInit[job];
        _heroes.push_back(h);
    }
}

unsigned Battle::targetHp(unsigned target) const
{
    if (target < _heroCount) return _heroes[target].hp;
    if (target == _heroCount) return _bossHp;
    // With four heroes, target 5 is minion 0. An index past the list yields 0 hit points, the same
    // answer as for the dead.
    const unsigned k = target - _heroCount - 1;
    return target != NoTarget && k < _minions.size() ? _minions[k].hp : 0;
}

// The two status tests return before mana, cooldown and target are looked at, so a muted healer
// may attack even with no mana left. Otherwise a target with hit points accepts anything but Rez,
// and one without accepts only Rez.
bool Battle::canCast(unsigned hero, unsigned spell, unsigned target) const
{
    if (hero >= _heroCount || spell >= Spell::Count) return false;
    const Hero& h = _heroes[hero];
    // Silence stops the casters and a crippling blow the fighters, but anyone can still hit.
    if (h.mute && (h.job == Job::Healer || h.job == Job::Wizard)) return spell == Spell::Attack;
    if (h.crippled && (h.job == Job::Fighter || h.job == Job::Ninja)) return spell == Spell::Attack;
    if (_rules->spellManaCost[spell] > h.mana) return false;
    if (h.cooldown[spell] != 0) return false;
    if (target == NoTarget) return true;
    return targetHp(target) != 0 ? spell != Spell::Rez : spell == Spell::Rez;
}

void Battle::castSpell(unsigned hero, unsigned spell, unsigned target)
{
    if (hero >= _heroCount) return;
    Hero& caster = _heroes[hero];
    _owner->heroActs(hero);

    _say([&] {
        const char* verb = " casts ";
        const char* preposition = " on ";
        if (spell == Spell::Attack || spell == Spell::Smite || spell == Spell::Slice || spell == Spell::Swipe)
            verb = " strikes with ", preposition = " against ";
        else if (spell == Spell::Protect)
            verb = " lends ", preposition = " to ";
        std::string message = caster.name + verb + Rules::spellName(spell);
        if (target == _heroCount)
            message += std::string(preposition) + "you";
        else if (target < _heroCount)
            message += preposition + _heroes[target].name;
        else if (target != NoTarget)
            message += std::string(preposition) + "a minion";
        return message + ".";
    });

    // An unknown spell has been announced by now, but it must leave before the cost and cooldown
    // tables are indexed with it.
    if (spell >= Spell::Count) {
        _log.debug("I cannot obey this command because I'm not a wombat.");
        return;
    }

    // An attack fallback may cost more than the caster has left: mana stops at 0.
    const unsigned cost = _rules->spellManaCost[spell];
    caster.mana = caster.mana > cost ? caster.mana - cost : 0;
    caster.cooldown[spell] = _rules->spellCooldown[spell];
    _log.trace(caster.name, " spent ", cost, " - left : ", caster.mana);
    if (_log.dispatcher() && _log.level() >= zeph::Trace) // the name is composed only to be logged
        _log.trace(Rules::spellName(spell), " in cooldown for ", caster.cooldown[spell], " turns.");

    const unsigned boss = _heroCount;
    // Elemental variants share the case of their family's base, and the distance from that base is
    // the element: Spell::Aoe + 2 strikes with element 2.
    switch (Rules::spellFamilyBase(spell)) {
    case Spell::Attack:
    case Spell::Smite:
    case Spell::Slice:
        damage(boss, _rules->spellPowerFor(spell, caster), Element::Plain);
        _play(BattleSound::Hit);
        break;
    case Spell::Protect:
        if (target < _heroCount) _heroes[target].protector = hero;
        _play(BattleSound::Heal);
        break;
    case Spell::Swipe:
    case Spell::Aoe: {
        const unsigned element = spell == Spell::Swipe ? Element::Plain : spell - Spell::Aoe;
        damage(boss, _rules->spellPowerFor(spell, caster), element);
        // Each minion present when the spell began takes exactly one hit, even as the dead
        // ones leave the list.
        const size_t present = _minions.size();
        // When a minion dies the next one slides into its place, so index moves on only if the
        // list kept its size. If the first of three dies, index stays 0 and the second is hit
        // there.
        size_t index = 0;
        for (size_t n = 0; n < present && index < _minions.size(); ++n) {
            const size_t before = _minions.size();
            damage(boss + 1 + static_cast<unsigned>(index), _rules->spellPowerFor(spell, caster), element);
            if (_minions.size() == before) ++index;
        }
        _play(spell == Spell::Swipe ? BattleSound::Hit : BattleSound::Spell);
        break;
    }
    case Spell::Heal:
        if (target < _heroCount) {
            Hero& t = _heroes[target];
            // Summed in 64 bits, so a huge heal cannot wrap around before it is capped at the
            // maximum.
            const uint64_t healed = uint64_t(t.hp) + _rules->spellPowerFor(spell, caster);
            t.hp = static_cast<unsigned>(std::min<uint64_t>(healed, _rules->maxHp(t)));
        }
        _play(BattleSound::Heal);
        break;
    case Spell::Nurse:
        for (unsigned i = 0; i < _heroCount; ++i) {
            Hero& t = _heroes[i];
            const bool wasDead = t.hp == 0;
            const uint64_t healed = uint64_t(t.hp) + _rules->spellPowerFor(spell, caster);
            t.hp = static_cast<unsigned>(std::min<uint64_t>(healed, _rules->maxHp(t)));
            // A hero the nurses bring back must not go on showing its tomb.
            if (wasDead && t.hp != 0) _owner->showRevive(i);
        }
        _play(BattleSound::Heal);
        break;
    case Spell::Rez:
        // On a living hero this changes nothing, though the mana and cooldown are already spent.
        if (target < _heroCount && _heroes[target].hp == 0) {
            // Integer division: a maximum of 203 brings the hero back with 50.
            _heroes[target].hp = _rules->maxHp(_heroes[target]) / 4;
            _owner->showRevive(target);
        }
        _play(BattleSound::Heal);
        break;
    case Spell::Nuke:
        // The target is passed on unchecked because damage ignores one that does not exist.
        damage(target, _rules->spellPowerFor(spell, caster), spell - Spell::Nuke);
        _play(BattleSound::Spell);
        break;
    case Spell::Shield:
        // A new shield replaces the old value for that element; the two do not add up.
        if (target < _heroCount) _heroes[target].shield[spell - Spell::Shield] = _rules->spellPowerFor(spell, caster);
        _play(BattleSound::Spell);
        break;
    }
}

void Battle::damage(unsigned target, unsigned amount, unsigned element)
{
    _log.trace("Damaging ", target, " for ", amount, " of type ", element, ".");
    const bool isMinion = target > _heroCount && target != NoTarget && target - _heroCount - 1 < _minions.size();
    if (target > _heroCount && !isMinion) return;  // no such target: nothing to hit

    unsigned defender = Element::Plain;
    if (target == _heroCount) defender = _bossElement;
    if (isMinion) defender = _minions[target - _heroCount - 1].element;
    const double factor = _rules->elementFactor(element, defender);
    // Truncated toward zero; a product beyond the unsigned range saturates instead of wrapping
    // into a small hit.
    const double product = factor * amount;
    const unsigned dealt = product >= 4294967295.0 ? 4294967295u : static_cast<unsigned>(product);

    // The number shown is what the target loses: the dealt amount, or what it had left.
    if (target < _heroCount) {
        Hero& h = _heroes[target];
        // The hit is reported before the hit points drop, so an owner reading the battle here
        // still sees the old value.
        _owner->showHit(target, std::min(dealt, h.hp));
        if (h.hp > dealt) {
            h.hp -= dealt;
        } else {
            h.hp = 0;
            _owner->showDeath(target);
            _play(BattleSound::HeroDeath);
        }
    } else if (target == _heroCount) {
        _owner->showHit(target, std::min(dealt, _bossHp));
        if (_bossHp > dealt) {
            _bossHp -= dealt;
        } else {
            _bossHp = 0;
            _owner->showDeath(target);
            _play(BattleSound::BossDeath);
            _owner->showCredits();
        }
    } else {
        const unsigned k = target - _heroCount - 1;
        Minion& m = _minions[k];
        _owner->minionHit(k, std::min(dealt, m.hp));
        if (m.hp > dealt) {
            m.hp -= dealt;
            _owner->minionChanged(k, m);
        } else {
            // Erased before the owner is told, and k is the place it had. Later minions have moved
            // down by one, so target numbers kept from before now point one minion further on.
            _minions.erase(_minions.begin() + k);
            _owner->minionRemoved(k);
        }
    }
}

void Battle::inflictStatus(unsigned hero, unsigned status)
{
    if (hero >= _heroCount) return;
    Hero& h = _heroes[hero];
    _say([&] { return "Status " + Rules::statusName(status) + " inflicted on " + h.name + "."; });
    // A status other than these three leaves flag null. In that case, and when the hero already
    // has the status, the message is still said but statusSet is not called.
    bool* flag = status == Status::Slowed ? &h.slowed
                 : status == Status::Crippled ? &h.crippled
                 : status == Status::Mute ? &h.mute
                                          : nullptr;
    if (flag && !*flag) {
        *flag = true;
        _owner->statusSet(hero, status);
    }
}

// Measures what is left of the current phase only. With thresholds 1000, 600 and 300, phase 1 runs
// from 600 down to 300, so 450 hit points give 150 / 300 = 0.5. The last phase runs down to 0.
double Battle::phaseFraction() const
{
    const unsigned next = _phase >= 2 ? 0 : _rules->bossHp[_phase + 1];
    const unsigned span = _rules->bossHp[std::min(_phase, 2u)] - next;
    // Equal thresholds leave nothing to measure: show the bar empty rather than divide by 0.
    if (span == 0) return 0.0;
    return static_cast<double>(_bossHp - next) / static_cast<double>(span);
}

bool Battle::checkEnd()
{
    // Tested before the heroes, so if both sides are down the boss has lost.
    if (_bossHp == 0) {
        _say("The Overlord has fallen...");
        return true;
    }
    for (const Hero& h : _heroes)
        if (h.hp != 0) return false;
    _say("Sadly, no trace of them was ever found.");
    _play(BattleSound::BossVictory);
    return true;
}

void Battle::say(const std::string& message) { _owner->addMessage(message); }

void Battle::_say(const char* message)
{
    // Wrapped in a lambda to reach the template overload, which builds the string only for an
    // owner that wants text; any other gets an empty message, so the number of addMessage calls is
    // the same.
    _say([message] { return std::string(message); });
}

void Battle::_play(BattleSound sound) { _owner->playSound(sound); }
