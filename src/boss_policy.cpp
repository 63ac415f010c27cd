#include "boss_policy.h"

#include <cstdlib>

#include "battle.h"

std::vector<BossCommand> menuCommands(const Battle& b, bool withSummons)
{
    std::vector<BossCommand> out;
    const unsigned heroes = b.heroCount();
    // The target menu's entries follow the punch test whichever menu opened it.
    auto targets = [&](unsigned curse) {
        if (!b.curseUnlocked(curse)) return;
        for (unsigned i = 0; i < heroes; ++i)
            if (b.canCurse(Curse::Punch, i)) out.push_back({curse, i});
    };
    targets(Curse::Punch);
    if (b.curseUnlocked(Curse::Switch))
        for (unsigned e = 0; e < Element::Count; ++e)
            if (b.canCurse(Curse::Switch, e)) out.push_back({Curse::Switch, e});
    if (b.curseUnlocked(Curse::Storm)) out.push_back({Curse::Storm, NoTarget});
    for (unsigned c : {Curse::Strike, Curse::Cripple, Curse::Drain, Curse::Vorpal}) targets(c);
    if (b.curseUnlocked(Curse::Mud)) out.push_back({Curse::Mud, NoTarget});
    targets(Curse::Dispel);
    if (withSummons)
        for (unsigned c : {Curse::Sprites, Curse::Mageling, Curse::Tomberry})
            if (b.canCurse(c, NoTarget)) out.push_back({c, NoTarget});
    return out;
}

bool RandomPolicy::choose(const Battle& battle, BossCommand& command)
{
    const std::vector<BossCommand> allowed = menuCommands(battle, _withSummons);
    if (allowed.empty()) return false;
    command = allowed[static_cast<unsigned>(std::rand()) % allowed.size()];
    return true;
}

namespace {

bool allowed(const std::vector<BossCommand>& menu, unsigned curse, unsigned argument)
{
    for (const BossCommand& c : menu)
        if (c.curse == curse && c.argument == argument) return true;
    return false;
}

// Damage a curse would deal to a hero now.
unsigned expectedDamage(const Battle& b, unsigned curse)
{
    const unsigned element = curse == Curse::Vorpal || curse == Curse::Cripple ? Element::Plain : b.bossElement();
    return static_cast<unsigned>(b.rules().elementFactor(element, Element::Plain) * b.rules().cursePower[curse]);
}

} // namespace

bool GreedyPolicy::choose(const Battle& b, BossCommand& command)
{
    const std::vector<BossCommand> menu = menuCommands(b, _withSummons);
    if (menu.empty()) return false;
    const unsigned heroes = b.heroCount();
    auto pick = [&](unsigned curse, unsigned argument) {
        if (!allowed(menu, curse, argument)) return false;
        command = {curse, argument};
        return true;
    };
    // Heroes in the order the boss wants them gone: healer, wizard, ninja, fighter.
    const unsigned priority[] = {Job::Healer, Job::Wizard, Job::Ninja, Job::Fighter};
    unsigned alive = 0, notSlowed = 0;
    for (unsigned i = 0; i < heroes; ++i)
        if (b.hero(i).hp != 0) ++alive, notSlowed += !b.hero(i).slowed;

    // 1. A hero the strongest available hit would kill.
    for (unsigned i : priority)
        for (unsigned c : {Curse::Punch, Curse::Strike, Curse::Cripple, Curse::Vorpal})
            if (allowed(menu, c, i) && b.hero(i).hp <= expectedDamage(b, c)) return pick(c, i);
    // 2. The vorpal blade: on the healer, else on the hero with the most HP.
    if (pick(Curse::Vorpal, Job::Healer)) return true;
    unsigned toughest = heroes;
    for (unsigned i = 0; i < heroes; ++i)
        if (b.hero(i).hp != 0 && (toughest == heroes || b.hero(i).hp > b.hero(toughest).hp)) toughest = i;
    if (toughest < heroes && pick(Curse::Vorpal, toughest)) return true;
    // 3. Silence the casters.
    for (unsigned i : {unsigned(Job::Healer), unsigned(Job::Wizard)})
        if (!b.hero(i).mute && pick(Curse::Drain, i)) return true;
    // 4. Storm a crowd.
    if (alive >= 3 && pick(Curse::Storm, NoTarget)) return true;
    // 5. Cripple the fighters.
    for (unsigned i : {unsigned(Job::Ninja), unsigned(Job::Fighter)})
        if (!b.hero(i).crippled && pick(Curse::Cripple, i)) return true;
    // 6. Mud while it can still slow two heroes.
    if (notSlowed >= 2 && pick(Curse::Mud, NoTarget)) return true;
    // 7. Wear down the weakest.
    unsigned weakest = heroes;
    for (unsigned i : priority)
        if (b.hero(i).hp != 0 && (weakest == heroes || b.hero(i).hp < b.hero(weakest).hp)) weakest = i;
    if (weakest < heroes && (pick(Curse::Strike, weakest) || pick(Curse::Punch, weakest))) return true;
    command = menu.front();
    return true;
}
