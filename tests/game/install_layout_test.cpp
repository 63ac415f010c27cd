/*
 * Tests how the game picks its log file and data directory, and how the log behaves once its place
 * is chosen. The choosing functions take the option, the environment values and the executable's
 * directory as arguments, so table rows can stand in for a real environment. The result of a
 * choice is a small record, a path plus how it was come by, and a second step turns a data
 * directory choice into an error text or an empty string. The LogFile tests work on real files and
 * read both the file and the stream of complaints. Tests that need a directory tree build it in
 * their own TempDir before making any choice.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "install_layout.h"
#include "log_file.h"
#include "support/temp_dir.h"

using vorn_test::readLines;
using vorn_test::TempDir;
namespace fs = std::filesystem;

TEST(InstallLayout, TheLogGoesWhereTheRunAndTheEnvironmentSay)
{
    // A null pointer means the variable is unset, while "" means it is set but empty. The two can
    // give the same path: an empty logEnv yields "" with named true, and no usable home yields ""
    // with named false, so both members are checked.
    const struct {
        bool buildTree;
        const char *logEnv, *stateHome, *home;
        fs::path expected;
        bool named;
    } cases[] = {
        {true, nullptr, "/state", "/home/u", "log.txt", false},
        {true, "/tmp/mine.log", "/state", "/home/u", "/tmp/mine.log", true},
        {false, "relative.log", "/state", "/home/u", "relative.log", true},
        {false, "", "/state", "/home/u", "", true},
        {false, nullptr, "/state", "/home/u", "/state/vorn/log.txt", false},
        // A relative or empty XDG_STATE_HOME is no base directory.
        {false, nullptr, "state", "/home/u", "/home/u/.local/state/vorn/log.txt", false},
        {false, nullptr, "", "/home/u", "/home/u/.local/state/vorn/log.txt", false},
        {false, nullptr, nullptr, "/home/u", "/home/u/.local/state/vorn/log.txt", false},
        {false, nullptr, nullptr, nullptr, "", false},
        {false, nullptr, nullptr, "", "", false},
    };
    for (const auto& c : cases) {
        const LogFileChoice choice = chooseLogFile(c.buildTree, c.logEnv, c.stateHome, c.home);
        EXPECT_EQ(choice.path, c.expected) << c.expected;
        EXPECT_EQ(choice.named, c.named) << c.expected;
    }
}

TEST(InstallLayout, ADataDirectoryThatCannotServeIsNamedWithWhereItCameFrom)
{
    TempDir tmp;
    const fs::path empty = tmp.path() / "empty", rulesOnly = tmp.path() / "rules", splashOnly = tmp.path() / "splash",
                   plain = tmp.path() / "plain";
    // Directories come first because an ofstream does not create missing parents. "plain" is left
    // out since it has to be a regular file.
    for (const auto& d : {empty, rulesOnly, splashOnly}) fs::create_directories(d);
    std::ofstream(rulesOnly / "rules.json") << "{}";
    // One of the three listed names is enough for a directory to serve, and the content is not
    // judged: this file has zero bytes.
    std::ofstream(splashOnly / "splash.png") << "";
    std::ofstream(plain) << "a file\n";
    const std::string none = " holds none of the game's files (rules.json, 8-bit_operator+_regular_23.json, splash.png)";
    // An empty problem means the directory can be used. The last row alone passes false as the
    // third member, for a search that found nothing, and its message names the place beside the
    // executable instead of blaming a single directory.
    const struct {
        DataDirChoice choice;
        std::string problem;
    } cases[] = {
        {{rulesOnly, DataDirChoice::Option}, ""},
        {{splashOnly, DataDirChoice::Install}, ""},
        {{"/no/such/dir", DataDirChoice::Option}, "the data directory \"/no/such/dir\" (from --data-dir) does not exist"},
        {{plain, DataDirChoice::Environment},
         "the data directory \"" + plain.string() + "\" (from VORN_DATA_DIR) is not a directory"},
        {{"", DataDirChoice::Environment}, "the data directory \"\" (from VORN_DATA_DIR) is an empty name"},
        {{empty, DataDirChoice::BesideExecutable},
         "the data directory \"" + empty.string() + "\" (beside the executable)" + none},
        {{empty, DataDirChoice::Install}, "the data directory \"" + empty.string() + "\" (the install's)" + none},
        {{tmp.path() / "bin/assets", DataDirChoice::BesideExecutable, false},
         "no data directory: neither " + (tmp.path() / "bin/assets").string() +
             " beside the executable nor the install's exists; set VORN_DATA_DIR or use --data-dir"},
    };
    for (const auto& c : cases) EXPECT_EQ(dataDirProblem(c.choice), c.problem) << c.choice.path;
}

TEST(InstallLayout, TheDataDirectoryIsTheOptionTheVariableBesideOrInstalled)
{
    TempDir tmp;
    const fs::path build = tmp.path() / "build" / "bin", installed = tmp.path() / "usr" / "bin",
                   bare = tmp.path() / "bare" / "bin";
    // Paths compare element by element, so the ".." must be folded to match: usr/bin/../share/vorn
    // becomes usr/share/vorn. lexically_normal does this without needing the directory to exist
    // yet.
    const fs::path installedData = (installed / installedDataDirFromBin()).lexically_normal();
    for (const auto& d : {build / "assets", installed, installedData, bare}) fs::create_directories(d);
    // An installed tree beside a build tree: the build tree's data wins.
    fs::create_directories(build / installedDataDirFromBin());

    // Rows run from the strongest source to the weakest. A given option or variable wins even when
    // empty, and counts as found though nothing here creates "opt" or "env"; dataDirProblem is
    // what reports a bad name. Only the two fallbacks depend on which directories exist, and
    // "bare" has neither.
    const struct {
        const char *option, *env;
        std::optional<fs::path> exeDir;
        fs::path expected;
        DataDirChoice::Source source;
        bool found;
    } cases[] = {
        {"opt", "env", build, "opt", DataDirChoice::Option, true},
        {"", "env", build, "", DataDirChoice::Option, true},
        {nullptr, "env", installed, "env", DataDirChoice::Environment, true},
        {nullptr, "", installed, "", DataDirChoice::Environment, true},
        {nullptr, nullptr, build, build / "assets", DataDirChoice::BesideExecutable, true},
        {nullptr, nullptr, installed, installedData, DataDirChoice::Install, true},
        {nullptr, nullptr, bare, bare / "assets", DataDirChoice::BesideExecutable, false},
    };
    for (const auto& c : cases) {
        const DataDirChoice choice = chooseDataDir(c.option, c.env, c.exeDir);
        EXPECT_EQ(choice.path, c.expected) << c.expected;
        EXPECT_EQ(choice.source, c.source) << c.expected;
        EXPECT_EQ(choice.found, c.found) << c.expected;
    }
    EXPECT_TRUE(runsFromBuildTree(build));
    EXPECT_FALSE(runsFromBuildTree(installed));
    EXPECT_FALSE(runsFromBuildTree(std::nullopt));
    EXPECT_EQ(installedDataDirFromBin(), fs::path("../share/vorn"));
}

TEST(LogFile, CreatesItsPrivateDirectoriesAndTruncatesTheFile)
{
    TempDir tmp;
    const fs::path file = tmp.path() / "state" / "vorn" / "log.txt";
    std::ostringstream complaints;
    {
        // The inner scope destroys the log before the file is read back, so the check does not
        // depend on when records are flushed.
        LogFile log(file, complaints);
        EXPECT_TRUE(log.isOpen());
        EXPECT_EQ(log.path(), file);
        log.write(3, "game", "first");
        log.write(3, "game", "second");
    }
    EXPECT_EQ(readLines(file), (std::vector<std::string>{"game: first", "game: second"}));
    EXPECT_EQ(complaints.str(), "");
    for (const fs::path& dir : {tmp.path() / "state", tmp.path() / "state" / "vorn"}) {
        struct stat st {};
        ASSERT_EQ(stat(dir.c_str(), &st), 0);
        // The mask drops the file type bits. 0700 must be asked for explicitly: a plain mkdir with
        // 0777 under a umask of 022 would leave 0755. Both levels are checked because the log had
        // to create both.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }

    // The next start truncates it.
    {
        LogFile again(file, complaints);
        again.write(3, "game", "third");
    }
    EXPECT_EQ(readLines(file), (std::vector<std::string>{"game: third"}));
}

TEST(LogFile, ALogThatCannotBeWrittenIsSaidOnceAndTheRestIsDropped)
{
    TempDir tmp;
    std::ofstream(tmp.path() / "plain") << "a file, not a directory\n";
    // Rows that omit the place get StateDirectory, where missing directories may be created. The
    // same path, plain/log.txt, appears under both places because the wording differs: a system
    // error in one, the offending directory by name in the other.
    const struct {
        fs::path file;
        bool opens;
        std::string said;
        LogFile::Place place = LogFile::StateDirectory;
    } cases[] = {
        {tmp.path() / "plain" / "vorn" / "log.txt", false,
         "vorn: cannot write the log file " + (tmp.path() / "plain" / "vorn" / "log.txt").string() +
             ": Not a directory; playing on without a log\n"},
        {tmp.path() / "plain" / "log.txt", false,
         "vorn: cannot write the log file " + (tmp.path() / "plain" / "log.txt").string() +
             ": Not a directory; playing on without a log\n"},
        {"", false, "vorn: cannot write the log file: neither HOME nor XDG_STATE_HOME names a place for it; playing on "
                    "without a log\n"},
        // The player's own place: nothing is created for it.
        {"", false, "vorn: cannot write the log file: VORN_LOG_FILE is set but empty; playing on without a log\n",
         LogFile::NamedByPlayer},
        {tmp.path() / "missing" / "dir" / "log.txt", false,
         "vorn: cannot write the log file " + (tmp.path() / "missing" / "dir" / "log.txt").string() + ": its directory " +
             (tmp.path() / "missing" / "dir").string() + " does not exist; playing on without a log\n",
         LogFile::NamedByPlayer},
        {tmp.path() / "plain" / "log.txt", false,
         "vorn: cannot write the log file " + (tmp.path() / "plain" / "log.txt").string() + ": " +
             (tmp.path() / "plain").string() + " is not a directory; playing on without a log\n",
         LogFile::NamedByPlayer},
        // Opens, but every write fails: the disk is full.
        {"/dev/full", true, "vorn: cannot write the log file /dev/full: No space left on device; playing on without a log\n"},
    };
    for (const auto& c : cases) {
        // A fresh stream for each row lets the comparison be exact: after three writes the text
        // must still be one message, so a repeated complaint would fail.
        std::ostringstream complaints;
        LogFile log(c.file, complaints, c.place);
        for (int i = 0; i < 3; ++i) log.write(3, "game", "a record");
        // For /dev/full the open succeeds and the error only arrives with written data, so this
        // also checks that a failed write closes the log.
        EXPECT_FALSE(log.isOpen()) << c.file;
        EXPECT_EQ(complaints.str(), c.said) << c.file;
    }
    // Checked after the loop, once the player's log under "missing" has been tried, to show that
    // the refusal left no directory behind.
    EXPECT_FALSE(fs::exists(tmp.path() / "missing"));
}
