// The saved run's file: what a good, hand-edited, broken or unwritable file gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "saved_run.h"
#include "support/file_size_limit.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using vorn_test::LogCapture;
using vorn_test::TempDir;

namespace {

// Exercises SavedRunFile on real files inside a temporary directory, from a plain save and load to
// broken text and failed writes. Each test puts a file in place through save() or write(), calls
// load(), and compares the outcome with a run built by run(). What was logged counts as much as
// what was returned: warnings() covers everything captured since the last capture.clear(), so the
// checks on it depend on the order of the calls before them. The members are initialised in the
// order they stand, and log and file are made from capture and dir, so those two must stay above
// them.
struct SavedRunFixture : ::testing::Test {
    TempDir dir;
    LogCapture capture;
    zeph::Logger log = capture.logger("game");
    fs::path file = dir.path() / "run.json";

    // The stream is a temporary that closes at the end of the statement, so the whole text is on
    // disk before the next call looks at the file.
    void write(const fs::path& f, const std::string& text) { std::ofstream(f, std::ios::binary) << text; }
    // A file that can't be opened gives an empty string, the same as an empty file.
    std::string read(const fs::path& f) const
    {
        std::ifstream in(f, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    size_t warnings() const
    {
        const std::vector<int> levels = capture.levels();
        return size_t(std::count(levels.begin(), levels.end(), zeph::Warning));
    }
    static SavedRun run(unsigned level, std::initializer_list<unsigned> flags)
    {
        SavedRun r;
        r.level = level;
        // Battles come every 20 levels and the one at this level is not won yet: level 60 gives 60
        // / 20 - 1 = 2. The level must be at least 20, or the unsigned subtraction wraps round.
        r.battlesWon = level / 20 - 1;
        for (unsigned f : flags) r.knowledge.flags[f] = 1;
        return r;
    }
};

} // namespace

// GoogleTest finds this by argument-dependent lookup when a comparison of runs fails, so it has to
// stay in the global namespace with SavedRun, not in the unnamed one above.
void PrintTo(const SavedRun& r, std::ostream* out)
{
    *out << "{level " << r.level << ", won " << r.battlesWon << ", flags";
    // These are the stored values in index order, not the indices of the flags that are set.
    for (unsigned f : r.knowledge.flags) *out << ' ' << f;
    *out << "}";
}

TEST_F(SavedRunFixture, ARunReadsBackAsItWasSavedAndNoFileIsNoRun)
{
    SavedRunFile runs(file, log);
    EXPECT_EQ(runs.load(), std::nullopt) << "no file, no run";
    const SavedRun cases[] = {run(20, {}), run(60, {Strategy::Heal, Strategy::Revive, Strategy::Spare12}),
                              run(SavedRun::maxLevel, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})};
    for (const SavedRun& saved : cases) {
        SCOPED_TRACE(saved.level);
        ASSERT_TRUE(runs.save(saved));
        // A new object does the loading, so the run has to come from the file and not from
        // anything the saving object holds.
        EXPECT_EQ(SavedRunFile(file, log).load(), saved);
        EXPECT_FALSE(fs::exists(fs::path(file).concat(".tmp"))) << "the temporary file is renamed, not left behind";
    }
    // A hand-written file the player may make: names in any order, twice, keys the game ignores.
    write(file, R"({"learnt": ["heal", "act_smart", "heal"], "note": "mine", "battles_won": 1, "level": 40})");
    // The repeated "heal" sets the same flag twice, and level 40 agrees with 1 battle won, so the
    // file is accepted.
    EXPECT_EQ(runs.load(), run(40, {Strategy::Heal, Strategy::ActSmart}));
    EXPECT_EQ(warnings(), 0u);

