#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

using vorn_test::readLines;
using vorn_test::TempDir;
namespace fs = std::filesystem;

namespace {

// Runs the built game in dir with the given extra environment; returns its exit status.
int runVorn(const fs::path& dir, const std::string& env)
{
    const std::string command = "cd '" + dir.string() + "' && env SDL_AUDIODRIVER=dummy " + env + " '" +
                                (fs::path(VORN_BIN_DIR) / "vorn").string() + "' >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool inOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    auto at = lines.begin();
    for (const auto& line : expected) {
        at = std::find(at, lines.end(), line);
        if (at == lines.end()) return false;
    }
    return true;
}

} // namespace

TEST(VornProcess, RunsWithADataDirectoryAndEndsCleanlyWithNothingQueued)
{
    TempDir tmp;
    const fs::path data = tmp.path() / "data";
    fs::create_directories(data);
    ASSERT_EQ(runVorn(tmp.path(), "VORN_DATA_DIR='" + data.string() + "'"), 0);

    auto lines = readLines(tmp.path() / "log.txt");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "game: Starting game...");
    EXPECT_EQ(lines[1], "game: Data directory: " + data.string());
    EXPECT_TRUE(inOrder(lines, {"sys_sdl2: System initialization...", "sys_sdl2: Create window: \"vorn\", 1280x720",
                                "sys_sdl2: System shutdown..."}));
    EXPECT_EQ(lines.back(), "game: Stopping game...");
    EXPECT_TRUE(readLines(tmp.path() / "stderr.txt").empty());
}

TEST(VornProcess, AStartFailureIsOneLineOnStandardErrorAndAFailedExit)
{
    const struct {
        const char* env;
        const char* logged;
        const char* said;
    } cases[] = {
        {"SDL_VIDEODRIVER=no_such_driver", "sys_sdl2: SDL initialization failed: ", "vorn: cannot start SDL: "},
        {"SDL_VIDEODRIVER=dummy", "sys_sdl2: Failed to create SDL window.", "vorn: cannot open the window: "},
        {"SDL_VIDEODRIVER=offscreen", "render_gl2: GLEW initialization failed: ", "vorn: cannot start OpenGL: "},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        EXPECT_EQ(runVorn(tmp.path(), c.env), 1) << c.env;
        auto err = readLines(tmp.path() / "stderr.txt");
        ASSERT_EQ(err.size(), 1u) << c.env;
        EXPECT_EQ(err[0].rfind(c.said, 0), 0u) << err[0];
        auto lines = readLines(tmp.path() / "log.txt");
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(c.logged, 0) == 0; }))
            << c.env;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "game: Stopping game...");
    }
}
