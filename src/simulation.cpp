#include "simulation.h"

#include <cstdlib>
#include <memory>

#include "battle.h"
#include "campaign.h"

namespace {

// The headless owner: counts what a player would have been shown.
struct CountingEvents : BattleEvents {
    uint64_t messages = 0;
    bool credits = false;
    void addMessage(const std::string&) override { ++messages; }
    void showHit(unsigned, unsigned) override {}
    void showDeath(unsigned) override {}
    void showRevive(unsigned) override {}
    void playSound(BattleSound) override {}
    void bossTransformed(unsigned) override {}
    void showCredits() override { credits = true; }
};

} // namespace

SimulationResult simulate(const Rules& rules, const SimulationOptions& options, SimulationObserver* observer)
{
    std::srand(options.seed);
    const zeph::Logger quiet("sim", nullptr, zeph::Fatal);
    std::unique_ptr<BossPolicy> policy;
    if (options.greedy)
        policy = std::make_unique<GreedyPolicy>(options.summons);
    else
        policy = std::make_unique<RandomPolicy>(options.summons);

    SimulationResult result;
    for (unsigned game = 0; game < options.games; ++game) {
        Knowledge knowledge;
        Campaign campaign(&knowledge);
        bool bossAlive = true, finished = true;
        unsigned battles = 0;
        while (bossAlive) {
            if (battles == options.maxBattlesPerGame) {
                finished = false;
                break;
            }
            const unsigned level = campaign.beginBattle();
            CountingEvents events;
            Battle battle(quiet, &events, &rules, &knowledge, level);
            if (observer) observer->battleStarted(battle);
            LevelStats& stats = result.levels[level];
            ++stats.reached;
            ++battles;
            uint64_t steps = 0;
            // The battle screen's turn step: the end check first, then one step of the clock.
            while (!battle.checkEnd()) {
                if (++steps > options.maxStepsPerBattle) {
                    finished = false;
                    break;
                }
                if (!battle.tick()) {
                    if (observer) observer->afterStep(battle);
                    continue;
                }
                ++stats.bossTurns;
                BossCommand command;
                if (policy->choose(battle, command)) battle.bossCommand(command.curse, command.argument);
                if (observer) observer->afterStep(battle);
            }
            stats.messages += events.messages;
            if (!finished) break;
            bossAlive = Campaign::continuesAfter(battle);
            if (bossAlive) ++stats.bossWins, stats.bossHpLeft += battle.bossHp();
        }
        ++result.games;
        result.battles += battles;
        if (battles > result.longestGame) result.longestGame = battles;
        if (!finished) ++result.unfinished;
    }
    return result;
}
