#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/x_display.h"

using vorn_test::readLines;
using vorn_test::TempDir;
namespace fs = std::filesystem;

namespace {

// The built game started in dir with extra environment variables; stdout and stderr go to files.
class VornProcess {
public:
    VornProcess(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& env)
    {
        const std::string exe = (fs::path(VORN_BIN_DIR) / "vorn").string();
        _pid = fork();
        if (_pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~VornProcess()
    {
        if (_pid > 0 && !_done) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
    }

    void signal(int sig) { kill(_pid, sig); }

    // Exit status, or -1 when it was killed or did not end within half a minute.
    int wait()
    {
        int status = 0;
        for (int i = 0; i < 3000; ++i) {
            pid_t r = waitpid(_pid, &status, WNOHANG);
            if (r == _pid) {
                _done = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t _pid = -1;
    bool _done = false;
};

// Waits up to half a minute for the game's log to hold this line.
bool logGets(const fs::path& log, const std::string& line)
{
    for (int i = 0; i < 3000; ++i) {
        const auto lines = readLines(log);
        if (std::find(lines.begin(), lines.end(), line) != lines.end()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Presses space on the splash until the battle has started.
bool startBattle(const fs::path& log)
{
    const bool pressed = vorn_test::keyDownInWindow("vorn", "space");
    const bool started = pressed && logGets(log, "game: Starting main state...");
    vorn_test::keyUp("space");
    return started;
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

TEST(VornProcess, ATerminationSignalWhileTheSplashIsShownEndsTheGameCleanly)
{
    TempDir tmp;
    const fs::path data = tmp.path() / "data"; // no pictures in it
    fs::create_directories(data);
    VornProcess vorn(tmp.path(), {{"VORN_DATA_DIR", data.string()}});
    ASSERT_TRUE(vorn_test::waitForWindow("vorn"));
    vorn.signal(SIGTERM);
    ASSERT_EQ(vorn.wait(), 0);

    auto lines = readLines(tmp.path() / "log.txt");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "game: Starting game...");
    EXPECT_EQ(lines[1], "game: Data directory: " + data.string());
    EXPECT_TRUE(inOrder(lines, {"sys_sdl2: System initialization...", "sys_sdl2: Create window: \"vorn\", 1280x720",
                                "render_gl2: Texture \"splash.png\" not preloaded.", "sys_sdl2: System shutdown..."}));
    EXPECT_EQ(lines.back(), "game: Stopping game...");
    EXPECT_TRUE(readLines(tmp.path() / "stderr.txt").empty());
}

TEST(VornProcess, SpaceOnTheSplashStartsTheBattleAndAQuitRequestEndsIt)
{
    // Without any asset the battle screen still runs: nothing to see, but nothing breaks.
    TempDir tmp;
    VornProcess vorn(tmp.path(), {{"VORN_DATA_DIR", tmp.path().string()}});
    ASSERT_TRUE(startBattle(tmp.path() / "log.txt"));
    vorn.signal(SIGTERM); // SDL turns it into a quit request
    EXPECT_EQ(vorn.wait(), 0);
    auto lines = readLines(tmp.path() / "log.txt");
    EXPECT_TRUE(inOrder(lines, {"game: Starting main state...", "game: Our heroes strike.", "game: Initialize main state.",
                                "game: The mighty has fallen...", "game: Stopping main state...",
                                "game: Stopping game..."}));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "game: Stopping game...");
}

TEST(VornProcess, AQuitRequestAfterTheBosssFallEndsTheGameInsteadOfStartingTheCredits)
{
    // A boss with 1 HP and a fighter who acts first and can only hit it: the first action of
    // the battle fells the boss, and its message then waits for a key.
    TempDir tmp;
    std::ofstream(tmp.path() / "rules.json")
        << R"({"boss": {"hp": [1, 0, 0], "init": 100},
               "jobs": {"fighter": {"init": 0}, "healer": {"init": 100}, "wizard": {"init": 100}, "ninja": {"init": 100}},
               "spells": {"protect": {"manacost": 1000000}}})";
    VornProcess vorn(tmp.path(), {{"VORN_DATA_DIR", tmp.path().string()}});
    const fs::path log = tmp.path() / "log.txt";
    ASSERT_TRUE(startBattle(log));
    // The fall queues the credits screen, whose picture is asked for at once.
    ASSERT_TRUE(logGets(log, "render_gl2: Texture \"credits.png\" not preloaded."));
    vorn.signal(SIGTERM);
    EXPECT_EQ(vorn.wait(), 0);
    auto lines = readLines(log);
    EXPECT_TRUE(inOrder(lines, {"game: Starting main state...", "render_gl2: Texture \"credits.png\" not preloaded.",
                                "game: Stopping main state...", "sys_sdl2: System shutdown..."}));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "game: Stopping game...");
}

TEST(VornProcess, AStartFailureIsOneLineOnStandardErrorAndAFailedExit)
{
    const struct {
        const char* driver;
        const char* logged;
        const char* said;
    } cases[] = {
        {"no_such_driver", "sys_sdl2: SDL initialization failed: ", "vorn: cannot start SDL: "},
        {"dummy", "sys_sdl2: Failed to create SDL window.", "vorn: cannot open the window: "},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        VornProcess vorn(tmp.path(), {{"SDL_VIDEODRIVER", c.driver}});
        EXPECT_EQ(vorn.wait(), 1) << c.driver;
        auto err = readLines(tmp.path() / "stderr.txt");
        ASSERT_EQ(err.size(), 1u) << c.driver;
        EXPECT_EQ(err[0].rfind(c.said, 0), 0u) << err[0];
        auto lines = readLines(tmp.path() / "log.txt");
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(c.logged, 0) == 0; }))
            << c.driver;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "game: Stopping game...");
    }
}