    ASSERT_TRUE(runs.clear());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(runs.load(), std::nullopt);
    EXPECT_TRUE(runs.clear()) << "nothing to clear is no failure";
    EXPECT_EQ(warnings(), 0u);
    // Only the last part of the path changes. The "vorn" directory doesn't exist here and isn't
    // needed.
    EXPECT_EQ(savedRunPathBeside(dir.path() / "vorn" / "settings.json"), dir.path() / "vorn" / "run.json");
    // No settings path gives no run path, rather than a bare "run.json" in the working directory.
    EXPECT_EQ(savedRunPathBeside({}), fs::path());
}

TEST_F(SavedRunFixture, ABrokenOrHandSpoiltFileIsReportedOnceIgnoredAndKeptAside)
{
    const struct {
        const char* name;
        std::string text; // empty with make: what make puts there
        const char* reason;
        // Rows that leave this out get an empty function, which tests as false and sends the loop
        // to write() instead.
        std::function<void()> make = {};
    } cases[] = {
        {"empty", "", "is not valid JSON"},
        {"cut short", R"({"level": 40, "battles_wo)", "is not valid JSON (* Line 1"},
        {"not an object", "[40, 1, []]", "is not a JSON object"},
        {"no level", R"({"battles_won": 0, "learnt": []})", "has no \"level\""},
        {"no learnt", R"({"level": 20, "battles_won": 0})", "has no \"learnt\""},
        {"level a string", R"({"level": "40", "battles_won": 1, "learnt": []})",
         "\"level\" that is not a multiple of 20"},
        {"level not a multiple of 20", R"({"level": 30, "battles_won": 0, "learnt": []})", "\"level\""},
        {"level 0", R"({"level": 0, "battles_won": 0, "learnt": []})", "\"level\""},
        {"level negative", R"({"level": -20, "battles_won": 0, "learnt": []})", "\"level\""},
        {"level not whole", R"({"level": 40.5, "battles_won": 1, "learnt": []})", "\"level\""},
        {"level a boolean", R"({"level": true, "battles_won": 0, "learnt": []})", "\"level\""},
        {"level past the last", R"({"level": 10020, "battles_won": 500, "learnt": []})", "from 20 to 10000"},
        {"battles won not the battles before", R"({"level": 60, "battles_won": 1, "learnt": []})",
         "\"battles_won\" that is not 2, the battles before level 60"},
        {"battles won a string", R"({"level": 40, "battles_won": "1", "learnt": []})", "\"battles_won\""},
        {"learnt not a list", R"({"level": 40, "battles_won": 1, "learnt": "heal"})",
         "\"learnt\" that is not a list of strategy names"},
        {"an unknown flag", R"({"level": 40, "battles_won": 1, "learnt": ["heal", "fly"]})",
         "\"learnt\" with an unknown strategy \"fly\""},
        {"a flag by number", R"({"level": 40, "battles_won": 1, "learnt": [4]})",
         "\"learnt\" with an entry that is not a name"},
        {"a flag in capitals", R"({"level": 40, "battles_won": 1, "learnt": ["Heal"]})", "unknown strategy \"Heal\""},
        {"a directory", "", "cannot be read (a directory, not a regular file)", [&] { fs::create_directory(file); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path aside = fs::path(file).concat(".broken");
        if (c.make)
            c.make();
        else
            write(file, c.text);
        // Starts the count afresh, so the single warning expected below belongs to this row alone.
        capture.clear();
        SavedRunFile runs(file, log);
        EXPECT_EQ(runs.load(), std::nullopt);
        const auto lines = capture.linesStartingWith("game: Saved run \"" + file.string() + "\" ");
        // Stops the test on any other count, because lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(capture.lines());
        EXPECT_EQ(warnings(), 1u);
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("; it is ignored and kept as \"" + aside.string() + "\"."), std::string::npos)
            << lines[0];
        // Kept whole under its new name; the next look finds no run and says nothing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        // The directory row has no text to compare.
        if (!c.make) {
            EXPECT_EQ(read(aside), c.text);
        }
        EXPECT_EQ(runs.load(), std::nullopt);
        EXPECT_EQ(SavedRunFile(file, log).load(), std::nullopt);
        EXPECT_EQ(warnings(), 1u);
        // The name must be free again, or the next row's file would be kept under a numbered one.
        // The last row leaves a directory there, hence remove_all.
        fs::remove_all(aside);
    }
}

TEST_F(SavedRunFixture, ABrokenFileNeverReplacesOneKeptAsideBefore)
{
    // The first name carries no number and the next ones count from 2, so with both taken the
    // third file has to land on ".broken.3".
    write(fs::path(file).concat(".broken"), "first");
    write(fs::path(file).concat(".broken.2"), "second");
    write(file, "third");
    SavedRunFile runs(file, log);
    EXPECT_EQ(runs.load(), std::nullopt);
    EXPECT_EQ(read(fs::path(file).concat(".broken")), "first");
    EXPECT_EQ(read(fs::path(file).concat(".broken.2")), "second");
    EXPECT_EQ(read(fs::path(file).concat(".broken.3")), "third");
    EXPECT_EQ(warnings(), 1u);
}

TEST_F(SavedRunFixture, AFailedWriteKeepsTheRunBeforeItAndSaysSoOnce)
{
    SavedRunFile runs(file, log);
    ASSERT_TRUE(runs.save(run(40, {Strategy::Heal})));
    const std::string old = read(file);
    // Both start as true so that only a save that really returns false passes. They are checked
    // after the block, once the limit has gone out of scope.
    bool first = true, second = true;
    {
        // No file may grow past 16 bytes.
        vorn_test::ScopedFileSizeLimit limit(16);
        ASSERT_TRUE(limit.set());
        first = runs.save(run(60, {Strategy::Heal, Strategy::Shield}));
        // Another run, failing in the same way: the single line expected below shows that the
        // warning isn't repeated for it.
        second = runs.save(run(80, {Strategy::Heal, Strategy::Shield}));
    }

    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    // The new text goes to the temporary file first, so a write that fails partway never touches
    // the run already saved.
    EXPECT_EQ(read(file), old);
    EXPECT_FALSE(fs::exists(fs::path(file).concat(".tmp")));
    EXPECT_EQ(SavedRunFile(file, log).load(), run(40, {Strategy::Heal}));
    const auto lines = capture.linesStartingWith("game: Cannot save the run to \"" + file.string() + "\": writing ");
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(capture.lines());
    // The system's own text for a write beyond the size limit.
    EXPECT_NE(lines[0].find("failed: File too large"), std::string::npos) << lines[0];
    EXPECT_EQ(warnings(), 1u);

    // Where nothing can be created (a file stands for the directory), the same, once.
    std::ofstream(dir.path() / "blocked") << "not a directory";
    SavedRunFile blocked(dir.path() / "blocked" / "run.json", log);
    // Drops the warning from the size limit. The new object still has its own to give, since
    // reporting once is counted per object.
    capture.clear();
    EXPECT_FALSE(blocked.save(run(20, {})));
    EXPECT_FALSE(blocked.save(run(20, {})));
    EXPECT_EQ(blocked.load(), std::nullopt);
    // Two failed saves and a load share one warning.
    EXPECT_EQ(warnings(), 1u);
    // Without a place for the file nothing is kept and nothing said.
    SavedRunFile nowhere({}, log);
    EXPECT_FALSE(nowhere.save(run(20, {})));
    EXPECT_EQ(nowhere.load(), std::nullopt);
    // The capture wasn't cleared after the blocked file, so a count still at 1 means that the
    // object without a path added nothing.
    EXPECT_EQ(warnings(), 1u);
}
