#pragma once
// Everything a battle asks of its owner: the battle screen in the game, a counter in the
// simulator, a recorder in the tests. The battle itself knows nothing of drawing or sound.
#include <string>

#include "battle_types.h"

// The last seven are the boss's curses by family (bolts, the vorpal blade, hexes), the change
// of element and the three summons, in minion-kind order.
enum class BattleSound : unsigned {
    Hit,
    Spell,
    Heal,
    HeroDeath,
    BossDeath,
    BossVictory,
    CurseBolt,
    CurseDoom,
    CurseHex,
    Switch,
    SummonSprites,
    SummonMageling,
    SummonTomberry,
};

class BattleEvents {
public:
    virtual ~BattleEvents() = default;

    // Text for the player, in the order it happens (the screen queues it).
    virtual void addMessage(const std::string& text) = 0;
    // Whether addMessage() needs the text. An owner that only counts messages says false and
    // is sent an empty text for each, which spares the battle composing it.
    virtual bool wantsMessageText() const { return true; }
    // A hero (0-3) or the boss (4) was hit; amount is the HP it lost (after the element factor,
    // at most what it had left).
    virtual void showHit(unsigned target, unsigned amount) = 0;
    // A hero or the boss fell. Also sent again when a dead hero is hit once more.
    virtual void showDeath(unsigned target) = 0;
    // A dead hero stands up again (resurrection or a group heal).
    virtual void showRevive(unsigned hero) = 0;
    virtual void playSound(BattleSound sound) = 0;
    // The boss has just changed form: phase is the new one (1 or 2). The screen plays the
    // transformation into form phase + 1 and starts music track phase (0-based).
    virtual void bossTransformed(unsigned phase) = 0;
    // The boss has died: queue the credits screen. Sent at once, even in the middle of a spell.
    virtual void showCredits() = 0;

    // Display hooks; the battle screen need not show these, so they default to nothing.
    // A hero gained (set) or lost (cleared) a status (Status ids).
    virtual void statusSet(unsigned hero, unsigned status) { (void)hero, (void)status; }
    virtual void statusCleared(unsigned hero, unsigned status) { (void)hero, (void)status; }
    // Minion list: index is the position in summoning order (target = 5 + index).
    virtual void minionAdded(unsigned index, const Minion& minion) { (void)index, (void)minion; }
    // A minion was hit (by a swipe or an area bolt); amount is the HP it lost, as for showHit.
    // minionChanged or minionRemoved follows at once.
    virtual void minionHit(unsigned index, unsigned amount) { (void)index, (void)amount; }
    // A minion was hit and survived; minion holds its new HP.
    virtual void minionChanged(unsigned index, const Minion& minion) { (void)index, (void)minion; }
    // A minion died; the minions after it move down one place.
    virtual void minionRemoved(unsigned index) { (void)index; }
    // The boss now has another element (Element ids).
    virtual void bossElementChanged(unsigned element) { (void)element; }
    // A hero (0-3) takes its turn, before its action's message.
    virtual void heroActs(unsigned hero) { (void)hero; }
};
