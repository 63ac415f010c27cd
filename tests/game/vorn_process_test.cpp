/*
 * Runs the built programs as separate processes and judges them from outside, by exit status, log
 * lines, output streams, windows and memory use. Each process gets a temporary directory of its
 * own, so its log.txt and output files hold one run only. A typical test prepares data files,
 * starts a GameProcess, waits for a window or a log line that proves how far the game has come,
 * sends SIGTERM and waits for the exit. Only then is the log judged, because the lines about
 * stopping are written last. The expected texts are compared literally or by prefix, so rewording
 * a message in the game means changing it here too.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/game_process.h"
#include "support/temp_dir.h"
#include "support/x_display.h"
#include "support/x_server.h"

using vorn_test::GameProcess;
using vorn_test::readLines;
using vorn_test::TempDir;
namespace fs = std::filesystem;

namespace {

// Presses space on the splash until the battle has started.
bool startBattle(const fs::path& log)
{
    // The key stays down until the log shows the new state, so the game has the whole wait in
    // which to notice it. If the window never takes the press, the wait for the log line is
    // skipped and the result is false.
    const bool pressed = vorn_test::keyDownInWindow("vorn", "space");
    const bool started = pressed && vorn_test::waitForLine(log, "game: Starting main state...");
    // Sent on every path, also after a failed press or a timed-out wait, so that no key is left
    // held down for whatever runs next.
    vorn_test::keyUp("space");
    return started;
}

// A side x side opaque PNG, written fast: the game's memory does not depend on what it shows.
bool writeLargePng(const fs::path& file, std::uint32_t side)
{
    FILE* out = fopen(file.c_str(), "wb");
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero and
    // makes ok false. The writing below is then skipped and control goes on to the cleanup.
    bool ok = info && setjmp(png_jmpbuf(png)) == 0;
    if (ok) {
        png_init_io(png, out);
        // Level 1 is zlib's fastest. Identical white rows shrink well even so.
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Four bytes a pixel, all 0xFF, give opaque white; for a side of 4096 the row is 16384
        // bytes. One row serves for the whole picture. The cast comes before the multiplication so
        // that the product is computed in size_t and not in 32 bits.
        std::vector<png_byte> row(size_t(side) * 4, 0xFF);
        for (std::uint32_t y = 0; y < side; ++y) png_write_row(png, row.data());
        png_write_end(png, nullptr);
    }
    // Also reached when either create call returned null: libpng accepts null pointers here.
    png_destroy_write_struct(&png, &info);
    // fclose stands first so that the file is closed even when ok is false. Its result counts
    // because buffered data may only reach the disk now, and a failure there means a truncated
    // picture.
    return fclose(out) == 0 && ok;
}

// The most memory the process has held, in MiB, or -1.
long peakMiB(pid_t pid)
{
    // The kernel offers these figures only while the process lives, so this has to be called
    // before the game is told to quit. If the file cannot be opened, the loop reads nothing and -1
    // is returned.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    return -1;
}

// A data directory with the shipped rules and nothing else: the game's, but without a picture.
void writeRulesOnly(const fs::path& dir)
{
    // An existing directory is no error, so a test may pass its temporary directory itself. The
    // copy throws if the rules are missing or already there, which fails the test at once.
    fs::create_directories(dir);
    fs::copy_file(fs::path(VORN_TEST_DATA_DIR) / "rules.json", dir / "rules.json");
}

// True if the expected lines occur in this order, with any number of other lines between them.
// Whole lines are compared, not prefixes. The search resumes at the last match and not behind it,
// so two equal neighbours in expected are satisfied by a single line. With one expected line this
// is a plain "contains" check, and an empty list is always found.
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
    writeRulesOnly(data);
    GameProcess vorn(tmp.path(), {{"VORN_DATA_DIR", data.string()}});
    // The window is the sign that the start has got as far as the splash. A signal sent earlier
    // would test a different moment.
    ASSERT_TRUE(vorn_test::waitForWindow("vorn"));
    vorn.signal(SIGTERM);
    ASSERT_EQ(vorn.waitExit(std::chrono::seconds(30)), 0);

    auto lines = readLines(tmp.path() / "log.txt");
    // A fatal check, because lines[0], lines[1] and back() below need the elements to exist.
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
    // Without any picture, sound or font the battle screen still runs: nothing to see, but
    // nothing breaks.
    TempDir tmp;
    writeRulesOnly(tmp.path());
    GameProcess vorn(tmp.path(), {{"VORN_DATA_DIR", tmp.path().string()}});
    const bool pressed = vorn_test::keyDownInWindow("vorn", "space");
    bool started = false;
    // Up to 3000 rounds with 10 ms of sleep, so about 30 seconds or more before giving up. The log
    // is read afresh in each round, since the game is still writing it.
    for (int i = 0; i < 3000 && !started; ++i) {
        const auto lines = readLines(tmp.path() / "log.txt");
        started = std::find(lines.begin(), lines.end(), "game: Starting main state...") != lines.end();
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Released before the fatal checks: a failing ASSERT returns from the test at once and would
    // leave the key down.
    vorn_test::keyUp("space");
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(started);
    vorn.signal(SIGTERM); // SDL turns it into a quit request
    EXPECT_EQ(vorn.waitExit(std::chrono::seconds(30)), 0);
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
    // The stream is a temporary, destroyed at the end of this statement. The file is therefore
    // flushed and closed before the game starts and reads it.
    std::ofstream(tmp.path() / "rules.json")
        << R"({"boss": {"hp": [1, 0, 0], "init": 100},
               "jobs": {"fighter": {"init": 0}, "healer": {"init": 100}, "wizard": {"init": 100}, "ninja": {"init": 100}},
               "spells": {"protect": {"manacost": 1000000}}})";
    GameProcess vorn(tmp.path(), {{"VORN_DATA_DIR", tmp.path().string()}});
    const fs::path log = tmp.path() / "log.txt";
    ASSERT_TRUE(startBattle(log));
    // A second of frames: the fall has come and its message waits; the credits wait for it.
    bool running = false;
    // Waits for the first frame-rate line, whose number varies, hence the prefix. At 1500 rounds
    // of 20 ms it gives up after some 30 seconds.
    for (int i = 0; i < 1500 && !running; ++i) {
        for (const std::string& line : readLines(log)) running = running || line.rfind("game: Fps: ", 0) == 0;
        if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(running);
    vorn.signal(SIGTERM);
    EXPECT_EQ(vorn.waitExit(std::chrono::seconds(30)), 0);
    auto lines = readLines(log);
    EXPECT_TRUE(inOrder(lines, {"game: Starting main state...", "game: Turn", "game: Stopping main state...",
                                "sys_sdl2: System shutdown..."}));
    // The directory holds no pictures, so credits that had started would have left this line, just
    // as the splash does in the first test. Its absence is the evidence that they never began.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "render_gl2: Texture \"credits.png\" not preloaded."), lines.end());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "game: Stopping game...");
}

TEST(VornProcess, FifosAsDataFilesNeitherBlockTheStartNorATerminationRequest)
{
    TempDir tmp;
    const fs::path data = tmp.path() / "data";
    fs::create_directories(data);
    // The game looks for its settings below the run directory, in user-data/vorn, so that path
    // must exist before a FIFO can be put there.
    fs::create_directories(tmp.path() / "user-data" / "vorn");
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody
    // does here. The set covers rules, pictures, music, a sound and the settings, so that each
    // kind of loading is exposed to it.
    for (const fs::path& fifo : {data / "rules.json", data / "splash.png", data / "bg.png",
                                 data / "music1.ogg", data / "hit.ogg", tmp.path() / "user-data" / "vorn" / "settings.json"})
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
    GameProcess vorn(tmp.path(), {{"VORN_DATA_DIR", data.string()}});
    const fs::path log = tmp.path() / "log.txt";
    ASSERT_TRUE(startBattle(log));
    // Makes sure the rules have been tried, and refused, before the signal goes out.
    ASSERT_TRUE(vorn_test::waitForLine(log, "sys_sdl2: Unable to read \"rules.json\": a FIFO, not a regular file."));
    vorn.signal(SIGTERM);
    // Generous for a loaded machine; a blocked loader would never end at all.
    EXPECT_EQ(vorn.waitExit(std::chrono::seconds(5)), 0);
    const auto lines = readLines(log);
    for (const std::string& line : std::vector<std::string>{
             "sys_sdl2: Unable to load image \"splash.png\": a FIFO, not a regular file",
          "sys_sdl2: Unable to load image \"bg.png\": a FIFO, not a regular file",
          "game: Settings file \"" + (tmp.path() / "user-data" / "vorn" / "settings.json").string() +
              "\" cannot be read (a FIFO, not a regular file); using the defaults."})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST(VornProcess, RulesOfTheWrongShapeAreRefusedAsVornSimRefusesThem)
{
    const struct {
        const char* text;
        // Matched as a prefix, so the wording after the parser's position may vary. Column 21 in
        // the second case is the closing brace right after the stray comma. The third case sets
        // only init, so the 3 comes from the file and the other three numbers are values it does
        // not give.
        std::string logged; // the start of the one line saying why, or that they were applied
    } cases[] = {
        {"[1, 2]", "game: rules file 'rules.json' does not hold a JSON object; the built-in rules are used."},
        {"{\"boss\": {\"init\": 1,}}", "sys_sdl2: Error while parsing json \"rules.json\": * Line 1, Column 21"},
        {"{\"boss\": {\"init\": 3}}", "game: Boss: 5000/3500/1000, 3"},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        std::ofstream(tmp.path() / "rules.json") << c.text;
        GameProcess vorn(tmp.path(), {{"VORN_DATA_DIR", tmp.path().string()}});
        const fs::path log = tmp.path() / "log.txt";
        // The battle must start in all cases: refused rules do not stop the game.
        ASSERT_TRUE(startBattle(log)) << c.text;
        vorn.signal(SIGTERM);
        EXPECT_EQ(vorn.waitExit(std::chrono::seconds(30)), 0) << c.text;
        const auto lines = readLines(log);
        // Exactly one line, so a reason that is missing and a reason that is logged twice both
        // fail.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(c.logged, 0) == 0; }),
                  1)
            << c.text;
        // A refused file is not applied, not even in part.
        const bool applied = std::any_of(lines.begin(), lines.end(),
                                         [](const std::string& l) { return l.rfind("game: Boss: ", 0) == 0; });
        // The expected text itself tells which kind of case this is: only the accepted file
        // expects a line starting with "game: Boss: ". For the other two, applied must be false.
        EXPECT_EQ(applied, c.logged.rfind("game: Boss: ", 0) == 0) << c.text;
    }
}

TEST(VornProcess, AFontDescriptionThatCannotBeUsedStopsTheStart)
{
    const std::string description = "8-bit_operator+_regular_23.json";
    const struct {
        const char* what;
        // Creates the description at the given path, which for the last but one case is a FIFO and
        // no file with contents. It runs before the process starts.
        std::function<void(const fs::path&)> make;
        // The start of the one line on standard error. In the last case column 18 is the closing
        // brace: the comma that should not be there is character 17.
        std::string said;
    } cases[] = {
        {"not an object", [](const fs::path& f) { std::ofstream(f) << "[1, 2]"; },
         "vorn: the font description \"" + description + "\" does not hold a JSON object"},
        {"no picture", [](const fs::path& f) { std::ofstream(f) << R"({"chars": []})"; },
         "vorn: the font description \"" + description + "\" names no picture in \"file\""},
        {"a FIFO", [](const fs::path& f) { mkfifo(f.c_str(), 0600); },
         "vorn: the font description cannot be used: Unable to read \"" + description +
             "\": a FIFO, not a regular file."},
        {"not JSON", [](const fs::path& f) { std::ofstream(f) << "{\"file\": \"a.png\",}"; },
         "vorn: the font description cannot be used: Error while parsing json \"" + description +
             "\": * Line 1, Column 18: A trailing comma is not allowed."},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        c.make(tmp.path() / description);
        GameProcess vorn(tmp.path(), {{"VORN_DATA_DIR", tmp.path().string()}});
        // No key and no signal is sent: the game has to end by itself, with status 1.
        EXPECT_EQ(vorn.waitExit(std::chrono::seconds(30)), 1) << c.what;
        const auto err = readLines(tmp.path() / "stderr.txt");
        // Fatal, because err[0] is read next. It also ends the whole test, so the cases after a
        // failing one are not run.
        ASSERT_EQ(err.size(), 1u) << c.what;
        EXPECT_EQ(err[0].rfind(c.said, 0), 0u) << err[0];
        EXPECT_NE(err[0].find("(see log.txt)"), std::string::npos) << err[0];
        const auto lines = readLines(tmp.path() / "log.txt");
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("game: Cannot start: the font description ", 0) == 0;
        })) << c.what;
    }
}

TEST(VornProcess, TheLargestPicturesAcceptedKeepThePeakMemoryWithinBounds)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory would be counted";
#endif
    // Measured: 231 MiB for the background alone (a picture is held decoded, and once by the
    // driver, with no mipmap chain, until the upload ends), 295 MiB with the title's picture
    // still on the GPU.
    const struct {
        std::vector<std::string> pictures;
        // The bounds leave room above the measured peaks, 300 against 231 and 380 against 295. One
        // decoded 4096 x 4096 picture at four bytes a pixel takes 64 MiB, so one more copy held at
        // the peak would go over the first bound, since 231 + 64 = 295 is close to it and any
        // overhead counts.
        long boundMiB;
    } cases[] = {
        {{"bg.png"}, 300},
        {{"splash.png", "bg.png"}, 380},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        writeRulesOnly(tmp.path());
        for (const std::string& picture : c.pictures) ASSERT_TRUE(writeLargePng(tmp.path() / picture, 4096));
        GameProcess vorn(tmp.path(), {{"VORN_DATA_DIR", tmp.path().string()}});
        const fs::path log = tmp.path() / "log.txt";
        ASSERT_TRUE(startBattle(log));
        // Read before the signal, while the process still exists. The kernel keeps the highest
        // value reached, so it does not matter that the memory may have been given back by now.
        const long peak = peakMiB(vorn.pid());
        vorn.signal(SIGTERM);
        EXPECT_EQ(vorn.waitExit(std::chrono::seconds(30)), 0);
        const auto lines = readLines(log);
        for (const std::string& picture : c.pictures) {
            // Decoded and uploaded, not refused.
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                // The thread's identifier follows and differs from run to run, so only the part
                // before it is compared.
                return l.rfind("sys_sdl2: Loading " + picture + " from thread ", 0) == 0;
            })) << picture;
            EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.rfind("sys_sdl2: Unable to load image \"" + picture + "\"", 0) == 0;
            })) << picture;
        }
        // Rejects the -1 of a failed reading, which would otherwise pass the upper bound.
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, c.boundMiB) << "MiB at the peak, largest pictures: " << c.pictures.size();
    }
}

TEST(VornProcess, AStartFailureIsOneLineOnStandardErrorAndAFailedExit)
{
    // A display of its own without GLX, needed by the last case. It is declared outside the loop
    // so that it outlives the processes that connect to it.
    vorn_test::XServer noGlx("1280x720x24", false);
    ASSERT_FALSE(noGlx.name().empty());
    const std::string needs = "vorn: needs an X11 display with OpenGL (GLX), but ";
    const struct {
        // The order of the entries matters: the checks on the hints look only at the first one.
        // The variable that causes the failure must therefore come first, as SDL_VIDEODRIVER does
        // in the Wayland case with its three entries.
        GameProcess::Environment env;
        // The start of a line that must be somewhere in the log. It is the technical side of the
        // failure, while said is what the player reads.
        const char* logged;
        std::string said;
    } cases[] = {
        {{{"SDL_VIDEODRIVER", "no_such_driver"}}, "sys_sdl2: SDL initialization failed: ", "vorn: cannot start SDL: "},
        // Under Wayland without XWayland: the player learns what the game needs.
        {{{"SDL_VIDEODRIVER", "wayland"}, {"WAYLAND_DISPLAY", "no-such-wayland"}, {"XDG_RUNTIME_DIR", "/tmp"}}, "sys_sdl2: SDL initialization failed: ",
         "vorn: cannot start SDL: "},
        {{{"SDL_VIDEODRIVER", "dummy"}}, "game: Cannot start: ", needs + "SDL_VIDEODRIVER asks for the \"dummy\""},
        {{{"DISPLAY", std::nullopt}}, "sys_sdl2: SDL initialization failed: ", needs + "DISPLAY is not set;"},
        {{{"DISPLAY", noGlx.name()}}, "sys_sdl2: Failed to create SDL window.",
         needs + "the X display " + noGlx.name() + " has no GLX"},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        GameProcess vorn(tmp.path(), c.env);
        EXPECT_EQ(vorn.waitExit(std::chrono::seconds(30)), 1) << c.said;
        auto err = readLines(tmp.path() / "stderr.txt");
        ASSERT_EQ(err.size(), 1u) << c.said;
        EXPECT_EQ(err[0].rfind(c.said, 0), 0u) << err[0];
        EXPECT_NE(err[0].find("(see log.txt)"), std::string::npos) << err[0];
        EXPECT_EQ(err[0].find("GLEW"), std::string::npos) << err[0];
        // Every failure names X11; the build tree has scripts/run to start a virtual display.
        EXPECT_NE(err[0].find("needs an X11 display with OpenGL (GLX)"), std::string::npos) << err[0];
        // The comparison works both ways: a failure caused by SDL_VIDEODRIVER must mention
        // XWayland, and one caused by DISPLAY must not. The next check does the reverse for
        // scripts/run.
        EXPECT_EQ(err[0].find("XWayland") != std::string::npos, c.env[0].first == "SDL_VIDEODRIVER") << err[0];
        EXPECT_EQ(err[0].find("scripts/run") != std::string::npos, c.env[0].first == "DISPLAY") << err[0];
        auto lines = readLines(tmp.path() / "log.txt");
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(c.logged, 0) == 0; }))
            << c.said;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "game: Stopping game...");
    }
}

TEST(VornProcess, ADataDirectoryThatCannotServeIsSaidAndEndsTheGameBeforeItsWindow)
{
    // Holds the unusable directories for all cases. Each run gets a second directory of its own,
    // so that one log never mixes with another.
    TempDir tmp;
    std::ofstream(tmp.path() / "plain") << "a file, not a directory\n";
    fs::create_directories(tmp.path() / "empty");
    const std::string none = " holds none of the game's files";
    const struct {
        GameProcess::Environment env;
        std::vector<std::string> args;
        // One text serves twice: behind "vorn: " on standard error and behind "game: Cannot start:
        // " in the log. It names the origin of the directory, the option or the variable, so a
        // player knows which to correct. An empty name counts as given and is refused, not treated
        // as if nothing had been set.
        std::string said;
    } cases[] = {
        {{}, {"--data-dir", "/nonexistent"}, "the data directory \"/nonexistent\" (from --data-dir) does not exist"},
        {{}, {"--data-dir", (tmp.path() / "plain").string()},
         "the data directory \"" + (tmp.path() / "plain").string() + "\" (from --data-dir) is not a directory"},
        {{}, {"--data-dir="}, "the data directory \"\" (from --data-dir) is an empty name"},
        {{{"VORN_DATA_DIR", ""}}, {}, "the data directory \"\" (from VORN_DATA_DIR) is an empty name"},
        {{{"VORN_DATA_DIR", (tmp.path() / "empty").string()}}, {},
         "the data directory \"" + (tmp.path() / "empty").string() + "\" (from VORN_DATA_DIR)" + none},
    };
    for (const auto& c : cases) {
        TempDir run;
        GameProcess vorn(run.path(), c.env, c.args);
        EXPECT_EQ(vorn.waitExit(std::chrono::seconds(30)), 1) << c.said;
        const auto err = readLines(run.path() / "stderr.txt");
        ASSERT_EQ(err.size(), 1u) << c.said;
        EXPECT_EQ(err[0].rfind("vorn: " + c.said, 0), 0u) << err[0];
        const auto lines = readLines(run.path() / "log.txt");
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.rfind("game: Cannot start: " + c.said, 0) == 0; }),
                  lines.end())
            << c.said;
        // No system layer, so no window.
        EXPECT_FALSE(inOrder(lines, {"sys_sdl2: System initialization..."})) << c.said;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "game: Stopping game...");
    }
}

TEST(VornProcess, CommandLineOptionsAnswerOrRefuseWithTheirExitStatus)
{
    const std::string vornUsage = "Usage: vorn [--data-dir DIR] [--fullscreen | --windowed]";
    const std::string simUsage = "Usage: vorn-sim [--games N] [--policy random|greedy] [--seed S] [--rules FILE] [--summons]";
    // Answers such as --help end with status 0 and write to standard output; refusals end with 2
    // and write to standard error. An empty out or err means that nothing is expected on that
    // stream. VORN_VERSION has to be a string literal, since it is joined to the text before it at
    // compile time.
    const struct {
        const char* program;
        std::vector<std::string> args;
        int status;
        std::string out; // first line of standard output
        std::string err; // first line of standard error
        std::string errUsage; // a later line of standard error
    } cases[] = {
        {"vorn", {"--help"}, 0, vornUsage, "", ""},
        {"vorn", {"-h"}, 0, vornUsage, "", ""},
        {"vorn", {"--windowed", "--help"}, 0, vornUsage, "", ""},
        {"vorn", {"--version"}, 0, "vorn " VORN_VERSION, "", ""},
        {"vorn", {"--bogus"}, 2, "", "vorn: unknown option '--bogus'", vornUsage},
        {"vorn", {"level20"}, 2, "", "vorn: unknown option 'level20'", vornUsage},
        {"vorn", {"--data-dir"}, 2, "", "vorn: --data-dir needs a directory", vornUsage},
        {"vorn", {"--fullscreen", "--data-dir"}, 2, "", "vorn: --data-dir needs a directory", vornUsage},
        {"vorn-sim", {"--help"}, 0, simUsage, "", ""},
        {"vorn-sim", {"--version"}, 0, "vorn-sim " VORN_VERSION, "", ""},
        {"vorn-sim", {"--bogus"}, 2, "", "vorn-sim: unknown argument '--bogus'", simUsage},
        {"vorn-sim", {"--games"}, 2, "", "vorn-sim: --games needs a number", simUsage},
        {"vorn-sim", {"--seed"}, 2, "", "vorn-sim: --seed needs a number", simUsage},
        {"vorn-sim", {"--policy"}, 2, "", "vorn-sim: --policy needs random or greedy", simUsage},
        {"vorn-sim", {"--rules"}, 2, "", "vorn-sim: --rules needs a file name", simUsage},
        {"vorn-sim", {"--games", "many"}, 2, "", "vorn-sim: --games takes a positive whole number, not 'many'", simUsage},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        // Rebuilds the command line, such as "vorn --windowed --help", to tell the cases apart in
        // a failure message.
        std::string label = c.program;
        for (const auto& a : c.args) label += " " + a;
        GameProcess p(tmp.path(), {}, c.args, c.program);
        EXPECT_EQ(p.waitExit(std::chrono::seconds(30)), c.status) << label;
        const auto out = readLines(tmp.path() / "stdout.txt"), err = readLines(tmp.path() / "stderr.txt");
        // front() on an empty list is undefined, so no output at all is compared as an empty
        // string.
        EXPECT_EQ(out.empty() ? "" : out.front(), c.out) << label;
        EXPECT_EQ(err.empty() ? "" : err.front(), c.err) << label;
        // The usage text may stand on any line of standard error; the first one is taken by the
        // reason for the refusal.
        if (!c.errUsage.empty()) {
            EXPECT_NE(std::find(err.begin(), err.end(), c.errUsage), err.end()) << label;
        }
        // Nothing but the command line ran: no log, no window.
        EXPECT_FALSE(fs::exists(tmp.path() / "log.txt")) << label;
    }
}

TEST(VornProcess, TheDataDirectoryAndWindowModeOptionsReachTheGame)
{
    TempDir tmp;
    // The blank in the name shows that the option's value arrives as one argument.
    const fs::path data = tmp.path() / "option data";
    writeRulesOnly(data);
    // The variable names a directory that does not exist, so the game can only start if the option
    // takes precedence over it.
    GameProcess vorn(tmp.path(), {{"VORN_DATA_DIR", "/not/this/one"}}, {"--data-dir", data.string(), "--fullscreen"});
    ASSERT_TRUE(vorn_test::waitForWindow("vorn"));
    vorn.signal(SIGTERM);
    ASSERT_EQ(vorn.waitExit(std::chrono::seconds(30)), 0);
    const auto lines = readLines(tmp.path() / "log.txt");
    EXPECT_TRUE(inOrder(lines, {"game: Data directory: " + data.string(),
                                "game: Window mode from the command line: fullscreen", "game: Stopping game..."}));
}
