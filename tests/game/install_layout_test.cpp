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
    const struct {
        bool buildTree;
        const char *logEnv, *stateHome, *home;
        fs::path expected;
    } cases[] = {
        {true, nullptr, "/state", "/home/u", "log.txt"},
        {true, "/tmp/mine.log", "/state", "/home/u", "/tmp/mine.log"},
        {false, "relative.log", "/state", "/home/u", "relative.log"},
        {false, "", "/state", "/home/u", ""},
        {false, nullptr, "/state", "/home/u", "/state/vorn/log.txt"},
        // A relative or empty XDG_STATE_HOME is no base directory.
        {false, nullptr, "state", "/home/u", "/home/u/.local/state/vorn/log.txt"},
        {false, nullptr, "", "/home/u", "/home/u/.local/state/vorn/log.txt"},
        {false, nullptr, nullptr, "/home/u", "/home/u/.local/state/vorn/log.txt"},
        {false, nullptr, nullptr, nullptr, ""},
        {false, nullptr, nullptr, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseLogFile(c.buildTree, c.logEnv, c.stateHome, c.home), c.expected)
            << c.buildTree << " " << (c.logEnv ? c.logEnv : "-") << " " << (c.stateHome ? c.stateHome : "-") << " "
            << (c.home ? c.home : "-");
}

TEST(InstallLayout, TheDataDirectoryIsTheOptionTheVariableBesideOrInstalled)
{
    TempDir tmp;
    const fs::path build = tmp.path() / "build" / "bin", installed = tmp.path() / "usr" / "bin",
                   bare = tmp.path() / "bare" / "bin";
    const fs::path installedData = (installed / installedDataDirFromBin()).lexically_normal();
    for (const auto& d : {build / "assets", installed, installedData, bare}) fs::create_directories(d);
    // An installed tree beside a build tree: the build tree's data wins.
    fs::create_directories(build / installedDataDirFromBin());

    const struct {
        const char *option, *env;
        std::optional<fs::path> exeDir;
        fs::path expected;
        bool found;
    } cases[] = {
        {"opt", "env", build, "opt", true},
        {"", "env", build, "", true},
        {nullptr, "env", installed, "env", true},
        {nullptr, "", installed, "", true},
        {nullptr, nullptr, build, build / "assets", true},
        {nullptr, nullptr, installed, installedData, true},
        {nullptr, nullptr, bare, bare / "assets", false},
    };
    for (const auto& c : cases) {
        const DataDirChoice choice = chooseDataDir(c.option, c.env, c.exeDir);
        EXPECT_EQ(choice.path, c.expected) << c.expected;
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
    const struct {
        fs::path file;
        bool opens;
        std::string said;
    } cases[] = {
        {tmp.path() / "plain" / "vorn" / "log.txt", false,
         "vorn: cannot write the log file " + (tmp.path() / "plain" / "vorn" / "log.txt").string() +
             ": Not a directory; playing on without a log\n"},
        {tmp.path() / "plain" / "log.txt", false,
         "vorn: cannot write the log file " + (tmp.path() / "plain" / "log.txt").string() +
             ": Not a directory; playing on without a log\n"},
        {"", false, "vorn: cannot write the log file: neither HOME nor XDG_STATE_HOME names a place for it; playing on "
                    "without a log\n"},
        // Opens, but every write fails: the disk is full.
        {"/dev/full", true, "vorn: cannot write the log file /dev/full: No space left on device; playing on without a log\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream complaints;
        LogFile log(c.file, complaints);
        for (int i = 0; i < 3; ++i) log.write(3, "game", "a record");
        EXPECT_FALSE(log.isOpen()) << c.file;
        EXPECT_EQ(complaints.str(), c.said) << c.file;
    }
}
