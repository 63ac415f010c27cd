// vorn-sim: plays whole games of vorn without a window and prints how the boss fares per level.
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <json/value.h>

#include "difficulty.h"
#include "executable_dir.h"
#include "install_layout.h"
#include "rules.h"
#include "simulation.h"
#include "zeph/utils/data_file.h"
#include "zeph/utils/json_reader.h"

namespace fs = std::filesystem;

namespace {

// Goes to standard output for --help and to standard error after a bad argument. The defaults it
// quotes are set elsewhere, in main() or SimulationOptions, so a changed default must be changed
// here too.
const char* const usage =
    "Usage: vorn-sim [--games N] [--policy random|greedy] [--seed S] [--rules FILE] [--summons]\n"
    "                [--jobs N] [--difficulty gentle|normal|hard]\n"
    "       vorn-sim --help | --version\n"
    "\n"
    "Plays N whole games of vorn headless: battles at levels 20, 40, 60... against parties that\n"
    "learn three strategies before each battle, until the boss falls. The heroes use the game's\n"
    "own AI; the boss is played by a policy:\n"
    "  random  a uniformly chosen command among those the boss's menus allow\n"
    "  greedy  a sensible player: finish off heroes, vorpal and silence the healer, storm a crowd,\n"
    "          cripple the fighters, spread mud, summon (with --summons) a pair of minions\n"
    "          the heroes fear when it would cost their wizard more than the strikes it\n"
    "          gives up, then strike the weakest; it never switches element\n"
    "\n"
    "Options:\n"
    "  --games N     games to play (default 100)\n"
    "  --policy P    random or greedy (default greedy)\n"
    "  --seed S      seed of the run, so runs repeat (default 1); each game draws from its\n"
    "                own generator, seeded from S and the game's number\n"
    "  --rules FILE  rules file (default: rules.json in the game's data directory: $VORN_DATA_DIR,\n"
    "                else assets/ beside this executable, else the installed data)\n"
    "  --summons     also let the boss summon minions\n"
    "  --jobs N      threads that play the games (default: one per core; at most one per game\n"
    "                and 256); the results are the same for any N\n"
    "  --difficulty D\n"
    "                gentle, normal or hard (default normal): gentle heroes grow slower\n"
    "                against a stronger boss, hard ones faster against a weaker one; normal\n"
    "                plays the rules file as it is\n"
    "  --help        print this text and exit\n"
    "  --version     print the version and exit\n"
    "\n"
    "Prints one row per level: games that reached it, battles the boss won there, the mean\n"
    "number of boss turns and of messages per battle, and the boss's mean HP left after the\n"
    "battles it won. Exits 1 when a game did not end.\n";

// Returns the exit status so that main() can report and leave in one statement. Status 2 means the
// run could not be carried out; 1 is kept for games that did not end.
int fail(const std::string& message)
{
    std::cerr << "vorn-sim: " << message << "\n" << usage;
    return 2;
}

bool parseUnsigned(const char* text, unsigned& out)
{
    // strtoull() itself would accept a leading sign and negate the value after a minus, and it
    // gives 0 for empty text, so these are turned away first.
    if (!*text || *text == '-' || *text == '+') return false;
    // strtoull() sets errno on overflow but does not clear it on success, so an old error would
    // otherwise look like a new one.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // Three ways to fail: too big even for unsigned long long (errno), something left after the
    // digits as in "12x" (*end), or beyond 32 bits, as 4294967296 is. out is untouched in each
    // case, so the caller's default stays.
    if (errno || *end || v > 4294967295ull) return false;
    out = static_cast<unsigned>(v);
    return true;
}

// The cores this process may run on.
unsigned coreCount()
{
    // The affinity mask counts only the cores granted to this process: pinned to 4 of 16, it gets
    // 4 threads by default. If the mask cannot be read, the fallback is the machine's count,
    // raised to 1 because hardware_concurrency() may return 0.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

fs::path defaultRulesFile(const char* argv0)
{
    // Whether the file exists is not checked here; a missing one shows up in main() as a read
    // failure that names the path.
    const auto exeDir = executableDir(runningExecutableName(), argv0);
    return chooseDataDir(nullptr, std::getenv("VORN_DATA_DIR"), exeDir).path / "rules.json";
}

} // namespace

int main(int argc, char** argv)
{
    SimulationOptions options;
    options.greedy = true;
    options.jobs = coreCount();
    std::string rulesFile;
    // Not null when it is used below: it starts at normal, and an unknown name ends the program
    // before the loop goes on.
    const Difficulty* difficulty = &normalDifficulty();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves the loop's own index past it, so
        // it is not read again as an option. At the end of the line it returns false and leaves i
        // alone.
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        // Acts as soon as it is reached: a bad argument before it still fails, while those after
        // it are not looked at.
        if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            return 0;
        } else if (arg == "--version") {
            std::cout << "vorn-sim " << vornVersion << "\n";
            return 0;
        } else if (arg == "--games") {
            if (!value(v)) return fail("--games needs a number");
            // Zero is refused because the summary at the end divides by the number of games. A
            // seed of 0, below, is allowed.
            if (!parseUnsigned(v, options.games) || options.games == 0)
                return fail("--games takes a positive whole number, not '" + std::string(v) + "'");
        } else if (arg == "--seed") {
            if (!value(v)) return fail("--seed needs a number");
            if (!parseUnsigned(v, options.seed))
                return fail("--seed takes a whole number from 0 to 4294967295, not '" + std::string(v) + "'");
        } else if (arg == "--policy") {
            if (!value(v)) return fail("--policy needs random or greedy");
            const std::string p = v;
            // Checked here because the policy is kept as a bool: without this test a misspelt name
            // would quietly play as random.
            if (p != "random" && p != "greedy") return fail("unknown policy '" + p + "' (random or greedy)");
            options.greedy = p == "greedy";
        } else if (arg == "--rules") {
            if (!value(v)) return fail("--rules needs a file name");
            rulesFile = v;
        } else if (arg == "--summons") {
            options.summons = true;
        } else if (arg == "--difficulty") {
            if (!value(v)) return fail("--difficulty needs gentle, normal or hard");
            difficulty = findDifficulty(v);
            if (!difficulty) return fail("unknown difficulty '" + std::string(v) + "' (gentle, normal or hard)");
        } else if (arg == "--jobs") {
            if (!value(v)) return fail("--jobs needs a number");
            if (!parseUnsigned(v, options.jobs) || options.jobs == 0)
                return fail("--jobs takes a positive whole number, not '" + std::string(v) + "'");
        } else {
            return fail("unknown argument '" + arg + "'");
        }
    }
    // Resolved only after all arguments are read, so the data directory is not searched when
    // --rules names a file.
    const fs::path path = rulesFile.empty() ? defaultRulesFile(argv[0]) : fs::path(rulesFile);

    std::string text, errors;
    // From here on, errors concern the file or the run rather than the command line, so they print
    // without the usage text.
    if (!zeph::readDataFile(path, zeph::MaxJsonFileBytes, text, errors)) {
        std::cerr << "vorn-sim: cannot read rules file '" << path.string() << "': " << errors << "\n";
        return 2;
    }
    Json::Value document;
    if (!zeph::parseJson(text, document, errors)) {
        std::cerr << "vorn-sim: rules file '" << path.string() << "' is not valid JSON: " << errors;
        return 2;
    }
    // The text returned follows the file name directly in the message, so it has to read on from
    // it as the rest of a sentence.
    if (const std::string problem = rulesDocumentProblem(document); !problem.empty()) {
        std::cerr << "vorn-sim: rules file '" << path.string() << "' " << problem << "\n";
        return 2;
    }
    // Headless and quiet: the rules and battles log nowhere.
    Rules rules(zeph::Logger("rules", nullptr, zeph::Fatal));
    rules.load(document);
    // Adjusts the rules just loaded, so it comes after load() and before simulate() takes them.
    difficulty->apply(rules);

    SimulationResult result;
    try {
        // Only std::runtime_error becomes a message and status 2; another kind of exception would
        // end the program uncaught.
        result = simulate(rules, options);
    } catch (const std::runtime_error& e) {
        std::cerr << "vorn-sim: " << e.what() << "\n";
        return 2;
    }

    // The policy, seed, rules file and difficulty head the table, so a saved output tells how to
    // repeat the run. The thread count is left out, as the results do not depend on it.
    std::printf("vorn-sim: %u games, policy %s%s, seed %u, rules %s, difficulty %s\n", result.games,
                options.greedy ? "greedy" : "random", options.summons ? " with summons" : "", options.seed,
                path.string().c_str(), difficulty->name);
    std::printf("%6s %8s %10s %7s %16s %14s %13s\n", "level", "reached", "boss wins", "win %", "mean boss turns",
                "mean messages", "boss HP left");
    // The sums become means here. With 200 games at a level, 150 boss wins and 30000 HP left in
    // total, the row shows 75.0 % and 200 HP. Turns and messages are divided by the games that
    // reached the level, but HP by the wins alone, so a level without a win prints 0 instead of
    // dividing by zero.
    for (const auto& [level, s] : result.levels)
        std::printf("%6u %8u %10u %7.1f %16.1f %14.1f %13.0f\n", level, s.reached, s.bossWins,
                    100.0 * s.bossWins / s.reached, double(s.bossTurns) / s.reached, double(s.messages) / s.reached,
                    s.bossWins ? double(s.bossHpLeft) / s.bossWins : 0.0);
    std::printf("battles per game: mean %.2f, longest %u; games that did not end: %u\n",
                double(result.battles) / result.games, result.longestGame, result.unfinished);
    // The table is printed in full even when some games did not end; the status lets a script
    // notice.
    return result.unfinished ? 1 : 0;
}
