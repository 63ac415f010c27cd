/*
 * Runs whole Game objects, many of them with a real SDL window, mixer and OpenGL renderer, and
 * checks what can be seen from outside: log lines, calls to states, saved settings and captured
 * window pixels. Scripted states write to one journal, so the order of the game's calls can be
 * compared as a list. The fixtures give each test its own working and settings directory, and the
 * pixel tests an X server too. The drawing tests use frame counters and window captures to show
 * that skipped and partial frames leave the picture a whole frame would. The last test needs no
 * Game and checks only rectangle arithmetic.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <json/value.h>

#include <algorithm>
#include <deque>
#include <random>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "game.h"
#include "render_gl2/sprite_quad.h"
#include "sound_player.h"
#include "support/temp_dir.h"
#include "support/x_display.h"
#include "support/window_manager.h"
#include "support/x_server.h"
#include "zeph/render_gl2/orthographic_camera.h"
#include "zeph/render_gl2/pixel_viewport.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/sys_sdl2/window.h"
#include "zeph/utils/loader.h"

using vorn_test::readLines;
using vorn_test::ScopedCwd;
using vorn_test::ScopedEnv;
using vorn_test::TempDir;
namespace fs = std::filesystem;

namespace {

// A writable array, because the elements of argv are char* and a string literal is const. The null
// pointer ends the list, as it does for main().
char argv0[] = "vorn";
char* argv[] = {argv0, nullptr};

// A state that records what the game asks of it; its run() does whatever the test says.
struct ScriptedState final : GameState {
    explicit ScriptedState(std::vector<std::string>* record, std::string label)
        : journal(record), name(std::move(label))
    {
    }
    void initialize() override { journal->push_back(name + ".initialize"); }
    void shutdown() override { journal->push_back(name + ".shutdown"); }
    void run() override
    {
        // The entry is written before onRun is called, so the run is on record even when onRun
        // throws, and it stands ahead of whatever onRun causes.
        journal->push_back(name + ".run");
        if (onRun) onRun();
    }
    void quit() override { journal->push_back(name + ".quit"); }

    // Borrowed, so the vector must outlive the state. Several states share one journal, which is
    // what puts their calls into a single order; the name tells them apart.
    std::vector<std::string>* journal;
    std::string name;
    // Empty unless a test sets it, and then run() returns at once.
    std::function<void()> onRun;
};

// Each game writes log.txt into its own fresh working directory.
struct GameFixture : ::testing::Test {
    // Declared first because the members below are built from its path. Members are destroyed in
    // reverse order, so the working directory and the environment variable are dealt with while
    // this directory still exists.
    TempDir dir;
    ScopedCwd cwd{dir.path()};
    // The player's settings go here, never into the real user's data directory.
    ScopedEnv dataHome{"XDG_DATA_HOME", dir.path().string()};
    // Owned by the fixture, so it outlives the games and states that are local to a test body.
    std::vector<std::string> journal;

    // The file is read again at each call, so lines logged in the meantime are included. The path
    // is built from dir, which keeps it right when a test has changed the working directory.
    std::vector<std::string> log() const { return readLines(dir.path() / "log.txt"); }
    // Counts lines equal to the whole text. A line with a changing part, such as a thread or a
    // path, needs the prefix search with rfind(..., 0) used further down.
    int count(const std::string& line) const
    {
        auto lines = log();
        return int(std::count(lines.begin(), lines.end(), line));
    }
};

// The pixel tests' windows on a display of their own, where no other test's window covers them.
struct OwnDisplayFixture : GameFixture {
    // Must come before display, which is built from its name. DISPLAY is then set before a test
    // body makes its Game and SDL connects to the display.
    vorn_test::XServer server;
    ScopedEnv display{"DISPLAY", server.name()};
    void SetUp() override { ASSERT_FALSE(server.name().empty()) << "no virtual X server"; }
};

// Draws `frame` until the window's own first events (mapped, shown, exposed) are over, that
// is until five rounds 10 ms apart bring none: each of them has the frame drawn again.
void settleWindow(Game& game, const std::function<void()>& frame)
{
    // At most 200 rounds, about two seconds of delay, so a window that never comes to rest cannot
    // hang the test. Round 0 never counts as quiet, so at least six frames are asked for.
    for (int i = 0, quiet = 0; i < 200 && quiet < 5; ++i) {
        game.sys()->dispatchPendingEvents();
        // Read after the events have been dispatched and before the frame, so a change in the
        // counter means that this very frame was drawn.
        const uint64_t before = game.framesDrawn();
        frame();
        quiet = i > 0 && game.framesDrawn() == before ? quiet + 1 : 0;
        SDL_Delay(10);
    }
}

// As when another window stops covering the game's: the window needs its pixels again.
void exposeWindow(Game& game)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    e.window.windowID = SDL_GetWindowID(game.window()->sdlWindow());
    // SDL_PushEvent() only queues the event. Dispatching it here makes the next frame after this
    // call the one that sees it.
    SDL_PushEvent(&e);
    game.sys()->dispatchPendingEvents();
}

} // namespace

TEST_F(GameFixture, DataDirectoryComesFromTheEnvironmentVerbatimOrBesideTheExecutable)
{
    const fs::path beside = fs::canonical(VORN_BIN_DIR) / "assets";
    // An empty variable counts as a value and gives an empty path; only an unset one, written as
    // nullopt, falls back to the assets beside the executable. Relative paths and dots are kept as
    // they are.
    const struct {
        std::optional<std::string> env;
        fs::path expected;
    } cases[] = {
        {std::string("relative/data"), "relative/data"},
        {std::string("../up/./there"), "../up/./there"},
        {std::string(""), ""},
        {std::string("/no/such/dir"), "/no/such/dir"},
        {std::nullopt, beside},
    };
    for (const auto& c : cases) {
        ScopedEnv env("VORN_DATA_DIR", c.env);
        {
            // The game lives in a scope of its own, so its last line, logged as it is destroyed,
            // is in the file before the log is read.
            Game game(1, argv);
            EXPECT_EQ(game.dataPath(), c.expected) << c.expected;
        }
        auto lines = log();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "game: Starting game...");
        EXPECT_EQ(lines[1], "game: Data directory: " + c.expected.string());
        EXPECT_EQ(lines.back(), "game: Stopping game...");
    }
}

TEST_F(GameFixture, DefaultDataDirectoryDoesNotDependOnTheWorkingDirectory)
{
    ScopedEnv env("VORN_DATA_DIR", std::nullopt);
    fs::create_directories(dir.path() / "elsewhere");
    // The log is opened relative to the working directory, so it moves to "elsewhere", while the
    // default data directory stays with the executable.
    ScopedCwd elsewhere(dir.path() / "elsewhere");
    Game game(1, argv);
    EXPECT_EQ(game.dataPath(), fs::canonical(VORN_BIN_DIR) / "assets");
    EXPECT_TRUE(fs::exists(dir.path() / "elsewhere" / "log.txt"));
}

TEST_F(GameFixture, LogFileIsTruncatedAndDebugLoggerBoundForTheGamesLifetime)
{
    {
        std::ofstream old(dir.path() / "log.txt");
        old << "left over from an earlier run\n";
    }
    {
        Game game(1, argv);
        zeph::debugLogger.debug("probe ", 7);
        // The debug logger is global and outlives the game, so it has to be unbound when the game
        // goes; the null check after this scope covers that.
        EXPECT_EQ(zeph::debugLogger.dispatcher(), game.log().dispatcher());
    }
    EXPECT_EQ(zeph::debugLogger.dispatcher(), nullptr);
    zeph::debugLogger.info("after the game"); // must not reach a dead dispatcher
    auto lines = log();
    // Four lines are the start, the data directory, the probe and the stop. A log that was
    // appended to, or the message sent after the game, would make it more.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "game: Starting game...");
    EXPECT_EQ(lines[2], "DEBUG: probe 7");
    EXPECT_EQ(lines[3], "game: Stopping game...");
}

TEST_F(GameFixture, RunWithNothingQueuedReturnsAtOnceAndQuitWithoutAStateDoesNothing)
{
    // Neither a current nor a queued state exists, so run() has to return instead of waiting, and
    // quit() has to cope with that both before and after it.
    Game game(1, argv);
    game.quit();
    game.run();
    game.quit();
    EXPECT_TRUE(journal.empty());
}

TEST_F(GameFixture, SecondQueuedStateReplacesTheFirstWithAWarning)
{
    Game game(1, argv);
    // The game gets plain pointers to the states. As locals they are destroyed before it, since
    // they are declared after it.
    ScriptedState a(&journal, "a"), b(&journal, "b");
    game.setNextState(&a);
    game.setNextState(&b);
    game.run();
    EXPECT_EQ(journal, (std::vector<std::string>{"b.run"}));
    EXPECT_EQ(count("game: Setting next state while an other state is enqueued."), 1);
}

TEST_F(GameFixture, StatesQueuedDuringARunFollowIt)
{
    Game game(1, argv);
    ScriptedState a(&journal, "a"), b(&journal, "b");
    // Lets the loop end: the first run of a queues b, b queues a again, and the second run of a
    // queues nothing.
    int aRuns = 0;
    a.onRun = [&] {
        if (++aRuns == 1) game.setNextState(&b);
    };
    b.onRun = [&] { game.setNextState(&a); };
    game.setNextState(&a);
    game.run();
    EXPECT_EQ(journal, (std::vector<std::string>{"a.run", "b.run", "a.run"}));
    // No warning means that the place for the next state is already free while a state runs, so
    // queueing a successor from inside run() does not count as replacing one.
    EXPECT_EQ(count("game: Setting next state while an other state is enqueued."), 0);
}

TEST_F(GameFixture, AQuitRequestEndsTheGameWhateverIsQueued)
{
    // The battle queues the credits when the boss falls, then the player quits; or a screen
    // queues its successor while the request is being handled.
    const struct {
        const char* name;
        bool queueBefore, queueAfter;
    } cases[] = {
        {"queued before the request", true, false},
        {"queued after the request", false, true},
        {"queued before and after", true, true},
        {"nothing queued", false, false},
    };
    for (const auto& c : cases) {
        journal.clear();
        Game game(1, argv);
        ScriptedState a(&journal, "a"), b(&journal, "b");
        // While its run() is executing, a is the current state, so it is the one told to quit.
        // That b never appears in the journal shows that both queue positions are dropped.
        a.onRun = [&] {
            if (c.queueBefore) game.setNextState(&b);
            game.quit();
            if (c.queueAfter) game.setNextState(&b);
        };
        game.setNextState(&a);
        game.run();
        EXPECT_EQ(journal, (std::vector<std::string>{"a.run", "a.quit"})) << c.name;
        game.run(); // the game is over: nothing starts again
        game.quit(); // the last state stays current after run() returned
        EXPECT_EQ(journal, (std::vector<std::string>{"a.run", "a.quit", "a.quit"})) << c.name;
        // A state queued after run() has returned runs in the next run().
        a.onRun = nullptr;
        // With onRun cleared, a no longer asks to quit, so this run adds a.run alone. If it were
        // still set, another a.quit would follow.
        game.setNextState(&a);
        game.run();
        EXPECT_EQ(journal, (std::vector<std::string>{"a.run", "a.quit", "a.quit", "a.run"})) << c.name;
    }

    // A request before the first state has run ends the game as well.
    journal.clear();
    // Here a state is waiting, yet it is neither run nor told to quit, because it never became the
    // current one.
    Game game(1, argv);
    ScriptedState a(&journal, "a");
    game.setNextState(&a);
    game.quit();
    game.run();
    EXPECT_TRUE(journal.empty());
}

TEST_F(GameFixture, InitializeOpensAudioAndTheWindowAndShutdownReleasesThem)
{
    {
        Game game(1, argv);
        ASSERT_TRUE(game.initialize()) << game.startupError();
        ASSERT_NE(game.sys(), nullptr);
        ASSERT_NE(game.window(), nullptr);
        EXPECT_STREQ(game.window()->title(), "vorn");
        EXPECT_EQ(game.window()->width(), 1280);
        EXPECT_EQ(game.window()->height(), 720);
        EXPECT_FALSE(game.sys()->isVSyncEnabled());
        ASSERT_NE(game.renderer(), nullptr);
        ASSERT_NE(game.renderer()->spriteShader().program, nullptr);
        // glIsProgram() asks the driver, so it also needs the game's OpenGL context to be current
        // on this thread.
        EXPECT_TRUE(glIsProgram(game.renderer()->spriteShader().program->id()));
        EXPECT_EQ(game.sys()->loader().nThreads(), 1u);
        EXPECT_EQ(game.sys()->loader().basePath(), game.dataPath());
        // A negative count changes nothing and returns the number of channels allocated now.
        EXPECT_EQ(Mix_AllocateChannels(-1), 32);
        int frequency = 0, channels = 0;
        Uint16 format = 0;
        // Returns how many times the audio device has been opened, so 1 also rules out a second
        // opening.
        ASSERT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1);
        EXPECT_EQ(frequency, 44100);
        EXPECT_EQ(format, AUDIO_S16LSB);
        EXPECT_EQ(channels, 2);
        ASSERT_NE(game.soundPlayer(), nullptr);
        // As with the channels, -1 asks for the volume without setting it.
        EXPECT_EQ(Mix_VolumeMusic(-1), 25);

        // A quit request from SDL reaches the running state and ends the game, even with the
        // next screen already queued.
        ScriptedState s(&journal, "s"), next(&journal, "next");
        // Takes the path of a real request: the event goes through SDL's queue and the system
        // module's dispatch to the game, which tells the running state. The state queued just
        // before must not start afterwards.
        s.onRun = [&] {
            game.setNextState(&next);
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            game.sys()->dispatchPendingEvents();
        };
        game.setNextState(&s);
        game.run();
        EXPECT_EQ(journal, (std::vector<std::string>{"s.run", "s.quit"}));

        game.shutdown();
        EXPECT_EQ(game.renderer(), nullptr);
        EXPECT_EQ(game.sys(), nullptr);
        EXPECT_EQ(game.window(), nullptr);
        EXPECT_NE(game.soundPlayer(), nullptr); // kept until the game is destroyed
        // SDL_WasInit() returns a mask of those subsystems asked about that are up, so 0 means
        // video has been shut down.
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
        game.quit(); // states are gone: nothing is called
        EXPECT_EQ(journal.size(), 2u);
    }
    // The teardown runs opposite to the start: renderer, window, then the system. The lines must
    // appear in this order, but others may stand between them.
    const std::vector<std::string> ordered = {
        "game: Starting game...",
        "sys_sdl2: System initialization...",
        "game: Initialize SDL_mixer...",
        "sys_sdl2: Create window: \"vorn\", 1280x720",
        "game: VSync: off",
        "render_gl2: Render module initialization...",
        "render_gl2: Render module shutdown...",
        "sys_sdl2: Destroy window: \"vorn\"",
        "sys_sdl2: System shutdown...",
        "game: Stopping game...",
    };
    auto lines = log();
    auto at = lines.begin();
    for (const auto& line : ordered) {
        // Each search begins where the last one ended, so a line that occurs only earlier counts
        // as missing. The search may find its own starting line again, which does no harm while no
        // two neighbours in the list are equal.
        at = std::find(at, lines.end(), line);
        ASSERT_NE(at, lines.end()) << "missing or out of order: " << line;
    }
    EXPECT_EQ(lines.back(), "game: Stopping game...");
    EXPECT_EQ(count("game: Failed to initialize SDL_mixer backend"), 0);
}

TEST_F(GameFixture, AssetsAreReadFromTheDataDirectoryOnTheLoadersWorker)
{
    fs::create_directories(dir.path() / "data");
    // The test asks for this file by its bare name, so it is found only if the loader's base path
    // is the data directory set below.
    std::ofstream(dir.path() / "data" / "probe.json") << "{\"level\": 20}";
    ScopedEnv env("VORN_DATA_DIR", (dir.path() / "data").string());
    {
        Game game(1, argv);
        ASSERT_TRUE(game.initialize()) << game.startupError();
        EXPECT_EQ(game.sys()->loader().loadJson("probe.json")["level"].asInt(), 20);
        game.shutdown();
    }
    auto lines = log();
    // The module's logger drops the worker's Debug lines but keeps its Info ones.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("sys_sdl2: Loading probe.json from thread ", 0) == 0; }),
              1);
    EXPECT_EQ(count("sys_sdl2: Request probe.json loading..."), 0);
}

TEST_F(GameFixture, FailedStartIsReportedAndShutdownStillSafe)
{
    const std::string needs = "needs an X11 display with OpenGL (GLX), but ";
    const std::string run = "; scripts/run starts a virtual one (Xvfb) when there is none";
    const std::string xwayland = " (XWayland serves under Wayland: unset SDL_VIDEODRIVER or set it to x11)";
    // A null driver sets no driver hint, and an empty display leaves DISPLAY as it is. Where exact
    // is false, SDL's own wording follows the fixed text, so only the beginning is compared and
    // something must come after it.
    const struct {
        const char* driver;
        std::optional<std::string> display;
        const char* logged;
        std::string reported;
        bool exact;
    } cases[] = {
        {"no_such_driver", std::nullopt, "sys_sdl2: SDL initialization failed: ", "cannot start SDL: ", false},
        // Drivers without GLX, on which GLEW could not start: the player is told what is needed.
        // Another driver asked for: the hint is how to get X11, not a virtual display.
        {"dummy", std::nullopt, "game: Cannot start: ", needs + "SDL_VIDEODRIVER asks for the \"dummy\" video driver" + xwayland, true},
        {"offscreen", std::nullopt, "game: Cannot start: ", needs + "SDL_VIDEODRIVER asks for the \"offscreen\" video driver" + xwayland, true},
        {nullptr, std::string(""), "sys_sdl2: SDL initialization failed: ", needs + "DISPLAY is not set" + run, true},
        {nullptr, std::string(":999"), "sys_sdl2: SDL initialization failed: ", needs + "the X display :999 cannot be opened" + run, true},
    };
    for (const auto& c : cases) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, c.driver);
        // Declared outside the game's scope, so DISPLAY keeps the case's value for as long as the
        // game lives, and is put back before the next case.
        std::optional<ScopedEnv> display;
        if (c.display) display.emplace("DISPLAY", *c.display);
        {
            Game game(1, argv);
            EXPECT_FALSE(game.initialize());
            if (c.exact) {
                EXPECT_EQ(game.startupError(), c.reported);
            } else {
                EXPECT_EQ(game.startupError().rfind(c.reported, 0), 0u) << game.startupError();
                EXPECT_GT(game.startupError().size(), c.reported.size());
            }
            EXPECT_EQ(game.window(), nullptr);
            EXPECT_EQ(game.renderer(), nullptr);
            // Called after a failed initialize(), when there is neither a window nor a renderer to
            // release.
            game.shutdown();
        }
        // Hints belong to the whole process, so one left behind would break every later test that
        // opens a window. The checks above are EXPECTs, which do not leave the function, so a
        // failed one still gets here.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
        auto lines = log();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(c.logged, 0) == 0; }))
            << c.reported;
        EXPECT_EQ(lines.back(), "game: Stopping game...");
    }
}

TEST_F(GameFixture, TheCommandLinesDataDirectoryWinsOverTheEnvironment)
{
    // The two sources name different paths, so the result tells which of them was used.
    ScopedEnv env("VORN_DATA_DIR", std::string("from/the/environment"));
    LaunchOptions options;
    options.dataDir = "from/the/command/line";
    {
        Game game(1, argv, options);
        EXPECT_EQ(game.dataPath(), "from/the/command/line");
    }
    EXPECT_EQ(count("game: Data directory: from/the/command/line"), 1);
}

TEST_F(GameFixture, TheCommandLinesWindowModeIsAppliedOnceTheGameIsUp)
{
    // No value means that the command line said nothing about the window: it then starts windowed
    // and nothing is logged about the mode.
    const struct {
        std::optional<bool> fullscreen;
        bool expected;
        const char* logged;
    } cases[] = {
        {std::nullopt, false, nullptr},
        {true, true, "game: Window mode from the command line: fullscreen"},
        {false, false, "game: Window mode from the command line: windowed"},
    };
    for (const auto& c : cases) {
        LaunchOptions options;
        options.fullscreen = c.fullscreen;
        {
            Game game(1, argv, options);
            ASSERT_TRUE(game.initialize()) << game.startupError();
            EXPECT_EQ(game.window()->isFullscreen(), c.expected) << c.expected;
            game.shutdown();
        }
        // Both messages are counted together, so a line for the wrong mode is noticed as well. The
        // sum stays at 0 or 1 because each new game truncates the log.
        EXPECT_EQ(count("game: Window mode from the command line: fullscreen") +
                      count("game: Window mode from the command line: windowed"),
                  c.logged ? 1 : 0);
        if (c.logged) {
            EXPECT_EQ(count(c.logged), 1);
        }
    }
}

TEST_F(GameFixture, TheWindowWearsTheDesktopIcon)
{
    Game game(1, argv);
    ASSERT_TRUE(game.initialize()) << game.startupError();
    // The icon is a list of 32-bit words: width, height, then one word a pixel with alpha in the
    // top byte. For 64 x 64 that makes 2 + 4096 = 4098 words.
    const auto icon = vorn_test::windowIcon(game.window()->sdlWindow());
    ASSERT_EQ(icon.size(), 2u + 64u * 64u);
    EXPECT_EQ(icon[0], 64u);
    EXPECT_EQ(icon[1], 64u);
    // Drawn on a disc: the corners are clear, the middle opaque.
    EXPECT_EQ(icon[2] >> 24, 0u);
    // Skips the two size words, then 32 rows of 64 and 32 columns: word 2 + 2048 + 32 = 2082.
    EXPECT_EQ(icon[2 + 32 * 64 + 32] >> 24, 255u);
    game.shutdown();
}

TEST_F(GameFixture, VornLogFileSendsTheLogElsewhereAndAnUnwritableLogIsSaidOnce)
{
    const fs::path elsewhere = dir.path() / "logs" / "vorn.log";
    // The directory is made here, so the test does not depend on the game creating missing parents
    // of the log file.
    fs::create_directories(elsewhere.parent_path());
    {
        ScopedEnv env("VORN_LOG_FILE", elsewhere.string());
        Game game(1, argv);
        EXPECT_EQ(game.logPath(), elsewhere);
        EXPECT_EQ(logHint(game), " (see " + elsewhere.string() + ")");
    }
    EXPECT_FALSE(fs::exists(dir.path() / "log.txt"));
    const auto lines = readLines(elsewhere);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "game: Starting game...");
    EXPECT_EQ(lines.back(), "game: Stopping game...");

    // A regular file in the place of the log's directory makes opening fail for every user, where
    // permissions alone would not stop root.
    std::ofstream(dir.path() / "plain") << "not a directory\n";
    ScopedEnv env("VORN_LOG_FILE", (dir.path() / "plain" / "log.txt").string());
    ::testing::internal::CaptureStderr();
    {
        Game game(1, argv);
        ScriptedState s(&journal, "s");
        game.setNextState(&s);
        // A log that cannot be opened does not count as a failed run: the state is run and the
        // result is 0.
        EXPECT_EQ(runGame(game), 0); // plays on
        EXPECT_TRUE(game.logPath().empty());
        EXPECT_EQ(logHint(game), "");
    }
    // Read once the game is destroyed, so a message from its destructor would be in it too.
    // Comparing the whole text therefore proves that the complaint comes only once.
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "vorn: cannot write the log file " + (dir.path() / "plain" / "log.txt").string() +
                        ": " + (dir.path() / "plain").string() + " is not a directory; playing on without a log\n");
    EXPECT_EQ(journal, (std::vector<std::string>{"s.run"}));
}

TEST_F(GameFixture, AnExceptionEscapingAStateIsLoggedAndFailsTheRun)
{
    Game game(1, argv);
    ScriptedState s(&journal, "s");
    s.onRun = [] { throw std::runtime_error("broken invariant"); };
    game.setNextState(&s);
    // The exception does not leave runGame(): it becomes a log line and the result 1, where an
    // ordinary end gives 0.
    EXPECT_EQ(runGame(game), 1);
    EXPECT_EQ(count("game: Unhandled exception: broken invariant"), 1);

    // The same game object can go on after the exception: a new state is accepted, and the earlier
    // failure does not stick to the result.
    ScriptedState fine(&journal, "fine");
    game.setNextState(&fine);
    EXPECT_EQ(runGame(game), 0);
}

namespace {

// Builds a key press with only the scancode and the modifiers filled in. The key symbol stays 0,
// so the steps below pass only if handleKey() goes by scancode.
SDL_Event keyDown(SDL_Scancode code, uint16_t mod = KMOD_NONE, bool repeat = false)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    return e;
}

} // namespace

TEST_F(GameFixture, SavedSettingsApplyAtStartAndTheSharedKeysChangeAndSaveThem)
{
    const fs::path file = dir.path() / "vorn" / "settings.json";
    fs::create_directories(file.parent_path());
    // Written before the game exists, because the settings are applied during its start.
    std::ofstream(file) << R"({"fullscreen": false, "volume": 40, "muted": true})";

    Game game(1, argv);
    ASSERT_TRUE(game.initialize()) << game.startupError();
    EXPECT_EQ(game.settingsPath(), file);
    EXPECT_EQ(count("game: Settings file: " + file.string()), 1);
    SoundPlayer* sound = game.soundPlayer();
    EXPECT_EQ(sound->masterVolume(), 40);
    EXPECT_TRUE(sound->muted());
    // The music is silent while the master volume still reads 40: muting is kept apart from the
    // volume, so that unmuting can bring the old level back.
    EXPECT_EQ(Mix_VolumeMusic(-1), 0);
    EXPECT_EQ(game.note(), "") << "no note before anything changed";

    // Each step starts from what the one before left, so the order matters. The volume goes 40,
    // 30, 20, 30, 20, stays 20 while muted, and "equals" then unmutes and steps to 30 in one
    // press.
    const struct {
        const char* what;
        SDL_Event key;
        bool taken;
        Settings after;
        const char* note; // null: the note stays as it was
    } steps[] = {
        {"M unmutes", keyDown(SDL_SCANCODE_M), true, {false, 40, false}, "Volume 40 %"},
        {"minus", keyDown(SDL_SCANCODE_MINUS), true, {false, 30, false}, "Volume 30 %"},
        {"minus held", keyDown(SDL_SCANCODE_MINUS, KMOD_NONE, true), true, {false, 20, false}, "Volume 20 %"},
        {"keypad plus", keyDown(SDL_SCANCODE_KP_PLUS), true, {false, 30, false}, "Volume 30 %"},
        {"keypad minus", keyDown(SDL_SCANCODE_KP_MINUS), true, {false, 20, false}, "Volume 20 %"},
        {"M mutes", keyDown(SDL_SCANCODE_M), true, {false, 20, true}, "Muted"},
        {"M held does not flicker", keyDown(SDL_SCANCODE_M, KMOD_NONE, true), true, {false, 20, true}, "Muted"},
        {"equals unmutes and steps", keyDown(SDL_SCANCODE_EQUALS), true, {false, 30, false}, "Volume 30 %"},
        {"F11", keyDown(SDL_SCANCODE_F11), true, {true, 30, false}, nullptr},
        {"F11 held", keyDown(SDL_SCANCODE_F11, KMOD_NONE, true), true, {true, 30, false}, nullptr},
        {"Return alone is the game's", keyDown(SDL_SCANCODE_RETURN), false, {true, 30, false}, nullptr},
        {"Alt+Return", keyDown(SDL_SCANCODE_RETURN, KMOD_LALT), true, {false, 30, false}, nullptr},
        {"right Alt+keypad Enter", keyDown(SDL_SCANCODE_KP_ENTER, KMOD_RALT), true, {true, 30, false}, nullptr},
        {"Space is the game's", keyDown(SDL_SCANCODE_SPACE), false, {true, 30, false}, nullptr},
    };
    // Carries the last expected note from step to step. The window keys set no note, so after F11
    // it is still "Volume 30 %".
    std::string note = "Volume 40 %";
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // The result says whether the game took the key; false leaves it to the screen that is
        // running.
        EXPECT_EQ(game.handleKey(s.key.key), s.taken);
        EXPECT_EQ(game.settings(), s.after);
        EXPECT_EQ(game.window()->isFullscreen(), s.after.fullscreen);
        EXPECT_EQ(sound->masterVolume(), s.after.volume);
        EXPECT_EQ(sound->muted(), s.after.muted);
        if (s.note) note = s.note;
        // Asked at the note's own start time and not at the present, so a slow machine cannot let
        // the note run out before the check.
        EXPECT_EQ(game.noteAt(game.noteStart()), note);
        // A second SettingsFile reads from the disk, so this compares what was really saved and
        // not what the game holds in memory.
        SettingsFile saved(file, game.log());
        EXPECT_EQ(saved.load(), s.after) << "saved at once";
    }
    // The note goes after about a second.
    EXPECT_EQ(game.noteAt(game.noteStart() + Game::noteNs - 1), note);
    // The end is exclusive: the note is there one nanosecond earlier and gone at exactly start
    // plus noteNs.
    EXPECT_EQ(game.noteAt(game.noteStart() + Game::noteNs), "");

    // Stepping stops at the ends.
    for (int i = 0; i < 12; ++i) game.stepVolume(10);
    // The table left the volume at 30, and twelve steps of 10 would make 150; it is held at 100.
    // The way down, from 100 to -20, is held at 0.
    EXPECT_EQ(game.settings().volume, 100);
    for (int i = 0; i < 12; ++i) game.stepVolume(-10);
    EXPECT_EQ(game.settings().volume, 0);
    // Volume 0 is not the same as muted, and the note tells them apart.
    EXPECT_EQ(game.noteAt(game.noteStart()), "Volume 0 %");
    game.shutdown();
}

TEST_F(GameFixture, ABrokenSettingsFileStartsWithTheDefaultsAndOneWarning)
{
    const fs::path file = dir.path() / "vorn" / "settings.json";
    fs::create_directories(file.parent_path());
    // The closing brace is missing, so the text is not valid JSON. The fullscreen value in front
    // of the break must not be applied either: either the whole file counts or none of it.
    std::ofstream(file) << R"({"fullscreen": true, "volume": 7)";
    Game game(1, argv);
    ASSERT_TRUE(game.initialize()) << game.startupError();
    EXPECT_EQ(game.settings(), Settings());
    EXPECT_FALSE(game.window()->isFullscreen());
    const auto lines = log();
    // The quote after "file" picks out the warning. The ordinary line naming the settings file has
    // a colon there and is not counted.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("game: Settings file \"", 0) == 0; }),
              1);
    game.shutdown();
}

TEST_F(OwnDisplayFixture, AStillFrameIsNotDrawnAgainUntilTheSceneTheViewOrTheWindowChanges)
{
    Game game(1, argv);
    ASSERT_TRUE(game.initialize()) << game.startupError();
    zeph::Renderer& renderer = *game.renderer();
    const zeph::Texture& texture = renderer.defaultTexture();
    // Empties and refills the batches for each frame, as a screen would. An unchanged frame must
    // therefore be recognised by its content, not by the batches having been left alone.
    auto scene = [&](float x) {
        renderer.clearBatches();
        vorn_test::addQuad(renderer.batchBuffer(renderer.spriteShader().program, &texture, &renderer.spriteFormat()),
                           x, 0, x + 64, 64, 0, zeph::Vector4(1, 1, 1, 1));
    };
    zeph::OrthographicCamera camera;
    camera.setViewBox(zeph::Box3(zeph::Vector3(0, 0, -1), zeph::Vector3(640, 360, 1)));
    const zeph::PixelViewport view = zeph::fitPixelViewport(1280, 720);
    auto draw = [&] { game.showFrame(view, camera.transform()); };

    settleWindow(game, [&] { scene(0), draw(); });
    const uint64_t settled = game.framesDrawn();
    EXPECT_GE(settled, 1u);
    // Three identical frames must leave the counter where settleWindow() left it.
    for (int i = 0; i < 3; ++i) scene(0), draw();
    EXPECT_EQ(game.framesDrawn(), settled);
    // The window still shows it: the quad's 128 x 128 pixels at the bottom-left corner.
    int w = 0, h = 0;
    const std::vector<vorn_test::Pixel> shown = vorn_test::captureWindow(game.window()->sdlWindow(), &w, &h);
    ASSERT_EQ(shown.size(), size_t(1280 * 720));
    // Captured rows run from the top, so row 719 - 64 lies 64 pixels above the bottom. Column 64
    // is inside the quad, which covers columns 0 to 127, and column 200 is outside.
    EXPECT_FALSE(shown[size_t(719 - 64) * 1280 + 64] == (vorn_test::Pixel{0, 0, 0}));
    EXPECT_EQ(shown[size_t(719 - 64) * 1280 + 200], (vorn_test::Pixel{0, 0, 0}));

    // Each entry differs in just one thing from the frame before it, so each must add exactly one
    // drawn frame. The camera is captured by reference, so its new box stays in force for the
    // later entries.
    const struct {
        const char* name;
        std::function<void()> frame;
    } changes[] = {
        {"a moved quad", [&] { scene(1), draw(); }},
        {"another camera",
         [&] {
             camera.setViewBox(zeph::Box3(zeph::Vector3(1, 0, -1), zeph::Vector3(641, 360, 1)));
             scene(1), draw();
         }},
        {"another view", [&] { scene(1), game.showFrame(zeph::fitPixelViewport(1920, 1080), camera.transform()); }},
        {"back to the first view", [&] { scene(1), draw(); }},
        {"an uncovered window", [&] { exposeWindow(game), scene(1), draw(); }},
    };
    uint64_t drawn = game.framesDrawn();
    for (const auto& c : changes) {
        c.frame();
        EXPECT_EQ(game.framesDrawn(), drawn + 1) << c.name;
        drawn = game.framesDrawn();
    }
    game.shutdown();
}

TEST_F(OwnDisplayFixture, VornFrameTimesTimesEveryFrameDrawnOrNotAndWritesThemAtShutdown)
{
    const fs::path record = dir.path() / "frames.txt";
    ScopedEnv env("VORN_FRAME_TIMES", record.string());
    Game game(1, argv);
    ASSERT_TRUE(game.initialize()) << game.startupError();
    zeph::Renderer& renderer = *game.renderer();
    zeph::OrthographicCamera camera;
    camera.setViewBox(zeph::Box3(zeph::Vector3(0, 0, -1), zeph::Vector3(640, 360, 1)));
    // Counts calls to showFrame(), whether or not they draw. It is raised inside the lambda
    // because the number of rounds settleWindow() takes is not known beforehand.
    int shown = 0;
    auto frame = [&](float x) {
        renderer.clearBatches();
        vorn_test::addQuad(renderer.batchBuffer(renderer.spriteShader().program, &renderer.defaultTexture(),
                                                &renderer.spriteFormat()),
                           x, 0, x + 64, 64, 0, zeph::Vector4(1, 1, 1, 1));
        game.showFrame(zeph::fitPixelViewport(1280, 720), camera.transform());
        ++shown;
    };
    settleWindow(game, [&] { frame(0); });
    const uint64_t drawn = game.framesDrawn();
    for (int i = 0; i < 4; ++i) frame(0); // still: not drawn again, yet the loop went round
    EXPECT_EQ(game.framesDrawn(), drawn);
    for (int i = 1; i <= 4; ++i) frame(float(8 * i)); // drawn in part
    EXPECT_GT(game.framesDrawn(), drawn);
    EXPECT_FALSE(fs::exists(record)); // nothing written while frames come
    game.shutdown();
    const auto intervals = readLines(record);
    // Intervals lie between frames, so there is one fewer: six settling frames and the eight below
    // would give 14 frames and 13 lines.
    EXPECT_EQ(int(intervals.size()), shown - 1);
    // std::stod() throws on a line that does not begin with a number, so this checks the form of
    // the lines as well.
    for (const std::string& ms : intervals) EXPECT_GE(std::stod(ms), 0.0) << ms;
    EXPECT_EQ(count("game: Frame intervals go to " + record.string() + " when the game stops."), 1);
}

TEST_F(OwnDisplayFixture, AFrameDrawnInPartShowsWhatAWholeFrameShows)
{
    Game game(1, argv);
    ASSERT_TRUE(game.initialize()) << game.startupError();
    // The counts of partial frames below hold only where the game can draw in part at all, so both
    // conditions are asserted before anything else.
    ASSERT_TRUE(game.drawsOffscreen());
    // Mesa's GLX, as here, copies part of a frame; elsewhere every frame is whole.
    ASSERT_TRUE(game.window()->canCopyBackBufferRect());
    zeph::Renderer& renderer = *game.renderer();
    const zeph::Texture& texture = renderer.defaultTexture();
    // The scene lambda captures this by reference, so a step can move the first quad without
    // passing it as an argument.
    float firstX = 10;
    auto scene = [&](float x, float alpha) {
        renderer.clearBatches();
        zeph::VertexBuffer& b =
            renderer.batchBuffer(renderer.spriteShader().program, &texture, &renderer.spriteFormat());
        vorn_test::addQuad(b, firstX, 10, firstX + 64, 74, 0, zeph::Vector4(1, 1, 1, 1));
        vorn_test::addQuad(b, x, 100, x + 50, 150, 0.5f, zeph::Vector4(1, 0.5f, 1, alpha));
    };
    zeph::OrthographicCamera camera;
    camera.setViewBox(zeph::Box3(zeph::Vector3(0, 0, -1), zeph::Vector3(640, 360, 1)));
    const zeph::PixelViewport view = zeph::fitPixelViewport(1280, 720);
    auto capture = [&] {
        int w = 0, h = 0;
        return vorn_test::captureWindow(game.window()->sdlWindow(), &w, &h);
    };
    settleWindow(game, [&] { scene(200, 1), game.showFrame(view, camera.transform()); });

    // Moved a little, moved away, cut out (alpha below a half), then moved together with the
    // other quad far from it (two parts): each time the window drawn in part equals the
    // window drawn whole.
    const struct {
        // A moved quad changes both its old and its new place. From 200 to 203 the 50 wide quad
        // touches 200 to 253 in one piece; from 203 to 420 the two places lie apart. In the third
        // step nothing moves, but the old place has to be redrawn without the quad.
        float x, alpha, firstX;
    } steps[] = {{203, 1, 10}, {420, 1, 10}, {420, 0.25f, 10}, {430, 1, 14}};
    for (const auto& [x, alpha, first] : steps) {
        firstX = first;
        const uint64_t parts = game.partFramesDrawn();
        scene(x, alpha);
        game.showFrame(view, camera.transform());
        EXPECT_EQ(game.partFramesDrawn(), parts + 1) << x;
        const std::vector<vorn_test::Pixel> inPart = capture();
        // The same scene would otherwise count as still and not be drawn. The event forces it out
        // again in full, which gives the picture to compare with.
        exposeWindow(game);
        scene(x, alpha);
        game.showFrame(view, camera.transform());
        // The counter has not moved since the partial frame, which proves that this second frame
        // was not drawn in part too.
        EXPECT_EQ(game.partFramesDrawn(), parts + 1) << x;
        const std::vector<vorn_test::Pixel> whole = capture();
        ASSERT_EQ(inPart.size(), whole.size());
        EXPECT_TRUE(inPart == whole) << x << ": the window drawn in part differs from the whole frame";
    }
    game.shutdown();
}

namespace {

// A game whose screen is two quads of the built-in pattern, the second one moving: every frame
// after the first can be drawn in part. Its window on a 1920 x 1080 display of its own, under
// openbox or alone.
struct ResizeFixture : GameFixture {
    vorn_test::XServer server{"1920x1080x24"};
    ScopedEnv display{"DISPLAY", server.name()};
    // Manager and game are declared after the server and the game after the manager, so
    // destruction takes the game first and the display they are connected to last.
    std::unique_ptr<vorn_test::WindowManager> manager;
    std::unique_ptr<Game> game;
    zeph::OrthographicCamera camera;
    float movingX = 200;

    void start(bool withManager)
    {
        ASSERT_FALSE(server.name().empty()) << "no virtual X server";
        // The manager has to be ready before the game opens its window, so that the window is
        // managed from the first moment it is shown.
        if (withManager) {
            manager = std::make_unique<vorn_test::WindowManager>(server.name());
            ASSERT_TRUE(manager->ready()) << "openbox did not start";
        }
        game = std::make_unique<Game>(1, argv);
        ASSERT_TRUE(game->initialize()) << game->startupError();
        ASSERT_TRUE(game->drawsOffscreen());
        ASSERT_TRUE(game->window()->canCopyBackBufferRect());
        camera.setViewBox(zeph::Box3(zeph::Vector3(0, 0, -1), zeph::Vector3(640, 360, 1)));
        // Ends with a settled window, so the frames that follow have a complete picture to be
        // drawn over.
        settleWindow(*game, [&] { frame(); });
    }
    void TearDown() override
    {
        // The pointer is null when the test stopped before start() made a game.
        if (game) game->shutdown();
    }
    // As a screen draws: the view fitted to the window as it is now.
    void frame()
    {
        zeph::Renderer& renderer = *game->renderer();
        const zeph::Texture& texture = renderer.defaultTexture();
        renderer.clearBatches();
        zeph::VertexBuffer& b =
            renderer.batchBuffer(renderer.spriteShader().program, &texture, &renderer.spriteFormat());
        vorn_test::addQuad(b, 10, 10, 74, 74, 0, zeph::Vector4(1, 1, 1, 1));
        vorn_test::addQuad(b, movingX, 100, movingX + 50, 150, 0.5f, zeph::Vector4(1, 0.5f, 1, 1));
        // Events are dispatched before the size is read, so a resize that has just arrived already
        // shapes this frame's view.
        game->sys()->dispatchPendingEvents();
        game->showFrame(zeph::fitPixelViewport(game->window()->width(), game->window()->height()), camera.transform());
    }
    // A few frames in part: the quad steps right and back.
    void partFrames(int n)
    {
        for (int i = 0; i < n; ++i) {
            // Gives 200, 203, 206 and so on up to 218, then starts again at 200. The first frame
            // of a call can be still, as right after start(), where the quad is at 200 already.
            movingX = 200 + float(i % 7) * 3;
            frame();
        }
    }
    // Only asks for the size; the X server or the window manager grants it later. That is why
    // frame() reads the size anew each time and the checks settle the window first.
    void resize(int w, int h) { SDL_SetWindowSize(game->window()->sdlWindow(), w, h); }
    std::vector<vorn_test::Pixel> shown(int* w, int* h)
    {
        return vorn_test::captureWindow(game->window()->sdlWindow(), w, h);
    }
    // The window as it shows the scene now, and as a whole frame after unmapping and mapping it
    // shows the same scene; the first must equal the second, whose borders are black.
    void expectPictureAsDrawnWhole(const std::string& what)
    {
        // Until the X server has the size asked for and the window's events are over.
        settleWindow(*game, [&] { frame(); });
        int w = 0, h = 0;
        const std::vector<vorn_test::Pixel> seen = shown(&w, &h);
        // Unmapping is settled before the window is mapped again, so that the two do not run into
        // each other and the window really starts without its old pixels.
        SDL_HideWindow(game->window()->sdlWindow());
        settleWindow(*game, [&] { frame(); });
        SDL_ShowWindow(game->window()->sdlWindow());
        settleWindow(*game, [&] { frame(); });
        int wholeW = 0, wholeH = 0;
        const std::vector<vorn_test::Pixel> whole = shown(&wholeW, &wholeH);
        // The sizes have to agree before the loop below, which uses one index for both captures.
        ASSERT_EQ(w, wholeW) << what;
        ASSERT_EQ(h, wholeH) << what;
        ASSERT_EQ(seen.size(), whole.size()) << what;
        size_t differ = 0;
        // Counts all the differing pixels and does not stop at the first, so a failure tells how
        // much of the window is wrong.
        for (size_t i = 0; i < seen.size(); ++i) differ += seen[i] == whole[i] ? 0 : 1;
        EXPECT_EQ(differ, 0u) << what << ": pixels differ from the whole frame at " << w << " x " << h;
        // Outside the view's rectangle (y from the bottom) all is black.
        const zeph::PixelViewport view = zeph::fitPixelViewport(w, h);
        size_t lit = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Captured rows count from the top, the view's y from the bottom, so the row is
                // turned round before the comparison.
                const int fromBottom = h - 1 - y;
                const bool inside = x >= view.x && x < view.x + view.width && fromBottom >= view.y &&
                                    fromBottom < view.y + view.height;
                if (!inside && !(whole[size_t(y) * size_t(w) + size_t(x)] == vorn_test::Pixel{0, 0, 0})) ++lit;
            }
        EXPECT_EQ(lit, 0u) << what << ": border pixels not black";
        // The fixed quad is in place: its middle, 42 units in from the view's bottom-left corner.
        const int scale = view.width / view.viewWidth;
        // 42 is 10 plus half of 64. Where a unit takes two pixels, the sample lies 84 pixels right
        // of the view's left edge and 84 above its lower one.
        const int px = view.x + 42 * scale, py = h - 1 - (view.y + 42 * scale);
        EXPECT_FALSE(whole[size_t(py) * size_t(w) + size_t(px)] == (vorn_test::Pixel{0, 0, 0})) << what;
    }
};

TEST_F(ResizeFixture, AfterFramesDrawnInPartEveryNewSizeShowsTheWholeFramesPicture)
{
    for (const bool withManager : {false, true}) {
        SCOPED_TRACE(withManager ? "under openbox" : "no window manager");
        // In the second round the game of the first is still there. It is shut down and destroyed
        // before its window manager, and both before start() makes new ones.
        if (game) game->shutdown();
        game.reset();
        manager.reset();
        ASSERT_NO_FATAL_FAILURE(start(withManager));
        const struct {
            // The sizes shrink and grow, and some do not have the view's 16:9 shape, such as 1000
            // x 700 and 801 x 601, so that borders appear which must be black.
            int width, height;
        } sizes[] = {{1000, 700}, {800, 450}, {1366, 768}, {1280, 720}, {801, 601}};
        for (const auto& size : sizes) {
            const std::string what = std::to_string(size.width) + " x " + std::to_string(size.height);
            const uint64_t parts = game->partFramesDrawn();
            partFrames(4);
            EXPECT_GT(game->partFramesDrawn(), parts) << what << ": no frame drawn in part before the resize";
            resize(size.width, size.height);
            // These frames follow the request at once, so some may still be drawn at the old size
            // and others at the new one.
            partFrames(6);
            ASSERT_NO_FATAL_FAILURE(expectPictureAsDrawnWhole(what));
        }
    }
}

TEST_F(ResizeFixture, ShrinkingAndGrowingWhilePartsKeepComingLeavesALiveCorrectWindow)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    // No waiting for the X server between sizes: parts are copied while it resizes.
    for (int round = 0; round < 12; ++round) {
        // Even rounds ask for 700 x 400, 780 x 440 and so on up to 1100 x 600, odd ones for 1280 x
        // 720 again. The last round, 11, thus ends at the starting size.
        resize(round % 2 ? 1280 : 700 + 40 * round, round % 2 ? 720 : 400 + 20 * round);
        partFrames(3);
    }
    ASSERT_NO_FATAL_FAILURE(expectPictureAsDrawnWhole("after twelve resizes"));
    const auto lines = log();
    // A part copied while the window changes size must not cause an X error either, and one that
    // was swallowed would show up as such a line.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("sys_sdl2: X error ignored", 0) == 0; }),
              0);
}

TEST_F(ResizeFixture, RandomScenesDrawnInPartEqualThemDrawnWhole)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    zeph::Renderer& renderer = *game->renderer();
    // Three pictures: the built-in pattern and two of a colour, one of them half cut out.
    std::deque<zeph::Texture> sheets;
    for (const uint8_t alpha : {255, 100}) {
        std::vector<uint8_t> rgba;
        // The red value wraps at 256, so texel 7 has 280 - 256 = 24. In the second sheet every
        // third texel is opaque and the others have alpha 100, below a half, so 10 of the 16 are
        // cut out.
        for (int i = 0; i < 4 * 4; ++i)
            rgba.insert(rgba.end(),
                        {uint8_t(40 * i), 200, uint8_t(alpha == 255 ? 60 : 220), uint8_t(i % 3 ? alpha : 255)});
        // A deque that grows at its end leaves its elements where they are, so textures already
        // uploaded are neither moved nor copied.
        sheets.emplace_back();
        ASSERT_TRUE(sheets.back().upload(zeph::Image(4, 4, zeph::FormatRGBA, rgba.data())));
    }
    const zeph::Texture* textures[] = {&renderer.defaultTexture(), &sheets[0], &sheets[1]};
    struct Quad {
        float x, y, size, z;
        int texture;
    };
    // The fixed seed makes a failure repeatable with the same standard library, whose
    // distributions decide how the generator's numbers are used.
    std::mt19937 random(20261218);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto newQuad = [&] {
        // Values in braces are evaluated from left to right, so the random numbers reach the
        // fields in a fixed order. Quads may hang over each edge of the 640 x 360 view, and with
        // only three depths many share one.
        return Quad{uniform(-20, 620), uniform(-20, 340), uniform(2, 90), 0.25f * float(pick(3)), pick(3)};
    };
    std::vector<Quad> scene(12);
    for (Quad& q : scene) q = newQuad();
    auto fill = [&] {
        renderer.clearBatches();
        for (const Quad& q : scene)
            vorn_test::addQuad(
                renderer.batchBuffer(renderer.spriteShader().program, textures[q.texture], &renderer.spriteFormat()),
                q.x, q.y, q.x + q.size, q.y + q.size, q.z, zeph::Vector4(1, 1, 1, 1));
    };
    auto draw = [&] {
        fill();
        game->showFrame(zeph::fitPixelViewport(game->window()->width(), game->window()->height()), camera.transform());
    };
    // The changes move a quad, add, remove, re-texture or swap one, or drop a whole texture.
    // Swapping alters only the order of drawing, which shows where quads of equal depth overlap.
    const std::function<void()> changes[] = {
        [&] {
            Quad& q = scene[size_t(pick(int(scene.size())))];
            q.x += uniform(-30, 30), q.y += uniform(-30, 30);
        },
        [&] { scene.insert(scene.begin() + pick(int(scene.size()) + 1), newQuad()); },
        [&] {
            // Leaves at least two quads in place, so repeated removals alone cannot empty the
            // scene.
            if (scene.size() > 2) scene.erase(scene.begin() + pick(int(scene.size())));
        },
        [&] { scene[size_t(pick(int(scene.size())))].texture = pick(3); },
        [&] { std::swap(scene[size_t(pick(int(scene.size())))], scene[size_t(pick(int(scene.size())))]); },
        [&] {
            const int gone = pick(3);
            scene.erase(std::remove_if(scene.begin(), scene.end(), [&](const Quad& q) { return q.texture == gone; }),
                        scene.end());
            // The scene must never be empty, because the other changes call pick() with its size,
            // and pick(0) would ask for a number between 0 and -1.
            if (scene.empty()) scene.push_back(newQuad());
        },
    };
    const struct {
        int width, height;
    } sizes[] = {{1280, 720}, {1001, 563}, {719, 405}};
    size_t differing = 0, partFrames = 0;
    for (const auto& size : sizes) {
        resize(size.width, size.height);
        // Each size begins from a settled frame, so the first change is measured against a
        // complete picture of that size.
        settleWindow(*game, draw);
        for (int step = 0; step < 12; ++step) {
            changes[pick(int(std::size(changes)))]();
            const uint64_t parts = game->partFramesDrawn();
            draw();
            // Added up and not checked for each step, because a change may alter nothing, such as
            // a quad swapped with itself, and then no frame is drawn.
            partFrames += game->partFramesDrawn() - parts;
            int w = 0, h = 0;
            const std::vector<vorn_test::Pixel> inPart = shown(&w, &h);
            exposeWindow(*game);
            draw();
            const std::vector<vorn_test::Pixel> whole = shown(&w, &h);
            ASSERT_EQ(inPart.size(), whole.size());
            for (size_t i = 0; i < whole.size(); ++i) differing += inPart[i] == whole[i] ? 0 : 1;
            // The whole frame goes on as the one the next part is drawn over.
            draw();
        }
    }
    EXPECT_EQ(differing, 0u);
    // Three sizes of twelve steps make 36 changes, so more than half of them must have been drawn
    // in part. Without this the comparison could pass with whole frames only.
    EXPECT_GT(partFrames, 18u) << "most changes are drawn in part";
}

} // namespace

TEST(ChangedPixels, ABoxIsClippedToTheViewAndOneBeyondAnyRangeCoversAllOfIt)
{
    zeph::OrthographicCamera camera;
    camera.setViewBox(zeph::Box3(zeph::Vector3(0, 0, -1), zeph::Vector3(640, 360, 1)));
    // Neither value can be converted to a pixel number, and comparisons with NaN are false, so a
    // box with such a corner has to be caught apart from ordinary clipping.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Pixels are units here: a box takes its own pixels and one or two more on each side
    // (edges round outwards), within the view.
    const struct {
        // A finite box is clipped on each axis by itself, so the one reaching to 3e38 keeps its
        // rows 0 to 10. One infinite corner gives up on both axes and takes all 360 rows, though
        // its y values are finite.
        const char* name;
        zeph::Vector2 min, max;
        int x0, y0, x1, y1; // the pixels it must cover, before the spare ones
    } cases[] = {
        {"inside", {10, 20}, {30, 25}, 10, 20, 30, 25},
        {"over the edges", {-50, -50}, {700, 400}, 0, 0, 640, 360},
        {"past what an int holds", {-3e38f, 0}, {3e38f, 10}, 0, 0, 640, 10},
        {"a NaN corner", {nan, 0}, {10, 10}, 0, 0, 640, 360},
        {"an infinite corner", {0, 0}, {inf, 10}, 0, 0, 640, 360},
    };
    for (const auto& c : cases) {
        const zeph::OffscreenTarget::Rect r = changedPixels(zeph::Box2(c.min, c.max), camera.transform(), 640, 360);
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= 640 && r.y + r.height <= 360) << c.name;
        // Together with the two lines below this brackets the spare pixels. For the box from 10 to
        // 30 the left edge must be 8 or 9 and the right one 31 or 32; at the view's border no
        // spare ones are required.
        EXPECT_TRUE(r.x <= std::max(0, c.x0 - 1) && r.y <= std::max(0, c.y0 - 1)) << c.name;
        EXPECT_TRUE(r.x + r.width >= std::min(640, c.x1 + 1) && r.y + r.height >= std::min(360, c.y1 + 1)) << c.name;
        EXPECT_TRUE(r.x >= c.x0 - 2 && r.y >= c.y0 - 2 && r.x + r.width <= c.x1 + 2 && r.y + r.height <= c.y1 + 2)
            << c.name << ": " << r.x << ", " << r.y << ", " << r.width << " x " << r.height;
    }
    const zeph::OffscreenTarget::Rect away =
        changedPixels(zeph::Box2(zeph::Vector2(1000, 1000), zeph::Vector2(1010, 1010)), camera.transform(), 640, 360);
    // An empty result may have either side zero or negative, so whoever uses the rectangle must
    // test both width and height.
    EXPECT_TRUE(away.width <= 0 || away.height <= 0) << "a box outside the view covers none of it";
}
