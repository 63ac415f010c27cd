/*
 * Plays whole campaigns without a screen and sums up how the boss fared at each level. simulate()
 * plays the games in order on the calling thread, or hands them out in chunks to threads whose
 * separate results add() merges after the join. playGame() runs one campaign battle by battle and
 * asks the policy for a command whenever a tick gives the boss a turn. The draws of a game come
 * from a generator seeded by gameSeed().
 */
#include "simulation.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "battle.h"
#include "battle_random.h"
#include "campaign.h"

namespace {

// The headless owner: counts what a player would have been shown.
struct CountingEvents : BattleEvents {
    uint64_t messages = 0;
    bool credits = false;
    void addMessage(const std::string&) override { ++messages; }
    bool wantsMessageText() const override { return false; }
    void showHit(unsigned, unsigned) override {}
    void showDeath(unsigned) override {}
    void showRevive(unsigned) override {}
    void playSound(BattleSound) override {}
    void bossTransformed(unsigned) override {}
    void showCredits() override { credits = true; }
};

} // namespace

namespace {

// The lookup creates a zeroed entry for a level met for the first time, so a level that a single
// thread reached is kept. A field added to the structs has to be added here too, or runs on
// several threads would lose it.
void add(SimulationResult& into, const SimulationResult& from)
{
    for (const auto& [level, s] : from.levels) {
        LevelStats& t = into.levels[level];
        t.reached += s.reached;
        t.bossWins += s.bossWins;
        t.bossTurns += s.bossTurns;
        t.messages += s.messages;
        t.bossHpLeft += s.bossHpLeft;
    }
    into.games += from.games;
    into.unfinished += from.unfinished;
    into.battles += from.battles;
    into.longestGame = std::max(into.longestGame, from.longestGame);
}

// One whole game, counted into result.
void playGame(const Rules& rules, const SimulationOptions& options, BossPolicy& policy, unsigned game,
              SimulationObserver* observer, SimulationResult& result)
{
    BattleRandom random(gameSeed(options.seed, game));
    // Declared after the generator it points to, so it ends before the generator does.
    const BattleRandom::Scope scope(&random);
    const zeph::Logger quiet("sim", nullptr, zeph::Fatal);
    Knowledge knowledge;
    Campaign campaign(&knowledge);
    bool bossAlive = true, finished = true;
    unsigned battles = 0;
    while (bossAlive) {
        // Checked before a battle starts: a boss who falls in the last battle allowed ends the
        // loop normally, and the game counts as finished.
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
            // With a limit of 3, three steps run and checkEnd() still sees the outcome of the
            // third; needing a fourth marks the game unfinished.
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
            if (policy.choose(battle, command)) battle.bossCommand(command.curse, command.argument);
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

std::unique_ptr<BossPolicy> makePolicy(const SimulationOptions& options)
{
    if (options.greedy) return std::make_unique<GreedyPolicy>(options.summons);
    return std::make_unique<RandomPolicy>(options.summons);
}

} // namespace

// The seed fills the high half and the index the low half, so seed 1 and game 2 start as
// 0x100000002 and no two pairs start alike. The mixing keeps them distinct; only the final cut to
// the high 32 bits can make two games share a seed.
unsigned gameSeed(unsigned seed, unsigned index)
{
    // A 64-bit mix of both, so neighbouring seeds and games draw unrelated sequences.
    uint64_t z = (uint64_t(seed) << 32 | index) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return static_cast<unsigned>((z ^ (z >> 31)) >> 32);
}

SimulationResult simulate(const Rules& rules, const SimulationOptions& options, SimulationObserver* observer)
{
    // 8 jobs for 3 games give 3 threads. The outer maximum turns 0 jobs or 0 games into 1, so an
    // empty run takes the path below and returns zeroes.
    const unsigned jobs = observer ? 1 : std::max(1u, std::min({options.jobs, options.games, MaxSimulationJobs}));
    if (jobs == 1) {
        SimulationResult result;
        const std::unique_ptr<BossPolicy> policy = makePolicy(options);
        for (unsigned game = 0; game < options.games; ++game)
            playGame(rules, options, *policy, game, observer, result);
        return result;
    }
    // Each thread takes the next few games and counts into its own result; the sums and the
    // maximum come out the same whichever thread played which game.
    constexpr unsigned chunk = 16;
    std::atomic<uint64_t> next{0}; // wide, so taking past the last game cannot wrap
    std::vector<SimulationResult> results(jobs);
    std::vector<std::thread> threads;
    threads.reserve(jobs);
    const auto play = [&](unsigned j) {
        // One policy serves all games of its thread, so the results are independent of the split
        // only while a policy carries nothing from one game to the next.
        const std::unique_ptr<BossPolicy> policy = makePolicy(options);
        SimulationResult own; // not in the shared vector while playing: no false sharing
        for (;;) {
            // Claims 16 indices at once: 40 games go out as 0 to 15, 16 to 31 and 32 to 39, the
            // last chunk cut short by the minimum below.
            const uint64_t first = next.fetch_add(chunk);
            if (first >= options.games) break;
            const uint64_t last = std::min<uint64_t>(options.games, first + chunk);
            for (unsigned game = unsigned(first); game < last; ++game)
                playGame(rules, options, *policy, game, nullptr, own);
        }
        results[j] = std::move(own);
    };
    for (unsigned j = 0; j < jobs; ++j) {
        try {
            threads.emplace_back(play, j);
        } catch (const std::system_error& e) {
            // The threads already running take no further game and are waited for.
            next = options.games;
            // Destroying a joinable thread would terminate the program, and play refers to locals
            // of this function, so the throw has to wait for them.
            for (std::thread& t : threads) t.join();
            throw std::runtime_error("cannot start thread " + std::to_string(j + 1) + " of " + std::to_string(jobs) +
                                     ": " + e.what());
        }
    }
    SimulationResult result;
    for (unsigned j = 0; j < jobs; ++j) {
        threads[j].join();
        add(result, results[j]);
    }
    return result;
}
