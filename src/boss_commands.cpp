// The boss's side of a battle and the clock that decides who acts next.
#include "battle.h"
#include "battle_random.h"

namespace {
// The boss form (phase) from which each curse can be used, in curse id order.
struct Unlock {
    Curse::Id curse;
    unsigned phase;
};
constexpr Unlock unlocks[] = {
    {Curse::Punch, 0},   {Curse::Switch, 1},  {Curse::Scan, 0},    {Curse::Strike, 0},  {Curse::Storm, 1},
    {Curse::Vorpal, 2},  {Curse::Cripple, 0}, {Curse::Drain, 0},   {Curse::Mud, 1},     {Curse::Dispel, 2},
    {Curse::Sprites, 1}, {Curse::Mageling, 0}, {Curse::Tomberry, 1},
};

// Lets the table be indexed by curse id: a row out of place stops the build instead of giving a
// curse another one's form.
constexpr bool inIdOrder()
{
    for (unsigned c = 0; c < Curse::Count; ++c)
        if (unlocks[c].curse != c) return false;
    return true;
}
static_assert(sizeof unlocks / sizeof unlocks[0] == Curse::Count && inIdOrder(), "one unlock per curse, by id");

// A blow that no hero survives.
constexpr unsigned Lethal = 4294967295u;
}

// The last phase is 2, so the 3 for an unknown id is a form the boss does not reach.
unsigned Battle::unlockPhase(unsigned curse) { return curse < Curse::Count ? unlocks[curse].phase : 3; }

bool Battle::curseUnlocked(unsigned curse) const { return unlockRefusal(curse) == Refusal::Allowed; }

// Keeps the reasons that lie in the curse itself and drops those that depend on the target or the
// minion list, for menus that ask before a target is chosen.
Battle::Refusal Battle::unlockPart(Refusal r)
{
    return r == Refusal::NoSuchCurse || r == Refusal::CoolingDown || r == Refusal::Locked ? r : Refusal::Allowed;
}

bool Battle::canCurse(unsigned curse, unsigned argument) const { return refusal(curse, argument) == Refusal::Allowed; }

// The order of tests decides which reason is reported. The id comes first because the next two
// tests index arrays with it; a full minion list is reported before a bad argument.
Battle::Refusal Battle::refusal(unsigned curse, unsigned argument) const
{
    if (curse >= Curse::Count) return Refusal::NoSuchCurse;
    if (_curseCooldown[curse] != 0) return Refusal::CoolingDown;
    if (_phase < unlocks[curse].phase) return Refusal::Locked;
    switch (curse) {
    case Curse::Sprites:
    case Curse::Mageling:
    case Curse::Tomberry:
        if (_minions.size() >= _rules->maxMinions) return Refusal::MinionsFull;
        return argument == NoTarget ? Refusal::Allowed : Refusal::BadArgument;
    case Curse::Scan:
    case Curse::Storm:
    case Curse::Mud: return argument == NoTarget ? Refusal::Allowed : Refusal::BadArgument;
    case Curse::Switch:
        if (argument >= Element::Count) return Refusal::BadArgument;
        return argument == _bossElement ? Refusal::SameElement : Refusal::Allowed;
    // The curses aimed at one hero. NoTarget is the largest unsigned value, so the range test
    // turns it away before the hero is read.
    default:
        if (argument >= _heroCount) return Refusal::BadArgument;
        return _heroes[argument].hp == 0 ? Refusal::Fallen : Refusal::Allowed;
    }
}

// Gives 0 to 99, so "roll < utility" succeeds in utility cases out of 100: with 30, rolls 0 to 29
// pass; 0 fails every time.
unsigned Battle::rollD100()
{
    _log.debug("!rtd");
    return static_cast<unsigned>(battleRand()) % 100;
}

