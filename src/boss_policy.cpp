#include "boss_policy.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "battle.h"
#include "battle_random.h"
#include "zeph/core/assert.h"

namespace {

// The order of the menus: punch, switch, storm, the targeted curses, mud, dispel, summons.
const unsigned menuOrder[] = {Curse::Punch,  Curse::Switch, Curse::Storm,  Curse::Strike,   Curse::Cripple,
                              Curse::Drain,  Curse::Vorpal, Curse::Mud,    Curse::Dispel,   Curse::Sprites,
                              Curse::Mageling, Curse::Tomberry};

} // namespace

BossMenu::BossMenu(const Battle& b, bool withSummons)
{
    // The target menu's entries follow the punch test whichever menu opened it.
    uint32_t heroes = 0;
    for (unsigned i = 0; i < b.heroCount(); ++i)
        if (b.canCurse(Curse::Punch, i)) heroes |= _bit(i);
    for (unsigned c : {Curse::Punch, Curse::Strike, Curse::Cripple, Curse::Drain, Curse::Vorpal, Curse::Dispel})
        if (b.curseUnlocked(c)) _arguments[c] = heroes;
    for (unsigned e = 0; e < Element::Count; ++e)
        if (b.canCurse(Curse::Switch, e)) _arguments[Curse::Switch] |= _bit(e);
    for (unsigned c : {Curse::Storm, Curse::Mud})
        if (b.curseUnlocked(c)) _arguments[c] = _bit(NoTarget);
    if (withSummons)
        for (unsigned c : {Curse::Sprites, Curse::Mageling, Curse::Tomberry})
            if (b.canCurse(c, NoTarget)) _arguments[c] = _bit(NoTarget);
}

bool BossMenu::empty() const
{
    for (uint32_t a : _arguments)
        if (a) return false;
    return true;
}

BossCommand BossMenu::first() const
{
    for (unsigned c : menuOrder)
        if (const uint32_t a = _arguments[c])
            return {c, a == _bit(NoTarget) ? NoTarget : static_cast<unsigned>(__builtin_ctz(a))};
    ZEPH_ASSERT(!"first() of an empty menu");
    return {};
}

void BossMenu::list(std::vector<BossCommand>& out) const
{
    out.clear();
    for (unsigned c : menuOrder) {
        const uint32_t a = _arguments[c];
        if (a == _bit(NoTarget)) {
            out.push_back({c, NoTarget});
            continue;
        }
        for (unsigned i = 0; i < 31; ++i)
            if (a & _bit(i)) out.push_back({c, i});
    }
}

std::vector<BossCommand> menuCommands(const Battle& b, bool withSummons)
{
    std::vector<BossCommand> out;
    BossMenu(b, withSummons).list(out);
    return out;
}

bool RandomPolicy::choose(const Battle& battle, BossCommand& command)
{
    BossMenu(battle, _withSummons).list(_menu);
    if (_menu.empty()) return false;
    command = _menu[static_cast<unsigned>(battleRand()) % _menu.size()];
    return true;
}

namespace {

// Damage a curse would deal to a hero now.
unsigned expectedDamage(const Battle& b, unsigned curse)
{
    const unsigned element = curse == Curse::Vorpal || curse == Curse::Cripple ? Element::Plain : b.bossElement();
    return static_cast<unsigned>(b.rules().elementFactor(element, Element::Plain) * b.rules().cursePower[curse]);
}

bool fears(const Knowledge& k, unsigned kind)
{
    return (kind == MinionKind::Sprites && k.has(Strategy::FearSprites)) ||
           (kind == MinionKind::Tomberry && k.has(Strategy::FearTomberries));
}

// Whether a minion the heroes fear already stands.
bool pairsUp(const Battle& b)
{
    for (const Minion& m : b.minions())
        if (fears(b.knowledge(), m.kind)) return true;
    return false;
}

} // namespace

