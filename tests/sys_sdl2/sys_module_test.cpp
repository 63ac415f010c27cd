/*
 * Runs a SysModule against SDL and checks it largely through the lines it logs, which a LogCapture
 * records with their levels. Tests on SysFixture start from an initialized module with an emptied
 * log, push made-up events into SDL's queue or hand them over directly, and then look at
 * callbacks, counters and log texts. The start-and-stop test and the loader test build their
 * module in an inner scope, because part of what they check is logged by its destructor. The name
 * and deadline tests call free functions, and the clock test uses a module that was never
 * initialized.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <string>

#include "support/assertion_text.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/sys_sdl2/window.h"
#include "zeph/utils/image_loader.h"
#include "zeph/utils/json_loader.h"

using namespace zeph;
using vorn_test::LogCapture;

namespace {

using vorn_test::assertionText;

// A started system module logging everything into a recording backend.
struct SysFixture : ::testing::Test {
    // Declared before the module, so it is destroyed after it: the module still logs while its
    // destructor shuts it down.
    LogCapture log;
    SysModule sys{log.dispatcher(), Trace};

    void SetUp() override
    {
        ASSERT_TRUE(sys.initialize());
        // SDL may queue events of its own while starting. Dispatching them first and clearing the
        // log afterwards keeps them out of the exact counts in the tests.
        sys.dispatchPendingEvents();
        log.clear();
    }

    // SDL copies the event into its queue, so the local may go out of scope. SDL_PushEvent returns
    // 1 when the event was queued, 0 when it was filtered out and a negative number on error. A
    // failed ASSERT leaves this helper, not the test that called it.
    static void push(uint32_t type)
    {
        SDL_Event e{};
        e.type = type;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    static void pushWindowEvent(uint32_t windowId, uint8_t event)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = windowId;
        e.window.event = event;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
};

} // namespace

TEST(SysModuleLifecycle, StartAndStopLogAndNeedInitialization)
{
    // Lives outside the inner scope so that the lines written by the module's destructor can still
    // be read.
    LogCapture log;
    {
        SysModule sys(log.dispatcher(), Trace);
        // Both calls are refused before the start, and the refusals must leave the module fit to
        // be initialized right after them.
        EXPECT_NE(assertionText([&] { sys.createWindow("x", 8, 8); }).find("Assertion failed: '_initialized'"),
                  std::string::npos);
        EXPECT_NE(assertionText([&] { sys.destroyAllWindows(); }).find("'_initialized'"), std::string::npos);
        ASSERT_TRUE(sys.initialize());
        EXPECT_TRUE(sys.isInitialized());
        EXPECT_NE(assertionText([&] { sys.initialize(); }).find("'!_initialized'"), std::string::npos);
        ASSERT_NE(sys.createWindow("lifecycle", 32, 24), nullptr);
        // The destructor shuts a started module down, destroying its windows first.
    }
    // The loader manager's worker logs its own start and stop through the same logger.
    auto lines = log.lines();
    // Lines from the worker thread can land anywhere between the module's own, and the checks
    // below go by position. The search text lacks its first letter so that it matches with a
    // capital or a small one.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.find("oader thread") != std::string::npos; }),
                lines.end());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "sys_sdl2: System initialization...");
    // SDL_GetVersion reports the library in use at run time, which can differ from the version of
    // the headers.
    SDL_version v;
    SDL_GetVersion(&v);
    EXPECT_EQ(lines[1], "sys_sdl2: SDL version: " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                            std::to_string(v.patch));
    EXPECT_EQ(log.levelOf("sys_sdl2: System initialization..."), Info);
    auto shutdownAt = std::find(lines.begin(), lines.end(), "sys_sdl2: System shutdown...");
    auto destroyAt = std::find(lines.begin(), lines.end(), "sys_sdl2: Destroy window: \"lifecycle\"");
    ASSERT_NE(shutdownAt, lines.end());
    ASSERT_NE(destroyAt, lines.end());
    EXPECT_LT(shutdownAt, destroyAt);
    EXPECT_EQ(log.levelOf(*shutdownAt), Info);
    EXPECT_EQ(log.levelOf(*destroyAt), Info);
    // SDL counts how often a subsystem was started, so a zero here shows that the shutdown
    // balanced the start.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST(SysModuleLifecycle, FailedStartLogsTheCauseAndStaysDown)
{
    LogCapture log;
    SysModule sys(log.dispatcher(), Trace);
    // The hint holds for the whole process, so it is taken back right after the attempt; otherwise
    // later tests could not start their video driver either.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "no_such_driver");
    EXPECT_FALSE(sys.initialize());
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    EXPECT_FALSE(sys.isInitialized());
    auto errors = log.linesStartingWith("sys_sdl2: SDL initialization failed: ");
    ASSERT_EQ(errors.size(), 1u);
    // Longer than the bare prefix means that a cause follows it. The wording is SDL's and is not
    // pinned down.
    EXPECT_GT(errors[0].size(), std::string("sys_sdl2: SDL initialization failed: ").size());
    EXPECT_EQ(log.levelOf(errors[0]), Error);
}

TEST(SysModuleLoader, OwnsALoaderWithOneWorkerThatLogsAsTheModule)
{
    vorn_test::TempDir data;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loader reads it.
    std::ofstream(data.path() / "probe.json") << "{\"n\": 5}";
    LogCapture log;
    {
        SysModule sys(log.dispatcher(), Trace);
        ASSERT_TRUE(sys.initialize());
        LoaderManager& loader = sys.loader();
        EXPECT_EQ(loader.nThreads(), 1u);
        loader.setBasePath(data.path());
        EXPECT_EQ(loader.loadJson("probe.json")["n"].asInt(), 5);
        // Pictures decode on the worker once SDL_image has been started by the module.
        auto picture = loader.load<ImageLoader>("missing.png");
        // The load runs on the worker. Without this wait, the checks of the picture and of its
        // error line would race with it.
        picture->wait();
        EXPECT_FALSE(picture->image().isValid());
        EXPECT_EQ(log.linesStartingWith("sys_sdl2: Loading probe.json from thread ").size(), 1u);
        EXPECT_EQ(log.linesStartingWith("sys_sdl2: Unable to load image \"missing.png\": ").size(), 1u);
    }
    // Destroying the module stops and joins the worker.
    EXPECT_EQ(log.linesStartingWith("sys_sdl2: Joined loader thread ").size(), 1u);
    EXPECT_EQ(log.linesStartingWith("sys_sdl2: Stop loader thread ").size(), 1u);
}

TEST_F(SysFixture, QuitRequestReachesTheCallbackOncePerEvent)
{
    push(SDL_QUIT); // no callback yet: dropped
    sys.dispatchPendingEvents();
    // The missing callback does not stop the event from being logged.
    EXPECT_EQ(log.count("sys_sdl2: System event: SDL_QUIT"), 1);

    int quits = 0;
    sys.onQuit = [&] { ++quits; };
    push(SDL_QUIT);
    push(SDL_QUIT);
    sys.dispatchPendingEvents();
    EXPECT_EQ(quits, 2);
    EXPECT_EQ(log.levelOf("sys_sdl2: System event: SDL_QUIT"), Trace);
}

TEST_F(SysFixture, EventsOutsideTheListAreLoggedAsUnknownAndIgnoredOnesSilently)
{
    // SDL_USEREVENT is 0x8000, the 32768 in the expected lines. The other two types are known by
    // name, so they get a name line but no line about an unknown event, as the last count
    // confirms.
    push(SDL_USEREVENT);
    push(SDL_KEYDOWN);
    push(SDL_MOUSEMOTION);
    sys.dispatchPendingEvents();
    EXPECT_EQ(log.count("sys_sdl2: System event: UNKNOWN_EVENT"), 1);
    EXPECT_EQ(log.count("sys_sdl2: Unknown SDL system event: 32768"), 1);
    EXPECT_EQ(log.levelOf("sys_sdl2: Unknown SDL system event: 32768"), Debug);
    EXPECT_EQ(log.count("sys_sdl2: System event: SDL_KEYDOWN"), 1);
    EXPECT_EQ(log.count("sys_sdl2: System event: SDL_MOUSEMOTION"), 1);
    EXPECT_EQ(log.linesStartingWith("sys_sdl2: Unknown SDL system event: ").size(), 1u);
}

TEST_F(SysFixture, OnlyKeyEventsCountAsPresses)
{
    // Every event carries key fields that name F11, as a stale stack could for an event
    // whose type alone SDL fills in.
    const struct {
        uint32_t type;
        int presses;
    } cases[] = {
        {SDL_APP_TERMINATING, 0},         {SDL_APP_LOWMEMORY, 0},
        {SDL_APP_WILLENTERBACKGROUND, 0}, {SDL_APP_DIDENTERBACKGROUND, 0},
        {SDL_APP_WILLENTERFOREGROUND, 0}, {SDL_APP_DIDENTERFOREGROUND, 0},
        {SDL_KEYDOWN, 1},                 {SDL_KEYUP, 0},
    };
    int offered = 0;
    // The callback returns false, and the key-down case still expects the press to be counted.
    sys.onKeyDown = [&](const SDL_KeyboardEvent&) {
        ++offered;
        return false;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(sdlEventName(c.type));
        // SDL_Event is a union whose members share the leading type field, so key fields can be
        // filled in for an event of another type.
        SDL_Event e{};
        e.type = c.type;
        e.key.type = c.type;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = SDL_SCANCODE_F11;
        // The counter keeps its value from case to case, so the difference is compared. The
        // SDL_KEYUP case has its state set to pressed and must still add 0: the type decides, not
        // the state.
        const uint32_t before = sys.keyPressCount(SDL_SCANCODE_F11);
        offered = 0;
        sys.dispatchSystemEvent(e);
        EXPECT_EQ(int(sys.keyPressCount(SDL_SCANCODE_F11) - before), c.presses);
        EXPECT_EQ(offered, c.presses);
    }
}

TEST_F(SysFixture, WaitAndDispatchDeliversTheWaitedEventAndThePendingOnes)
{
    int quits = 0;
    sys.onQuit = [&] { ++quits; };
    push(SDL_QUIT);
    push(SDL_QUIT);
    // Both events are queued beforehand, so the wait returns at once. Dispatching nothing but the
    // awaited event would leave quits at 1.
    sys.waitAndDispatchEvents();
    EXPECT_EQ(quits, 2);
}

TEST_F(SysFixture, WindowEventForAnUnknownIdIsDropped)
{
    pushWindowEvent(4242, SDL_WINDOWEVENT_EXPOSED);
    sys.dispatchPendingEvents();
    EXPECT_EQ(log.count("sys_sdl2: Unknown window ID: 4242"), 1);
    EXPECT_EQ(log.levelOf("sys_sdl2: Unknown window ID: 4242"), Warning);
}

TEST_F(SysFixture, KeyStateOutsideSdlsTableIsUp)
{
    int length = 0;
    SDL_GetKeyboardState(&length);
    ASSERT_GT(length, 0);
    // Valid indices run from 0 to length - 1, so length is the first one outside the table.
    EXPECT_FALSE(sys.getKeyState(unsigned(length)));
    EXPECT_FALSE(sys.getKeyState(unsigned(length) + 1000));
    // The largest unsigned value would turn into -1 in a signed comparison and slip below the
    // length.
    EXPECT_FALSE(sys.getKeyState(unsigned(-1)));
}

TEST_F(SysFixture, WindowsAreRegisteredByTheirSdlId)
{
    Window* a = sys.createWindow("a", 40, 30);
    Window* b = sys.createWindow("b", 50, 20);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(sys.windowFromId(a->windowId()), a);
    EXPECT_EQ(sys.windowFromId(b->windowId()), b);
    EXPECT_EQ(sys.windowFromId(0), nullptr);
    // The ids are copied now because the windows are gone after destroyAllWindows().
    const uint32_t idA = a->windowId(), idB = b->windowId();
    sys.destroyAllWindows();
    EXPECT_EQ(sys.windowFromId(idA), nullptr);
    EXPECT_EQ(sys.windowFromId(idB), nullptr);
    EXPECT_EQ(log.count("sys_sdl2: Destroy window: \"a\""), 1);
    EXPECT_EQ(log.count("sys_sdl2: Destroy window: \"b\""), 1);
    // Unregistering must remove exactly one entry. This id went with its window, so nothing is
    // removed and the assertion fires.
    EXPECT_NE(assertionText([&] { sys.unregisterWindow(idA); }).find("'removed == 1'"), std::string::npos);
}

TEST_F(SysFixture, VSyncSwitchActsOnTheCurrentContext)
{
    sys.setVSyncEnabled(false); // no window, so no context: refused
    EXPECT_EQ(log.count("sys_sdl2: Failed to set VSync."), 1);
    EXPECT_EQ(log.levelOf("sys_sdl2: Failed to set VSync."), Error);

    ASSERT_NE(sys.createWindow("vsync", 16, 16), nullptr);
    // Drops the refusal logged above, which the check with contains() at the end would otherwise
    // find.
    log.clear();
    sys.setVSyncEnabled(false);
    EXPECT_FALSE(sys.isVSyncEnabled());
    // The virtual display may not offer swap control; then the refusal is logged.
    EXPECT_EQ(log.contains("sys_sdl2: Failed to set VSync."), SDL_GL_SetSwapInterval(0) < 0);
}

TEST(SysModuleNames, EventTypesAreNamedByTheirSdlConstant)
{
    const struct {
        uint32_t type;
        const char* name;
    } cases[] = {
        {SDL_QUIT, "SDL_QUIT"},
        {SDL_APP_TERMINATING, "SDL_APP_TERMINATING"},
        {SDL_APP_DIDENTERFOREGROUND, "SDL_APP_DIDENTERFOREGROUND"},
        {SDL_WINDOWEVENT, "SDL_WINDOWEVENT"},
        {SDL_SYSWMEVENT, "SDL_SYSWMEVENT"},
        {SDL_KEYDOWN, "SDL_KEYDOWN"},
        {SDL_TEXTINPUT, "SDL_TEXTINPUT"},
        {SDL_MOUSEWHEEL, "SDL_MOUSEWHEEL"},
        {SDL_JOYAXISMOTION, "SDL_JOYAXISMOTION"},
        {SDL_JOYDEVICEREMOVED, "SDL_JOYDEVICEREMOVED"},
        {SDL_CONTROLLERAXISMOTION, "SDL_CONTROLLERAXISMOTION"},
        {SDL_CONTROLLERDEVICEREMAPPED, "SDL_CONTROLLERDEVICEREMAPPED"},
        {SDL_FINGERMOTION, "SDL_FINGERMOTION"},
        {SDL_MULTIGESTURE, "SDL_MULTIGESTURE"},
        {SDL_CLIPBOARDUPDATE, "SDL_CLIPBOARDUPDATE"},
        {SDL_DROPFILE, "SDL_DROPFILE"},
        {SDL_DROPTEXT, "UNKNOWN_EVENT"},
        {SDL_KEYMAPCHANGED, "UNKNOWN_EVENT"},
        {SDL_USEREVENT, "UNKNOWN_EVENT"},
        {0, "UNKNOWN_EVENT"},
    };
    // The number is printed on failure because several rows share the name UNKNOWN_EVENT.
    for (const auto& c : cases) EXPECT_STREQ(sdlEventName(c.type), c.name) << c.type;
}

TEST(SysModuleClock, WaitDeadlinesSaturateAtTheClocksEnd)
{
    using Clock = std::chrono::steady_clock;
    using ns = std::chrono::nanoseconds;
    const Clock::time_point last = Clock::time_point::max();
    const Clock::time_point second(std::chrono::seconds(1));
    const int64_t forever = std::numeric_limits<int64_t>::max();
    // A wait of zero or less gives back the start, even for the smallest int64_t, which cannot be
    // negated. From 1 s, a wait of max - 1000000000 lands exactly on the last time point and one
    // nanosecond less lands just before it; a longer wait stays at the last one. From -1 s even
    // the longest wait fits, ending 1 s short of the end.
    const struct {
        Clock::time_point from;
        int64_t wait;
        Clock::time_point expected;
    } cases[] = {
        {second, 2000000, second + ns(2000000)},
        {second, 0, second},
        {second, -1, second},
        {second, -forever - 1, second},
        {second, forever, last},
        {second, forever - 1000000000, last},
        {second, forever - 1000000001, last - ns(1)},
        {last - ns(10), 5, last - ns(5)},
        {last - ns(10), 10, last},
        {last - ns(10), 11, last},
        {Clock::time_point(), forever, last},
        {Clock::time_point(-second.time_since_epoch()), forever, last - ns(1000000000)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(steadyDeadline(c.from, c.wait).time_since_epoch().count(), c.expected.time_since_epoch().count())
            << c.from.time_since_epoch().count() << " + " << c.wait;
}

TEST(SysModuleClock, NeverGoesBackAndSleepsAtLeastTheAskedTime)
{
    // Neither a logger nor initialize() is needed for the clock functions.
    SysModule sys(nullptr, 0);
    uint64_t previous = sys.getTimeNs();
    for (int i = 0; i < 1000; ++i) {
        uint64_t now = sys.getTimeNs();
        // Two readings may be equal when the clock did not advance between them.
        EXPECT_GE(now, previous);
        previous = now;
    }
    const uint64_t before = sys.getTimeNs();
    sys.waitNs(2000000);
    // A lower bound alone, since the scheduler may wake the thread later than the 2 ms asked for.
    EXPECT_GE(sys.getTimeNs() - before, 2000000u);
}
