// The heroes' side of a battle: what a hero does when its clock runs out.
#include <cstdint>

#include "battle.h"
#include "battle_random.h"

namespace {
// Yields 0 to n - 1. n must not be zero, as the modulo would divide by it.
unsigned draw(unsigned n) { return static_cast<unsigned>(battleRand()) % n; }
}

// Returns a hero's index, or _heroCount when TargetWeakest is known and nobody is alive. Without
// that strategy the pick is random and may land on a dead hero.
unsigned Battle::chooseWeakling()
{
    unsigned result = _heroCount;
    if (!_knowledge->has(Strategy::TargetWeakest)) {
        result = draw(_heroCount);
    } else {
        const double factor = _knowledge->has(Strategy::WeighWeakling) ? 0.8 : 1.0;
        unsigned best = 0;
        for (unsigned i = 0; i < _heroCount; ++i) {
            if (_heroes[i].hp == 0) continue;
            // The product is cut to a whole number, so at factor 0.8 both 11 and 10 hp score 8;
            // the strict comparison below then keeps the earlier hero.
            const unsigned score = static_cast<unsigned>(_heroes[i].hp * factor);
            // While result is still _heroCount nobody is chosen, so the starting 0 in best is not
            // compared.
            if (result == _heroCount || score < best) result = i, best = score;
        }
    }
    _log.debug("Chose ", result, " as my weakling.");
    return result;
}

unsigned Battle::countStrategicTargets() const
{
    unsigned n = 1;  // the boss
    // A minion counts only when the fear of its kind is known; with neither fear the total stays
    // 1.
    for (const Minion& m : _minions)
        if ((m.kind == MinionKind::Sprites && _knowledge->has(Strategy::FearSprites)) ||
            (m.kind == MinionKind::Tomberry && _knowledge->has(Strategy::FearTomberries)))
            ++n;
    _log.trace("Counted ", n, " strategic targets.");
    return n;
}

unsigned Battle::countWeaklings() const
{
    unsigned n = 0;
    // The dead are not left out: 0 hp is below half of any maximum of 2 or more. Exactly half is
    // not weak: of 20, 10 does not count and 9 does.
    for (const Hero& h : _heroes)
        if (h.hp < _rules->maxHp(h) / 2) ++n;
    _log.trace("Counted ", n, " weaklings.");
    return n;
}

unsigned Battle::pickElement(unsigned target)
{
    unsigned e = draw(Element::Count);
    if (_knowledge->has(Strategy::AvoidBossElement))
        while (e == _bossElement) e = draw(Element::Count);
    // Replaces the element drawn above, whose random numbers are used up all the same.
    if (_knowledge->has(Strategy::CounterElement)) {
        switch (_bossElement) {
        case Element::Fire: e = Element::Ice; break;
        case Element::Lightning: e = Element::Acid; break;
        case Element::Acid: e = Element::Lightning; break;
        default: e = Element::Fire; break;
        }
    }
    _log.debug("Picking element ", e, " against ", target, ".");
    return e;
}

// _heroCount, one past the last hero, is the boss's target number. No canCast() is asked first,
// which makes this the fallback when a job's spells are refused.
void Battle::_attack(unsigned hero) { castSpell(hero, Spell::Attack, _heroCount); }