unsigned summonThatPays(const Battle& b, const BossMenu& menu)
{
    // Minions never act. All they change is the plan of a ninja or wizard that thinks: with more
    // than two targets it fears (the boss and two minions) it swipes or casts an area bolt,
    // until a minion of the pair falls to those hits. A lone minion changes nothing and is
    // never hit. The wizard then alternates area bolts with its bolts, a loss; but the ninja,
    // whose slice rests every other turn, swipes on the turns it would only have attacked, a
    // gain for the heroes.
    const Knowledge& k = b.knowledge();
    const Hero& ninja = b.hero(Job::Ninja);
    const Hero& wizard = b.hero(Job::Wizard);
    if (!k.has(Strategy::ActSmart) || wizard.hp == 0 || wizard.mute) return NoTarget;
    unsigned feared = 0, weakest = ~0u; // the pair breaks when its weaker minion falls
    for (const Minion& m : b.minions())
        if (fears(k, m.kind)) ++feared, weakest = std::min(weakest, m.hp);
    if (feared >= 2) return NoTarget;
    // The tomberry first: beside another tomberry it outlasts more spread hits than sprites.
    unsigned ready[2] = {}, count = 0;
    for (unsigned c : {Curse::Tomberry, Curse::Sprites})
        if (fears(k, c - Curse::Sprites) && menu.allows(c, NoTarget)) ready[count++] = c;
    // A first minion alone changes nothing: only call it when a second can follow next turn.
    if (count == 0 || (feared == 0 && count < 2)) return NoTarget;
    const Rules& r = b.rules();
    for (unsigned n = 0; n < 2 - feared; ++n) weakest = std::min(weakest, r.minionHp[ready[n] - Curse::Sprites]);

    // What the pair takes off the heroes: each area bolt until it breaks instead of a bolt
    // (a thinking wizard's spells are elemental), less what the swipes add, on the share of
    // turns in which a hero thinks. Weighed, as shares of each side's HP, against the strikes
    // the summons stand in for.
    const double factor = r.elementFactor(Element::Fire, b.bossElement());
    const double area = factor * r.spellPowerFor(Spell::Aoe + Element::Fire, wizard);
    const double bolt = factor * r.spellPowerFor(Spell::Nuke + Element::Fire, wizard);
    const double hits = area > 0 ? std::ceil(weakest / area) : 1.0;
    double saved = hits * (bolt - area);
    if (ninja.hp != 0 && !ninja.crippled)
        saved -= hits * (double(r.spellPowerFor(Spell::Swipe, ninja)) - r.spellPowerFor(Spell::Attack, ninja));
    saved *= double(k.known()) / Knowledge::Count;
    double partyHp = 0;
    for (const Hero& h : b.heroes()) partyHp += r.maxHp(h);
    const double given = double(2 - feared) * expectedDamage(b, Curse::Strike);
    if (r.bossHp[0] == 0 || partyHp == 0 || saved / r.bossHp[0] <= given / partyHp) return NoTarget;
    return ready[0];
}

bool GreedyPolicy::choose(const Battle& b, BossCommand& command)
{
    const BossMenu menu(b, _withSummons);
    if (menu.empty()) return false;
    const unsigned heroes = b.heroCount();
    auto allowed = [&](unsigned curse, unsigned argument) { return menu.allows(curse, argument); };
    auto pick = [&](unsigned curse, unsigned argument) {
        if (!allowed(curse, argument)) return false;
        command = {curse, argument};
        return true;
    };
    // Heroes in the order the boss wants them gone: healer, wizard, ninja, fighter.
    const unsigned priority[] = {Job::Healer, Job::Wizard, Job::Ninja, Job::Fighter};
    unsigned alive = 0, notSlowed = 0;
    for (unsigned i = 0; i < heroes; ++i)
        if (b.hero(i).hp != 0) ++alive, notSlowed += !b.hero(i).slowed;

    // 1. A hero the strongest available hit would kill.
    const unsigned hits[] = {Curse::Punch, Curse::Strike, Curse::Cripple, Curse::Vorpal};
    unsigned hitDamage[4];
    for (unsigned k = 0; k < 4; ++k) hitDamage[k] = expectedDamage(b, hits[k]);
    for (unsigned i : priority)
        for (unsigned k = 0; k < 4; ++k)
            if (allowed(hits[k], i) && b.hero(i).hp <= hitDamage[k]) return pick(hits[k], i);
    // 2. The vorpal blade: on the healer, else on the hero with the most HP.
    if (pick(Curse::Vorpal, Job::Healer)) return true;
    unsigned toughest = heroes;
    for (unsigned i = 0; i < heroes; ++i)
        if (b.hero(i).hp != 0 && (toughest == heroes || b.hero(i).hp > b.hero(toughest).hp)) toughest = i;
    if (toughest < heroes && pick(Curse::Vorpal, toughest)) return true;
    // 3. Silence the casters.
    for (unsigned i : {unsigned(Job::Healer), unsigned(Job::Wizard)})
        if (!b.hero(i).mute && pick(Curse::Drain, i)) return true;
    // Weighed once, at its first use: nothing the policy does in between changes the battle.
    std::optional<unsigned> paying;
    auto summonPaying = [&] {
        if (!paying) paying = summonThatPays(b, menu);
        return *paying;
    };
    // 3b. The second of a pair that pays: the first alone changes nothing.
    if (_withSummons && !b.minions().empty()) {
        const unsigned summon = summonPaying();
        if (summon != NoTarget && pairsUp(b)) return pick(summon, NoTarget);
    }
    // 4. Storm a crowd.
    if (alive >= 3 && pick(Curse::Storm, NoTarget)) return true;
    // 5. Cripple the fighters.
    for (unsigned i : {unsigned(Job::Ninja), unsigned(Job::Fighter)})
        if (!b.hero(i).crippled && pick(Curse::Cripple, i)) return true;
    // 6. Mud while it can still slow two heroes.
    if (notSlowed >= 2 && pick(Curse::Mud, NoTarget)) return true;
    // 7. A minion, only where it changes what the heroes do (see summonThatPays).
    if (_withSummons) {
        const unsigned summon = summonPaying();
        if (summon != NoTarget) return pick(summon, NoTarget);
    }
    // 8. Wear down the weakest.
    unsigned weakest = heroes;
    for (unsigned i : priority)
        if (b.hero(i).hp != 0 && (weakest == heroes || b.hero(i).hp < b.hero(weakest).hp)) weakest = i;
    if (weakest < heroes && (pick(Curse::Strike, weakest) || pick(Curse::Punch, weakest))) return true;
    command = menu.first();
    return true;
}
