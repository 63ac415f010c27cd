/*
 * Plays whole games in-process under the shipped rules, then drives the built vorn-sim program
 * through a shell. The first soak test hands simulate an InvariantChecker, which notes starting
 * values at battleStarted and checks limits in afterStep; the second reads only the returned
 * statistics. The command-line test writes good and bad rules files into a temporary directory,
 * runs a table of argument lists through runSim, and ends by comparing the output of repeated
 * runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "battle.h"
#include "battle/shipped_rules.h"
#include "simulation.h"

namespace {

// Checks, after every hero action and boss command, what must hold whatever anyone does.
struct InvariantChecker : SimulationObserver {
    const Rules& rules;
    // Copied when a battle starts, because the caps in afterStep depend on them. battleStarted has
    // to come first; with the initial zeros, a hero with mana would fail at once.
    std::array<unsigned, 4> startHp{}, startMana{};
    unsigned lastPhase = 0;
    uint64_t steps = 0;
    unsigned failures = 0;
    explicit InvariantChecker(const Rules& r) : rules(r) {}

    void battleStarted(const Battle& b) override
    {
        for (unsigned i = 0; i < 4; ++i) startHp[i] = b.hero(i).hp, startMana[i] = b.hero(i).mana;
        // Phases may only rise within one battle, so the next battle has to start from 0 again.
        lastPhase = 0;
    }
    void afterStep(const Battle& b) override
    {
        ++steps;
        if (failures > 10) return;  // one broken rule is enough to report
        const unsigned before = failures;
        for (unsigned i = 0; i < 4; ++i) {
            const Hero& h = b.hero(i);
            // Heals stop at the maximum; only the starting roll can lie above it.
            EXPECT_LE(h.hp, std::max(rules.maxHp(h), startHp[i])) << h.name;
            EXPECT_LE(h.mana, startMana[i]) << h.name;
            // A hero's clock may stand one above jobInit, while the boss's clock below gets no
            // such margin.
            EXPECT_LE(h.clock, rules.jobInit[i] + 1) << h.name;
            for (unsigned s = 0; s < Spell::Count; ++s) EXPECT_LE(h.cooldown[s], rules.spellCooldown[s]) << h.name;
        }
        for (unsigned c = 0; c < Curse::Count; ++c) EXPECT_LE(b.curseCooldown(c), rules.curseCooldown[c]) << c;
        EXPECT_LE(b.minions().size(), rules.maxMinions);
        EXPECT_LE(b.bossHp(), rules.bossHp[0]);
        EXPECT_LE(b.bossClock(), rules.bossInit);
        EXPECT_LE(b.phase(), 2u);
        EXPECT_GE(b.phase(), lastPhase);
        EXPECT_LT(b.bossElement(), 5u);
        lastPhase = b.phase();
        // HasFailure stays true for the rest of the test, so after the first failed check each
        // further step counts too. Once eleven steps are counted, the return at the top cuts off
        // the flood of messages.
        if (::testing::Test::HasFailure() && failures == before) ++failures;
    }
};

} // namespace

TEST(Soak, WholeGamesWithEachPolicyKeepTheInvariantsAndEnd)
{
    const Rules rules = shippedRules();
    struct {
        bool greedy, summons;
    } runs[] = {{false, false}, {false, true}, {true, false}};
    for (const auto& run : runs) {
        SimulationOptions options;
        options.games = 300;
        options.greedy = run.greedy;
        options.summons = run.summons;
        options.seed = 11;
        InvariantChecker checker(rules);
        const SimulationResult result = simulate(rules, options, &checker);
        SCOPED_TRACE(std::string(run.greedy ? "greedy" : "random") + (run.summons ? " with summons" : ""));
        EXPECT_EQ(result.games, 300u);
        EXPECT_EQ(result.unfinished, 0u);
        // More steps than games shows that the observer was really called; without calls the
        // invariants would hold trivially.
        EXPECT_GT(checker.steps, 300u);
        // Every game ends with the boss's fall: one lost battle per game.
        unsigned lost = 0;
        // A game that wins two battles and loses the third adds 3 to reached and 2 to bossWins
        // over its levels, which leaves 1.
        for (const auto& [level, s] : result.levels) lost += s.reached - s.bossWins;
        EXPECT_EQ(lost, 300u);
    }
}

TEST(Soak, TheShippedRulesGiveASensiblePlayerAGrowingChallenge)
{
    SimulationOptions options;
    options.games = 300;
    options.greedy = true;
    const SimulationResult result = simulate(shippedRules(), options);
    const auto& levels = result.levels;
    auto winRate = [&](unsigned level) {
        const LevelStats& s = levels.at(level);
        // The cast keeps the fraction: 240 wins in 300 battles give 0.8, just enough for level 20,
        // where integer division would give 0.
        return double(s.bossWins) / s.reached;
    };
    EXPECT_GE(winRate(20), 0.8);  // usually survives the first party
    EXPECT_LT(winRate(60), winRate(20));
    EXPECT_LT(winRate(80), winRate(40));
    EXPECT_LE(result.longestGame, 20u);  // and falls in the end
}

namespace {

// A status of -1 means there was no exit code: popen failed or the shell was ended by a signal.
struct SimRun {
    int status;
    std::string output;
};

// Both strings reach the shell unquoted, so args is split at spaces, and env may be a variable
// assignment or whole commands ending in a semicolon. Standard error is merged into the output,
// where callers look for messages.
SimRun runSim(const std::string& args, const std::string& env = "")
{
    const std::string command = env + " \"" + std::string(VORN_BIN_DIR) + "/vorn-sim\" " + args + " 2>&1";
    SimRun r{-1, {}};
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
    // The pipe has been read to its end by now; waiting earlier could block for good on a program
    // stuck writing to a full pipe.
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace

TEST(SimCommandLine, ArgumentsFilesAndOutput)
{
    // Private to this process: other builds may run the same test at the same time.
    const std::string dir = ::testing::TempDir() + "vorn_sim_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/garbage.json") << "{ not json";
    std::ofstream(dir + "/array.json") << "[1, 2]";
    // The simulator reads its rules as strictly as the game does.
    {
        std::ifstream rules(std::string(VORN_TEST_DATA_DIR) + "/rules.json", std::ios::binary);
        std::ofstream(dir + "/bom.json", std::ios::binary) << "\xEF\xBB\xBF" << rules.rdbuf();
    }
    // The reported columns point at the offending character: here the brace after the comma is
    // character 21, and in the next file the plus sign is character 19.
    std::ofstream(dir + "/comma.json") << "{\"boss\": {\"init\": 1,}}";
    std::ofstream(dir + "/plus.json") << "{\"boss\": {\"init\": +1}}";
    std::ofstream(dir + "/extra.json") << "{} {}";
    std::ofstream(dir + "/deep.json") << std::string(1001, '[') << std::string(1001, ']');
    // The explicit length of 10 keeps the NUL and the text after it; without it the string would
    // end at {} and be a well-formed object.
    std::ofstream(dir + "/nul.json", std::ios::binary) << std::string("{}\0garbage", 10);
    // Opening a FIFO for reading ordinarily waits for a writer, and none ever comes, so a
    // simulator that merely opened this file would hang.
    mkfifo((dir + "/fifo.json").c_str(), 0600);
    // Threads of 256 MiB stacks cannot all start in 2 GiB of address space (a sanitizer's
    // shadow memory needs far more than that to start at all).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const bool limitable = false;
#else
    const bool limitable = true;
#endif
    // ulimit counts in KiB here and binds only the shell that popen starts and its children. 200
    // stacks of 256 MiB would need 50 GiB, so some thread must fail to start.
    const std::string smallMemory = limitable ? "ulimit -v 2097152; ulimit -s 262144;" : "";
    // The expected text is a piece of the output, not all of it. Refused arguments, unusable rules
    // and threads that cannot start end with status 2.
    struct {
        std::string args, env;
        int status;
        std::string expected;
    } cases[] = {
        {"--help", "", 0, "Usage: vorn-sim [--games N] [--policy random|greedy] [--seed S] [--rules FILE]"},
        {"--games 0", "", 2, "--games takes a positive whole number, not '0'"},
        {"--games -3", "", 2, "--games takes a positive whole number, not '-3'"},
        {"--games", "", 2, "--games needs a number"},
        {"--seed x1", "", 2, "--seed takes a whole number"},
        {"--policy smart", "", 2, "unknown policy 'smart'"},
        {"--difficulty easy", "", 2, "unknown difficulty 'easy' (gentle, normal or hard)"},
        {"--difficulty", "", 2, "--difficulty needs gentle, normal or hard"},
        {"--games 2 --difficulty hard", "", 0, "rules.json, difficulty hard\n"},
        {"--games 2", "", 0, "rules.json, difficulty normal\n"},
        {"--frobnicate", "", 2, "unknown argument '--frobnicate'"},
        {"--rules /nonexistent/r.json", "", 2, "cannot read rules file '/nonexistent/r.json'"},
        {"--games 1", "VORN_DATA_DIR=/nonexistent", 2, "cannot read rules file '/nonexistent/rules.json'"},
        {"--rules " + dir, "", 2, "cannot read rules file '" + dir + "': a directory, not a regular file"},
        {"--rules " + dir + "/fifo.json", "", 2, "cannot read rules file '" + dir + "/fifo.json': a FIFO, not a regular file"},
        {"--rules /dev/zero", "", 2, "cannot read rules file '/dev/zero': a device, not a regular file"},
        {"--rules " + dir + "/nul.json", "", 2, "is not valid JSON: * Line 1, Column 3\n  Extra data after the root value."},
        {"--rules " + dir + "/garbage.json", "", 2, "is not valid JSON"},
        {"--rules " + dir + "/array.json", "", 2, "does not hold a JSON object"},
        {"--games 2 --rules " + dir + "/bom.json", "", 0, "vorn-sim: 2 games, policy greedy, seed 1, rules "},
        {"--rules " + dir + "/comma.json", "", 2, "is not valid JSON: * Line 1, Column 21"},
        {"--rules " + dir + "/plus.json", "", 2, "is not valid JSON: * Line 1, Column 19\n  A number may not"},
        {"--rules " + dir + "/extra.json", "", 2, "is not valid JSON: * Line 1, Column 4"},
        {"--rules " + dir + "/deep.json", "", 2, "is not valid JSON: * Line 1, Column 1001\n  Nesting deeper than 1000 levels."},
        {"--games 3 --jobs 4294967295", "", 0, "vorn-sim: 3 games"},
        {"--games 1000 --jobs 200", smallMemory, limitable ? 2 : 0, limitable ? "vorn-sim: cannot start thread " : "vorn-sim: 1000 games"},
        {"--games 20 --policy random --seed 4", "", 0, "    20       20 "},
        {"--jobs 0", "", 2, "--jobs takes a positive whole number, not '0'"},
        {"--jobs many", "", 2, "--jobs takes a positive whole number, not 'many'"},
        {"--games 3 --jobs", "", 2, "--jobs needs a number"},
    };
    for (const auto& c : cases) {
        const SimRun r = runSim(c.args, c.env);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << c.args << "\n" << r.output;
    }
    // A seed repeats its games exactly; another seed plays others.
    EXPECT_EQ(runSim("--games 30 --seed 9").output, runSim("--games 30 --seed 9").output);
    EXPECT_NE(runSim("--games 30 --seed 9").output, runSim("--games 30 --seed 10").output);
    // Normal is the rules file as it is; the others play other games.
    EXPECT_EQ(runSim("--games 30 --seed 9 --difficulty normal").output, runSim("--games 30 --seed 9").output);
    for (const char* other : {"gentle", "hard"}) {
        const std::string rows = runSim("--games 30 --seed 9 --difficulty " + std::string(other)).output;
        const std::string normal = runSim("--games 30 --seed 9").output;
        // Only the text from the first line break on is compared, since a header naming the
        // difficulty would differ by itself.
        EXPECT_NE(rows.substr(rows.find('\n')), normal.substr(normal.find('\n'))) << other;
    }
    // So do its games on any number of threads.
    for (const char* run : {"--games 300 --seed 3", "--games 200 --seed 8 --policy random --summons",
                            "--games 100 --seed 4000000000 --summons"}) {
        const SimRun one = runSim(std::string(run) + " --jobs 1");
        EXPECT_EQ(one.status, 0) << run << "\n" << one.output;
        // Without this, two runs that failed with the same message would count as equal.
        EXPECT_NE(one.output.find("battles per game"), std::string::npos) << run << "\n" << one.output;
        EXPECT_EQ(runSim(std::string(run) + " --jobs 8").output, one.output) << run;
        EXPECT_EQ(runSim(run).output, one.output) << run << " on every core";
    }
    std::filesystem::remove_all(dir);
}
