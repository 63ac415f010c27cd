/*
 * Turns the calls a battle makes on its owner into lines of text that a test can compare in order,
 * and builds the battle that makes them. BattleFixture owns the log, rules and knowledge together
 * with the battle that uses them, and start() must run before hero() or healAll(), which reach
 * through that battle. BattleTestAccess then sets up states directly, while drawsMadeBy counts
 * random draws in the same global rand() sequence that start() seeds.
 */
#pragma once
// Shared set-up for the battle tests: a recording owner, a recording log and direct access to
// a battle's state.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "battle.h"
#include "support/log_capture.h"

// Every call the battle makes on its owner, one line each, in order.
struct RecordingEvents : BattleEvents {
    std::vector<std::string> events;
    std::vector<std::string> messages;

    void addMessage(const std::string& text) override
    {
        messages.push_back(text);
        events.push_back("say " + text);
    }
    void showHit(unsigned t, unsigned amount) override { add("hit", t, amount); }
    void showDeath(unsigned t) override { add("death", t); }
    void showRevive(unsigned h) override { add("revive", h); }
    void playSound(BattleSound s) override
    {
        // Indexed by the numeric value of BattleSound, so the order must follow the enum and a new
        // sound needs a name here, or the lookup runs past the array.
        const char* const names[] = {"hit",  "spell", "heal",   "hero death", "boss death",   "victory",     "bolt",
                                     "doom", "hex",   "switch", "sprites",    "mageling", "tomberry"};
        events.push_back(std::string("sound ") + names[static_cast<unsigned>(s)]);
    }
    void bossTransformed(unsigned phase) override { add("transform", phase); }
    void showCredits() override { events.push_back("credits"); }
    void statusSet(unsigned h, unsigned s) override { add("status+", h, s); }
    void statusCleared(unsigned h, unsigned s) override { add("status-", h, s); }
    void minionAdded(unsigned i, const Minion& m) override { add("minion+", i, m.hp); }
    void minionHit(unsigned i, unsigned amount) override { add("minion hit", i, amount); }
    void minionChanged(unsigned i, const Minion& m) override { add("minion", i, m.hp); }
    void minionRemoved(unsigned i) override { add("minion-", i); }
    void bossElementChanged(unsigned e) override { add("element", e); }

    void clear() { events.clear(), messages.clear(); }
    bool has(const std::string& e) const
    {
        for (const std::string& x : events)
            if (x == e) return true;
        return false;
    }

private:
    void add(const char* what, unsigned a) { events.push_back(std::string(what) + " " + std::to_string(a)); }
    void add(const char* what, unsigned a, unsigned b)
    {
        events.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
    }
};

// Hands out references into the battle, so a write takes effect without the calls damage() would
// make: setting a hero's hp to 0 leaves no "death" line.
struct BattleTestAccess {
    static Hero& hero(Battle& b, unsigned i) { return b._heroes.at(i); }
    static unsigned& bossHp(Battle& b) { return b._bossHp; }
    static unsigned& bossElement(Battle& b) { return b._bossElement; }
    static unsigned& phase(Battle& b) { return b._phase; }
    static unsigned& bossClock(Battle& b) { return b._bossClock; }
    static std::vector<Minion>& minions(Battle& b) { return b._minions; }
    static std::array<unsigned, Curse::Count>& curseCooldown(Battle& b) { return b._curseCooldown; }
};

// How many rand() calls fn made, found by replaying the seeded sequence.
template <typename Fn>
int drawsMadeBy(unsigned seed, Fn fn)
{
    std::srand(seed);
    std::vector<int> seq;
    for (int i = 0; i < 64; ++i) seq.push_back(std::rand());
    std::srand(seed);
    fn();
    // The value that follows fn shows where it left the sequence: after two draws it is seq[2],
    // and 2 is returned. The first equal value counts, fn must not reseed, and -1 means no match
    // within 64 values.
    const int next = std::rand();
    for (int i = 0; i < 64; ++i)
        if (seq[i] == next) return i;
    return -1;
}

struct BattleFixture {
    // Declared before rules, which takes a logger from it. The battle comes last and is therefore
    // destroyed first, while everything it was given still exists.
    vorn_test::LogCapture log;
    RecordingEvents events;
    Rules rules{log.logger("game")};
    Knowledge knowledge;
    std::unique_ptr<Battle> battle;

    // Builds the battle with the rules and knowledge as they are now.
    Battle& start(unsigned level = 20, unsigned seed = 1)
    {
        // Seeding comes before construction because the constructor rolls the heroes. Clearing the
        // events afterwards leaves a test only the calls it causes itself.
        std::srand(seed);
        battle = std::make_unique<Battle>(log.logger("game"), &events, &rules, &knowledge, level);
        events.clear();
        return *battle;
    }
    Hero& hero(unsigned i) { return BattleTestAccess::hero(*battle, i); }
    // Every hero at its maximum HP, so the panic test cannot fire.
    void healAll()
    {
        for (unsigned i = 0; i < 4; ++i) hero(i).hp = rules.maxHp(hero(i));
    }
    void learnAll() { knowledge.flags.fill(1); }
};
