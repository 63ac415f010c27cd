#pragma once
// One fight between the boss (the player) and the four heroes: its state and the rules that
// resolve it. Everything seen or heard goes through the owner's BattleEvents; every random
// draw is one call of battleRand() (battle_random.h), in a fixed order, so a seeded run repeats
// itself.
//
// The owner drives it one step at a time: checkEnd() first (true: the battle is over), else
// tick(); when tick() returns true it is the boss's turn, and the owner later calls
// bossCommand() with a command that curseUnlocked() and canCurse() allow. Between battles the
// Campaign (campaign.h) decides the next level and what the heroes learn.
#include <array>
#include <string>
#include <vector>

#include "battle_events.h"
#include "battle_types.h"
#include "knowledge.h"
#include "rules.h"
#include "zeph/core/log.h"

class Battle {
public:
    // level is the fight's base level (20, 40, 60...). Rolls the four heroes.
    Battle(const zeph::Logger& parent, BattleEvents* owner, const Rules* rules, const Knowledge* knowledge,
           unsigned level);

    // Resolution shared by both sides.
    unsigned targetHp(unsigned target) const;
    bool canCast(unsigned hero, unsigned spell, unsigned target) const;
    void castSpell(unsigned hero, unsigned spell, unsigned target);
    void damage(unsigned target, unsigned amount, unsigned element);
    void inflictStatus(unsigned hero, unsigned status);
    double phaseFraction() const;
    bool checkEnd();
    void say(const std::string& message);

    // The heroes' AI.
    void heroTurn(unsigned hero);
    unsigned chooseWeakling();
    unsigned countStrategicTargets() const;
    unsigned countWeaklings() const;
    unsigned pickElement(unsigned target);

    // The boss's side and the clock.
    bool curseUnlocked(unsigned curse) const;
    bool canCurse(unsigned curse, unsigned argument) const;
    // Why canCurse() refuses a command, the first test that fails in the order it makes them;
    // Allowed when it does not refuse. The screen explains a disabled entry with it.
    enum class Refusal : unsigned {
        Allowed,
        NoSuchCurse,
        CoolingDown,
        Locked,
        MinionsFull,
        SameElement,
        Fallen,
        BadArgument
    };
    Refusal refusal(unsigned curse, unsigned argument) const;
    // Only the refusals that say whether a curse can be used at all, whatever its argument
    // (no such curse, cooling down, locked); Allowed for any other.
    static Refusal unlockPart(Refusal r);
    Refusal unlockRefusal(unsigned curse) const { return unlockPart(refusal(curse, NoTarget)); }
    // The boss form (phase) from which a curse can be used; past the last one for no curse.
    static unsigned unlockPhase(unsigned curse);
    void bossCommand(unsigned curse, unsigned argument);
    unsigned rollD100();
    bool tick();

    // Read access for the screen, the simulator and the tests.
    unsigned heroCount() const { return _heroCount; }
    const std::vector<Hero>& heroes() const { return _heroes; }
    const Hero& hero(unsigned index) const { return _heroes.at(index); }
    unsigned bossHp() const { return _bossHp; }
    unsigned bossElement() const { return _bossElement; }
    unsigned curseCooldown(unsigned curse) const { return _curseCooldown.at(curse); }
    unsigned bossClock() const { return _bossClock; }
    unsigned phase() const { return _phase; }
    const std::vector<Minion>& minions() const { return _minions; }
    unsigned clockCursor() const { return _clockCursor; }
    const Rules& rules() const { return *_rules; }
    const Knowledge& knowledge() const { return *_knowledge; }

private:
    friend struct BattleTestAccess;  // lets tests set up a position directly

    void _attack(unsigned hero);
    // say() for the battle's own messages: the text is made only for an owner that reads it.
    void _say(const char* message);
    template <class Compose> void _say(const Compose& compose)
    {
        if (_messageText)
            say(compose());
        else
            _owner->addMessage(std::string());
    }
    void _play(BattleSound sound);
    bool _isHero(unsigned target) const { return target < _heroCount; }

    mutable zeph::Logger _log;
    BattleEvents* _owner;
    bool _messageText;
    const Rules* _rules;
    const Knowledge* _knowledge;
    std::vector<Hero> _heroes;
    unsigned _bossHp;
    unsigned _bossElement;
    std::array<unsigned, Curse::Count> _curseCooldown{};
    unsigned _bossClock;
    unsigned _phase;
    std::vector<Minion> _minions;
    unsigned _heroCount;
    unsigned _clockCursor;
};