// Three gates come before the job's spells: panic, too few known strategies, and ActSmart missing
// or the hero mute. Each sends the hero to a plain attack.
void Battle::heroTurn(unsigned h)
{
    if (h >= _heroCount) return;
    const unsigned boss = _heroCount;
    _log.debug("Targeting... boss.");

    const unsigned weakling = chooseWeakling();
    const unsigned strategic = countStrategicTargets();
    const unsigned weak = countWeaklings();

    // Wide enough to add up several shares clamped to 4294967295, which would wrap in 32 bits.
    uint64_t confidence = 0;
    unsigned maxConfidence = 0, deadHero = _heroCount;
    for (unsigned i = 0; i < _heroCount; ++i) {
        maxConfidence += 150;
        const Hero& hero = _heroes[i];
        if (hero.hp == 0) {
            // A later dead hero replaces an earlier one, so Rez goes to the highest index.
            deadHero = i;
        } else {
            const unsigned maxHp = _rules->maxHp(hero);
            // With no maximum (zero hit dice) a living hero counts as healthy. A maximum that
            // wrapped in 32 bits can leave the share far beyond any unsigned: it is clamped.
            const double share = maxHp == 0 ? 150.0 : 100.0 * hero.hp / maxHp + 50.0;
            confidence += share < 4294967295.0 ? static_cast<unsigned>(share) : 4294967295u;
        }
    }
    const unsigned known = _knowledge->known();
    _log.trace("Confidence value : ", confidence, "/", maxConfidence, ".");
    _log.trace("Known strats : ", known, ".");

    // Three heroes at full, half and zero hp give 150 + 100 + 0 = 250 of 450, so draws 251 to 449
    // panic. With everyone at full hp no draw exceeds the sum. The check on h at the top keeps
    // maxConfidence above zero.
    if (draw(maxConfidence) > confidence) {
        _log.debug("Player ", h, " punches the boss in a panic !");
        return _attack(h);
    }
    if (draw(Knowledge::Count) >= known) {
        _log.debug("Player ", h, " enjoys punching the bad guy.");
        return _attack(h);
    }
    _log.debug("Player ", h, " ponders his options.");
    const Hero& self = _heroes[h];
    if (!_knowledge->has(Strategy::ActSmart) || self.mute) return _attack(h);
    _log.debug("Player ", h, " acts smart.");

    // With a living hero acting there is always a weakling, but a random pick may be dead.
    const bool hasWeakling = weakling < _heroCount;
    switch (self.job) {
    case Job::Fighter:
        // Protect is tried only while the weakling's protector is _heroCount, a number no hero
        // has.
        if (hasWeakling && _heroes[weakling].protector == _heroCount && canCast(h, Spell::Protect, weakling))
            return castSpell(h, Spell::Protect, weakling);
        if (canCast(h, Spell::Smite, boss)) return castSpell(h, Spell::Smite, boss);
        return _attack(h);
    case Job::Ninja:
        // More than 2 means the boss and at least two feared minions.
        if (strategic > 2 && canCast(h, Spell::Swipe, NoTarget)) return castSpell(h, Spell::Swipe, NoTarget);
        if (canCast(h, Spell::Slice, boss)) return castSpell(h, Spell::Slice, boss);
        return _attack(h);
    case Job::Healer:
        if (_knowledge->has(Strategy::Revive) && deadHero < _heroCount && canCast(h, Spell::Rez, deadHero))
            return castSpell(h, Spell::Rez, deadHero);
        if (_knowledge->has(Strategy::Heal) && hasWeakling) {
            if (weak > 2 && canCast(h, Spell::Nurse, weakling)) return castSpell(h, Spell::Nurse, NoTarget);
            const Hero& w = _heroes[weakling];
            if (w.hp < _rules->maxHp(w) && canCast(h, Spell::Heal, weakling)) return castSpell(h, Spell::Heal, weakling);
        }
        if (_knowledge->has(Strategy::Shield)) {
            // Relies on the shield spells following each other in the order of Element, as Aoe and
            // Nuke do below.
            const unsigned s = Spell::Shield + draw(Element::Count);
            if (hasWeakling && canCast(h, s, weakling)) return castSpell(h, s, weakling);
        }
        return _attack(h);
    case Job::Wizard: {
        if (strategic > 2) {
            const unsigned e = pickElement(NoTarget);
            if (canCast(h, Spell::Aoe + e, NoTarget)) return castSpell(h, Spell::Aoe + e, NoTarget);
        }
        // A fresh pick: after a refused Aoe the element may differ from the one tried there.
        const unsigned e = pickElement(boss);
        if (canCast(h, Spell::Nuke + e, boss)) return castSpell(h, Spell::Nuke + e, boss);
        return _attack(h);
    }
    default:
        _log.warning("Whatsisname ", h, "should get a job.");
        return;
    }
}
