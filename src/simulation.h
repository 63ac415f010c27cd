#pragma once
// Whole games played headless: the campaign of battles with real rules and battles, the boss
// played by a policy. Used by vorn-sim and by the soak test.
#include <cstdint>
#include <map>

#include "boss_policy.h"
#include "rules.h"

class Battle;

struct SimulationOptions {
    unsigned games = 100;
    bool greedy = false;
    bool summons = false;
    unsigned seed = 1;
    // Threads that play the games; the results do not depend on it.
    unsigned jobs = 1;
    // Safety limits: a battle or game beyond them counts as one that never ended.
    unsigned maxBattlesPerGame = 500;
    uint64_t maxStepsPerBattle = 2000000;
};

struct LevelStats {
    unsigned reached = 0;   // games that played a battle at this level
    unsigned bossWins = 0;  // of those, battles the boss survived
    uint64_t bossTurns = 0;
    uint64_t messages = 0;
    uint64_t bossHpLeft = 0;  // summed over the battles the boss won
};

struct SimulationResult {
    std::map<unsigned, LevelStats> levels;  // by base level
    unsigned games = 0;
    unsigned unfinished = 0;  // games stopped by a safety limit
    uint64_t battles = 0;
    unsigned longestGame = 0;  // in battles
};

// Sees the battle after every hero action and every boss command.
class SimulationObserver {
public:
    virtual ~SimulationObserver() = default;
    virtual void battleStarted(const Battle& battle) { (void)battle; }
    virtual void afterStep(const Battle& battle) = 0;
};

// More threads than this would only wait for the cores; each costs a stack.
constexpr unsigned MaxSimulationJobs = 256;

// Plays options.games games on options.jobs threads (at most one per game, at most
// MaxSimulationJobs). A thread that cannot start throws std::runtime_error once the others
// have stopped. Game i draws from its own BattleRandom
// seeded with gameSeed(options.seed, i), so the results are the same for any number of jobs;
// rand() is not touched. With an observer every game is played on the calling thread, in
// order, as the observer sees one battle at a time.
SimulationResult simulate(const Rules& rules, const SimulationOptions& options, SimulationObserver* observer = nullptr);

// The seed of game `index` of a run seeded with `seed`.
unsigned gameSeed(unsigned seed, unsigned index);