// Carries out the curse without asking refusal(), so the caller has to check canCurse() first. The
// message goes out before the effects, so it precedes any text they cause.
void Battle::bossCommand(unsigned c, unsigned a)
{
    const unsigned e = _bossElement;
    const bool onHero = a < _heroCount;

    if (c == Curse::Switch) {
        static_assert(Element::Plain == 0 && Element::Fire == 1 && Element::Ice == 2 && Element::Lightning == 3 &&
                          Element::Acid == 4,
                      "the texts are in element order");
        const char* const texts[Element::Count] = {
            "You return to your unholy form !",   "You engulf yourself in flames !",
            "You become a chilling threat !",     "You crackle with tremendous power !",
            "You start oozing corrosive fluids !"};
        _say(a < Element::Count ? texts[a] : "You become a horrid mess of tentacles ?!");
    } else if (c == Curse::Scan) {
        _say("Studying the enemy threat...");
    } else if (onHero) {
        // The lambda holds references to locals, so _say has to run it before returning, not store
        // it.
        _say([&] { return "You inflict a " + Rules::curseName(c, e) + " on " + _heroes[a].name + " !"; });
    } else {
        _say([&] { return "You unleash a " + Rules::curseName(c, e) + " !"; });
    }

    // tick() lowers this before each boss turn, so a value of 3 blocks the curse for the next two
    // turns and frees it on the third.
    if (c < Curse::Count) _curseCooldown[c] = _rules->curseCooldown[c];

    switch (c) {
    case Curse::Punch:
        damage(a, _rules->cursePower[c], e);
        _play(BattleSound::Hit);
        break;
    case Curse::Switch:
        if (a < Element::Count) {
            _bossElement = a;
            _owner->bossElementChanged(a);
            _play(BattleSound::Switch);
        }
        break;
    case Curse::Scan:
        break;
    case Curse::Strike:
        damage(a, _rules->cursePower[c], e);
        _play(BattleSound::CurseBolt);
        break;
    case Curse::Storm:
        // Fallen heroes are not skipped here, so damage() is called for them too.
        for (unsigned i = 0; i < _heroCount; ++i) damage(i, _rules->cursePower[c], e);
        _play(BattleSound::CurseBolt);
        break;
    case Curse::Vorpal:
        damage(a, _rules->cursePower[c], Element::Plain);  // a blade: plain whatever the boss's form
        // The roll is made even if the first blow was fatal, so each Vorpal uses one draw here
        // whatever the hero's HP.
        if (rollD100() < _rules->curseUtility[c]) damage(a, Lethal, Element::Plain);
        _play(BattleSound::CurseDoom);
        break;
    case Curse::Cripple:
        damage(a, _rules->cursePower[c], Element::Plain);
        if (rollD100() < _rules->curseUtility[c]) inflictStatus(a, Status::Crippled);
        _play(BattleSound::CurseHex);
        break;
    case Curse::Drain:
        if (onHero) {
            Hero& h = _heroes[a];
            // Stops at 0, as an unsigned subtraction would wrap: 5 mana drained by 8 leaves 0.
            h.mana = h.mana > _rules->cursePower[c] ? h.mana - _rules->cursePower[c] : 0;
        }
        if (rollD100() < _rules->curseUtility[c]) inflictStatus(a, Status::Mute);
        _play(BattleSound::CurseHex);
        break;
    case Curse::Mud:
        // Each hero gets a roll of its own, so Mud may slow some and miss others.
        for (unsigned i = 0; i < _heroCount; ++i)
            if (rollD100() < _rules->curseUtility[c]) inflictStatus(i, Status::Slowed);
        _play(BattleSound::CurseHex);
        break;
    case Curse::Dispel:
        if (onHero) _heroes[a].shield.fill(0);
        _play(BattleSound::Heal);
        break;
    case Curse::Sprites:
    case Curse::Mageling:
    case Curse::Tomberry: {
        const unsigned kind = c - Curse::Sprites;
        _minions.push_back(Minion{kind, _rules->minionHp[kind], e});
        _owner->minionAdded(static_cast<unsigned>(_minions.size() - 1), _minions.back());
        // Relies on the summon sounds standing in minion-kind order: kind 2 gives SummonTomberry.
        _play(static_cast<BattleSound>(static_cast<unsigned>(BattleSound::SummonSprites) + kind));
        break;
    }
    default:
        _log.debug("I'm sorry, Dave. I'm afraid I can't do that.");
        break;
    }
}

// Advances the battle by one step: a hero's turn or the end of a pass over the heroes. True means
// the boss is to be given a command now; on false the caller ticks again.
bool Battle::tick()
{
    _log.debug("Clock's ticking ! Status : ", _bossHp, " vs. ", _heroes[0].hp, "/", _heroes[1].hp, "/",
               _heroes[2].hp, "/", _heroes[3].hp);

    // The cursor outlives the call, so after a hero's turn the next call resumes at that same hero
    // and counts down its fresh clock. That clock must not be 0, or the hero would act again and
    // the pass would not move on.
    for (; _clockCursor < _heroes.size(); ++_clockCursor) {
        Hero& h = _heroes[_clockCursor];
        if (h.hp == 0) continue;
        if (h.clock == 0) {
            // Without a branch: most cooldowns are 0, and the loop runs for every hero turn.
            for (unsigned& cd : h.cooldown) cd -= cd != 0;
            // The clock is set after the turn, so it uses the slowed flag as the turn leaves it.
            // With a job value of 2 the hero acts every second pass, slowed every third.
            heroTurn(_clockCursor);
            // The same hero record: the vector is never resized during a battle.
            h.clock = _rules->jobInit[h.job] + (h.slowed ? 1 : 0);
            return false;
        }
        --h.clock;
    }

    _clockCursor = 0;
    // Counted once per pass, after the heroes. Unlike a hero's, this clock is not lowered in the
    // pass that set it, so a bossInit of 2 makes the boss act every third pass.
    if (_bossClock != 0) {
        --_bossClock;
        return false;
    }

    for (unsigned& cd : _curseCooldown) cd -= cd != 0;

    // At most one change per boss turn: a boss in phase 0 whose HP is already under both limits
    // enters phase 1 now and phase 2 on its next turn. The test on _phase also keeps the index
    // within the three forms.
    if (_phase < 2 && _bossHp < _rules->bossHp[_phase + 1]) {
        _say(_phase == 0 ? "You are somewhat irritated." : "You are REALLY PISSED OFF NOW !");
        ++_phase;
        _owner->bossTransformed(_phase);
    }

    _bossClock = _rules->bossInit;
    return true;
}
