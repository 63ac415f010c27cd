/*
 * Checks how executableDir() turns an executable's name, or argv[0] when that name is empty, into
 * the canonical directory that holds the program. The first test asks about the running test
 * binary, the second walks a table over a small temporary tree.
 */
#include <gtest/gtest.h>

#include "executable_dir.h"
#include "support/temp_dir.h"

using vorn_test::ScopedCwd;
using vorn_test::TempDir;
namespace fs = std::filesystem;

TEST(ExecutableDir, TheRunningProgramIsFoundInTheBinDirectory)
{
    const std::string name = runningExecutableName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(fs::path(name).filename(), "test_game");
    EXPECT_EQ(executableDir(name, "ignored"), fs::canonical(VORN_BIN_DIR));
}

TEST(ExecutableDir, ResolvesLinksDotsAndTheProgramNameAgainstTheWorkingDirectory)
{
    TempDir tmp;
    // The expected paths start from the canonical root, since a temporary directory whose own path
    // runs through a link would differ from the resolved results.
    const fs::path root = fs::canonical(tmp.path());
    fs::create_directories(root / "real" / "bin");
    fs::create_directories(root / "work" / "sub");
    fs::create_directory_symlink(root / "real", root / "link");
    ScopedCwd cwd(root / "work");
    const std::string absoluteArgv0 = (root / "link" / "bin" / "vorn").string();

    const struct {
        std::string exeName;
        const char* argv0;
        std::optional<fs::path> expected;
    } cases[] = {
        {(root / "link" / "bin" / "vorn").string(), "", root / "real" / "bin"},
        {(root / "real" / "bin" / ".." / "bin" / "vorn").string(), nullptr, root / "real" / "bin"},
        {"", "sub/vorn", root / "work" / "sub"},
        {"", "./vorn", root / "work"},
        {"", "vorn", root / "work"},
        {"", absoluteArgv0.c_str(), root / "real" / "bin"},
        {"", "", std::nullopt},
        {"", nullptr, std::nullopt},
        {"", "missing/vorn", std::nullopt},
        {(root / "gone" / "vorn").string(), "vorn", std::nullopt},
    };
    // No file named vorn exists in the tree: its directory is enough. A non-empty name in a
    // missing directory gives nullopt, although argv[0] "vorn" alone would resolve.
    for (const auto& c : cases) {
        EXPECT_EQ(executableDir(c.exeName, c.argv0), c.expected)
            << "'" << c.exeName << "' '" << (c.argv0 ? c.argv0 : "(null)") << "'";
    }
}
