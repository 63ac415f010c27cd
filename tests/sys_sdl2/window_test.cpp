/*
 * Checks Window on an X server, comparing its own getters with what SDL, the log and the server
 * report. WindowFixture opens a window on the current display and counts its signal; tests feed
 * events straight to processEvent() or through SDL's queue and the module. WindowOnOwnDisplay
 * brings up a separate server, with or without a window manager, for tests that depend on the
 * screen size, on full screen or on the pixels shown. The server answers in its own time, so sizes
 * and visibility are polled while events are dispatched. The standalone tests cover windows that
 * cannot be created.
 */
#include <gtest/gtest.h>

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/assertion_text.h"
#include "support/log_capture.h"
#include "support/x_display.h"
#include "support/x_server.h"
#include "support/window_manager.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/sys_sdl2/window.h"

using namespace zeph;
using vorn_test::LogCapture;

namespace {

struct WindowFixture : ::testing::Test {
    LogCapture log;
    SysModule sys{log.dispatcher(), Trace};
    zeph::Window* window = nullptr;
    // Counts from the connection in SetUp() onward. Events from the X server count too once they
    // are dispatched, so a test that needs exact numbers sets this to 0 first or does not
    // dispatch.
    int emitted = 0;
    Connection connection;

    void SetUp() override
    {
        ASSERT_TRUE(sys.initialize());
        window = sys.createWindow("test window", 96, 64);
        ASSERT_NE(window, nullptr);
        // Connected after the window exists, so signals sent during its creation are not counted.
        connection = window->onWindowEvent.connect([this] { ++emitted; });
    }

    // The X server answers a resize with an event of its own, some time later.
    bool settlesAt(int w, int h)
    {
        for (int i = 0; i < 200 && (window->width() != w || window->height() != h); ++i) {
            sys.dispatchPendingEvents();
            SDL_Delay(10);
        }
        return window->width() == w && window->height() == h;
    }

    // The other fields stay zero, so a moved or resized event built here carries 0, 0 as its data.
    static SDL_Event windowEvent(uint32_t id, uint8_t event)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = event;
        return e;
    }
};

// A 96 x 64 window on an X server of its own, 1920 x 1080, under a window manager or alone.
struct WindowOnOwnDisplay {
    // Declared first and so destroyed last: the window manager and the module are gone before
    // their server stops.
    vorn_test::XServer server{"1920x1080x24"};
    std::unique_ptr<vorn_test::WindowManager> manager;
    // Copied into a string because the later setenv() may invalidate the pointer from getenv().
    // Member initializers run before the constructor's body, so this is still the old value.
    std::string oldDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    LogCapture log;
    SysModule sys{log.dispatcher(), Trace};
    zeph::Window* window = nullptr;

    // Sets up the environment but opens nothing through SDL: the X11 driver reads DISPLAY when
    // start() initializes the module.
    explicit WindowOnOwnDisplay(bool withManager)
    {
        if (withManager) manager = std::make_unique<vorn_test::WindowManager>(server.name());
        setenv("DISPLAY", server.name().c_str(), 1);
    }
    ~WindowOnOwnDisplay()
    {
        // Shuts down while the server still runs and before DISPLAY changes back. The check is
        // needed because start() may have failed before the module was initialized.
        if (sys.isInitialized()) sys.shutdown();
        setenv("DISPLAY", oldDisplay.c_str(), 1);
    }
    bool start()
    {
        // The order matters: SDL is not started unless the server has a name and the window
        // manager, if one was asked for, is ready. Failure is returned so that the test can assert
        // on it, which a constructor could not do.
        if (server.name().empty() || (manager && !manager->ready()) || !sys.initialize()) return false;
        window = sys.createWindow("test window", 96, 64);
        return window != nullptr;
    }
    bool settlesAt(int w, int h)
    {
        // Polls up to 200 times with 10 ms pauses, about two seconds. The size is tested before
        // the first pause, so a window that already has it passes at once; success does not prove
        // that no later change is coming.
        for (int i = 0; i < 200 && (window->width() != w || window->height() != h); ++i) {
            sys.dispatchPendingEvents();
            SDL_Delay(10);
        }
        return window->width() == w && window->height() == h;
    }
};

} // namespace

TEST_F(WindowFixture, CreationLogsTheTitleSizeAndGlAttributes)
{
    EXPECT_TRUE(window->isValid());
    EXPECT_STREQ(window->title(), "test window");
    EXPECT_EQ(window->width(), 96);
    EXPECT_EQ(window->height(), 64);
    EXPECT_EQ(log.levelOf("sys_sdl2: Create window: \"test window\", 96x64"), Info);
    // Creating the window also leaves its OpenGL context current on this thread.
    EXPECT_NE(SDL_GL_GetCurrentContext(), nullptr);

    // The order counts: line i of the log is compared with label i.
    const char* labels[] = {
        "SDL_GL_RED_SIZE = ", "SDL_GL_GREEN_SIZE = ", "SDL_GL_BLUE_SIZE = ", "SDL_GL_ALPHA_SIZE = ",
        "SDL_GL_BUFFER_SIZE = ", "SDL_GL_DOUBLEBUFFER = ", "SDL_GL_DEPTH_SIZE = ", "SDL_GL_STENCIL_SIZE = ",
        "SDL_GL_ACCUM_RED_SIZE = ", "SDL_GL_ACCUM_GREEN_SIZE = ", "SDL_GL_ACCUM_BLUE_SIZE = ",
        "SDL_GL_ACCUM_ALPHA_SIZE = ", "SDL_GL_STEREO = ", "SDL_GL_MULTISAMPLEBUFFERS = ",
        "SDL_GL_MULTISAMPLESAMPLES = ", "SDL_GL_ACCELERATED_VISUAL = ", "SDL_GL_CONTEXT_MAJOR_VERSION = ",
        "SDL_GL_CONTEXT_MINOR_VERSION = ", "SDL_GL_CONTEXT_FLAGS = ", "SDL_GL_CONTEXT_PROFILE_MASK = ",
        "SDL_GL_SHARE_WITH_CURRENT_CONTEXT = ",
    };
    auto lines = log.linesStartingWith("sys_sdl2: SDL_GL_");
    // Fatal on a mismatch, as the loop and lines[5] below index the vector without a check.
    ASSERT_EQ(lines.size(), 21u);
    for (size_t i = 0; i < 21; ++i) {
        // rfind() with position 0 tries the start of the string alone, so this is a test for a
        // prefix.
        EXPECT_EQ(lines[i].rfind(std::string("sys_sdl2: ") + labels[i], 0), 0u) << lines[i];
        EXPECT_EQ(log.levelOf(lines[i]), Debug);
    }
    // Starts at -1 so that a failed query cannot pass for a real 0 or 1.
    int doubleBuffer = -1;
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
    EXPECT_EQ(lines[5], "sys_sdl2: SDL_GL_DOUBLEBUFFER = " + std::to_string(doubleBuffer));
}

TEST_F(WindowFixture, OnlyTheStateChangeEventsEmitTheSignal)
{
    // Losing the focus and closing have names but emit nothing. The last two rows have no name
    // either: they emit nothing and also log their number as unknown.
    const struct {
        uint8_t event;
        int emits;
        const char* name;
    } cases[] = {
        {SDL_WINDOWEVENT_SHOWN, 1, "SDL_WINDOWEVENT_SHOWN"},
        {SDL_WINDOWEVENT_HIDDEN, 1, "SDL_WINDOWEVENT_HIDDEN"},
        {SDL_WINDOWEVENT_EXPOSED, 1, "SDL_WINDOWEVENT_EXPOSED"},
        {SDL_WINDOWEVENT_MOVED, 1, "SDL_WINDOWEVENT_MOVED"},
        {SDL_WINDOWEVENT_RESIZED, 1, "SDL_WINDOWEVENT_RESIZED"},
        {SDL_WINDOWEVENT_SIZE_CHANGED, 1, "SDL_WINDOWEVENT_SIZE_CHANGED"},
        {SDL_WINDOWEVENT_MINIMIZED, 1, "SDL_WINDOWEVENT_MINIMIZED"},
        {SDL_WINDOWEVENT_MAXIMIZED, 1, "SDL_WINDOWEVENT_MAXIMIZED"},
        {SDL_WINDOWEVENT_RESTORED, 1, "SDL_WINDOWEVENT_RESTORED"},
        {SDL_WINDOWEVENT_ENTER, 1, "SDL_WINDOWEVENT_ENTER"},
        {SDL_WINDOWEVENT_LEAVE, 1, "SDL_WINDOWEVENT_LEAVE"},
        {SDL_WINDOWEVENT_FOCUS_GAINED, 1, "SDL_WINDOWEVENT_FOCUS_GAINED"},
        {SDL_WINDOWEVENT_FOCUS_LOST, 0, "SDL_WINDOWEVENT_FOCUS_LOST"},
        {SDL_WINDOWEVENT_CLOSE, 0, "SDL_WINDOWEVENT_CLOSE"},
        {SDL_WINDOWEVENT_TAKE_FOCUS, 0, "UNKNOWN_WINDOW_EVENT"},
        {0, 0, "UNKNOWN_WINDOW_EVENT"},
    };
    for (const auto& c : cases) {
        emitted = 0;
        log.clear();
        // Called directly, not through the queue, so events from the X server cannot mix in and
        // the exact count holds.
        window->processEvent(windowEvent(window->windowId(), c.event));
        EXPECT_EQ(emitted, c.emits) << c.name;
        EXPECT_STREQ(sdlWindowEventName(c.event), c.name);
        EXPECT_EQ(log.levelOf(std::string("sys_sdl2: Window event: ") + c.name), Trace) << c.name;
        const bool unknown = std::string(c.name) == "UNKNOWN_WINDOW_EVENT";
        EXPECT_EQ(log.count("sys_sdl2: Unknown SDL window event: " + std::to_string(c.event)), unknown ? 1 : 0);
    }
}

TEST_F(WindowFixture, TheSystemModuleRoutesWindowEventsByWindowId)
{
    // Creating the window makes the server send events; they are handled now so that their log
    // lines are cleared with the rest.
    sys.dispatchPendingEvents(); // whatever the X server sent so far
    log.clear();
    // SDL defines no window event 200, so the line expected below can come from this event alone.
    // It proves that the module found the window by its id and passed the event on.
    SDL_Event e = windowEvent(window->windowId(), 200);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    sys.dispatchPendingEvents();
    EXPECT_EQ(log.count("sys_sdl2: Unknown SDL window event: 200"), 1);
    EXPECT_EQ(log.levelOf("sys_sdl2: Unknown SDL window event: 200"), Warning);
}

TEST_F(WindowFixture, DestroyForgetsTheWindowAndCutsItsConnections)
{
    ConnectionTracker tracker;
    connection.track(tracker);
    // Read before destroy(), as the test needs the id to send a late event.
    const uint32_t id = window->windowId();
    window->destroy();
    EXPECT_EQ(log.count("sys_sdl2: Destroy window: \"test window\""), 1);
    EXPECT_EQ(sys.windowFromId(id), nullptr);
    EXPECT_TRUE(tracker.empty());
    // The connection object outlives the signal and can still be read, but no longer points to
    // one.
    EXPECT_EQ(connection->signal, nullptr);

    SDL_Event e = windowEvent(id, SDL_WINDOWEVENT_EXPOSED);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    sys.dispatchPendingEvents();
    // The X server may have sent events of its own for the window meanwhile.
    EXPECT_GE(log.count("sys_sdl2: Unknown window ID: " + std::to_string(id)), 1);
    // Nothing was dispatched before the window was destroyed, and the late event finds no window
    // to emit from.
    EXPECT_EQ(emitted, 0);
}

TEST_F(WindowFixture, CreatingAValidWindowAgainFails)
{
    const std::string text = vorn_test::assertionText([&] { window->create("again", 10, 10); });
    EXPECT_NE(text.find("Assertion failed: '!isValid()'"), std::string::npos) << text;
    // The assertion has to fire before anything is changed, so the old title is still in place.
    EXPECT_STREQ(window->title(), "test window");
}

TEST(WindowFullscreen, CoversTheDisplayUnderAWindowManagerAndIsRefusedWithoutOne)
{
    for (const bool withManager : {true, false}) {
        SCOPED_TRACE(withManager ? "under openbox" : "no window manager");
        // Built anew in each round, so the second round gets a fresh server and no state from the
        // first.
        WindowOnOwnDisplay t(withManager);
        ASSERT_TRUE(t.start());
        zeph::Window& window = *t.window;
        EXPECT_FALSE(window.isFullscreen());
        const struct {
            bool on;
            // Each state is asked for twice: a repeated request must give the same answer and
            // leave the size alone.
            int width, height;
        } steps[] = {{true, 1920, 1080}, {true, 1920, 1080}, {false, 96, 64}, {false, 96, 64}};
        for (const auto& step : steps) {
            // Without a window manager only the way back is granted: the window keeps its size.
            const bool granted = withManager || !step.on;
            EXPECT_EQ(window.setFullscreen(step.on), granted) << step.on;
            EXPECT_EQ(window.isFullscreen(), step.on && granted);
            // SDL_WINDOW_FULLSCREEN_DESKTOP consists of two bits, one of them shared with
            // SDL_WINDOW_FULLSCREEN. Comparing the masked flags with the whole value tells desktop
            // full screen from a mode change, which would leave one bit set.
            const uint32_t mode = SDL_GetWindowFlags(window.sdlWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            EXPECT_EQ(mode, step.on && granted ? uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u);
            EXPECT_TRUE(granted ? t.settlesAt(step.width, step.height) : t.settlesAt(96, 64)) << step.on;
        }
        // Two of the four steps ask for full screen, hence two refusals without a window manager.
        EXPECT_EQ(t.log.linesStartingWith("sys_sdl2: Cannot enter full screen: ").size(), withManager ? 0u : 2u);
    }
}

TEST_F(WindowFixture, TheIconReachesTheXServerPixelForPixel)
{
    // 2 x 2 RGBA: red, green, blue, half-clear white.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    // An empty image is turned down with false.
    EXPECT_FALSE(window->setIcon(Image()));
    ASSERT_TRUE(window->setIcon(Image(2, 2, FormatRGBA, rgba.data())));

    // Width, height, then one ARGB number per pixel, rows first.
    const std::vector<unsigned long> got = vorn_test::windowIcon(window->sdlWindow());
    // The alpha byte moves from last to first: 255, 255, 255, 128 becomes 0x80ffffff, and red 255,
    // 0, 0, 255 becomes 0xffff0000.
    EXPECT_EQ(got, (std::vector<unsigned long>{2, 2, 0xffff0000, 0xff00ff00, 0xff0000ff, 0x80ffffff}));

    // Up to MaxIconSide a side; a larger icon is refused by name and the last one stays.
    const struct {
        int w, h;
        // The first two rows exceed the limit on one side each, so both sides must be checked; 256
        // x 256 is the largest icon taken.
        bool taken;
    } sizes[] = {{257, 1, false}, {1, 257, false}, {256, 256, true}};
    for (const auto& c : sizes) {
        // Puts the small icon back before each case. After a refusal, the 2 x 2 read from the
        // server shows that it was kept.
        ASSERT_TRUE(window->setIcon(Image(2, 2, FormatRGBA, rgba.data())));
        log.clear();
        const std::vector<uint8_t> grey(size_t(c.w) * size_t(c.h) * 4, 0x80);
        EXPECT_EQ(window->setIcon(Image(c.w, c.h, FormatRGBA, grey.data())), c.taken) << c.w << " x " << c.h;
        const std::vector<unsigned long> now = vorn_test::windowIcon(window->sdlWindow());
        ASSERT_GE(now.size(), 2u);
        EXPECT_EQ(now[0], c.taken ? unsigned(c.w) : 2u);
        EXPECT_EQ(now[1], c.taken ? unsigned(c.h) : 2u);
        const std::string refusal = "sys_sdl2: Cannot set the window icon: its size " + std::to_string(c.w) + " x " +
                                    std::to_string(c.h) + " is over 256 pixels a side";
        EXPECT_EQ(log.linesStartingWith(refusal).size(), c.taken ? 0u : 1u) << c.w << " x " << c.h;
    }
}

TEST(WindowStandalone, FailureWithoutOpenGlLeavesItInvalid)
{
    // The dummy video driver has no OpenGL: the window cannot be created.
    LogCapture log;
    SysModule sys(log.dispatcher(), Trace);
    // SDL picks its driver during initialize(), so the hint is set before it and can be withdrawn
    // right after, keeping later tests on the usual driver.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_TRUE(sys.initialize());
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    EXPECT_EQ(sys.createWindow("nogl", 10, 10), nullptr);
    auto errors = log.linesStartingWith("sys_sdl2: Failed to create SDL window.");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_GT(errors[0].size(), std::string("sys_sdl2: Failed to create SDL window.").size());
}

TEST(WindowStandalone, AFailedContextClosesTheWindowItWasFor)
{
    LogCapture log;
    SysModule sys(log.dispatcher(), Trace);
    // The start has to come before the attribute below, because SDL accepts OpenGL attributes only
    // while its video subsystem is running.
    ASSERT_TRUE(sys.initialize());
    // The window opens, but no driver makes an OpenGL 9 context for it.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 9);
    zeph::Window* window = sys.createWindow("nocontext", 10, 10);
    // The attributes are shared by later windows, so the impossible version must not stay set.
    SDL_GL_ResetAttributes();
    EXPECT_EQ(window, nullptr);
    auto errors = log.linesStartingWith("sys_sdl2: failed to create OpenGL context: ");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(log.levelOf(errors[0]), Error);
    // Nothing of it is left open, and it was never a window to destroy.
    for (uint32_t id = 1; id < 1024; ++id) EXPECT_EQ(SDL_GetWindowFromID(id), nullptr) << id;
    EXPECT_EQ(log.count("sys_sdl2: Destroy window: \"nocontext\""), 0);
}

TEST_F(WindowFixture, FocusAndMinimisingDecideWhetherTheWindowIsInTheBackground)
{
    int changes = 0;
    Connection c = window->onBackgroundChanged.connect([&] { ++changes; });
    EXPECT_FALSE(window->isInBackground()) << "a window that never had the focus counts as in front";
    // The window is in the background when it lacks the focus or is minimized, and the signal
    // fires only when that result changes. At step 5 it regains the focus while minimized and
    // stays in the background until it is restored. At step 9 maximizing ends the minimized state
    // but the focus is still missing, so the focus gained at step 10 brings it to the front. Steps
    // build on one another and cannot be reordered.
    const struct {
        uint8_t event;
        bool background;
        int changes;
    } steps[] = {
        {SDL_WINDOWEVENT_FOCUS_LOST, true, 1},   {SDL_WINDOWEVENT_FOCUS_LOST, true, 1},
        {SDL_WINDOWEVENT_MOVED, true, 1},        {SDL_WINDOWEVENT_FOCUS_GAINED, false, 2},
        {SDL_WINDOWEVENT_MINIMIZED, true, 3},    {SDL_WINDOWEVENT_FOCUS_GAINED, true, 3},
        {SDL_WINDOWEVENT_RESTORED, false, 4},    {SDL_WINDOWEVENT_MINIMIZED, true, 5},
        {SDL_WINDOWEVENT_FOCUS_LOST, true, 5},   {SDL_WINDOWEVENT_MAXIMIZED, true, 5},
        {SDL_WINDOWEVENT_FOCUS_GAINED, false, 6},
    };
    int step = 0;
    for (const auto& s : steps) {
        window->processEvent(windowEvent(window->windowId(), s.event));
        EXPECT_EQ(window->isInBackground(), s.background) << "step " << step << ": " << sdlWindowEventName(s.event);
        EXPECT_EQ(changes, s.changes) << "step " << step;
        ++step;
    }
}

TEST(WindowMinimum, TheWindowResizesDownToItsMinimumAndTogglesFullScreen)
{
    // Needs the window manager, since full screen is refused without one.
    WindowOnOwnDisplay t(true);
    ASSERT_TRUE(t.start());
    zeph::Window* window = t.window;
    EXPECT_NE(SDL_GetWindowFlags(window->sdlWindow()) & SDL_WINDOW_RESIZABLE, 0u);
    window->setMinimumSize(200, 100);
    EXPECT_TRUE(t.settlesAt(200, 100)) << "a window below its minimum grows to it";
    // Both sides are below the minimum of 200 x 100, so the request must end at the minimum.
    SDL_SetWindowSize(window->sdlWindow(), 150, 90);
    EXPECT_TRUE(t.settlesAt(200, 100));

    EXPECT_FALSE(window->isFullscreen());
    ASSERT_TRUE(window->setFullscreen(true));
    EXPECT_TRUE(window->isFullscreen());
    EXPECT_EQ(SDL_GetWindowFlags(window->sdlWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP, unsigned(SDL_WINDOW_FULLSCREEN_DESKTOP))
        << "borderless on the desktop's mode, not a mode change";
    EXPECT_TRUE(t.settlesAt(1920, 1080));

    ASSERT_TRUE(window->setFullscreen(false));
    // Leaving full screen brings back the size from before it, here the minimum and not the 96 x
    // 64 of the creation.
    EXPECT_TRUE(t.settlesAt(200, 100));
    EXPECT_FALSE(window->isFullscreen());
}

TEST_F(WindowFixture, XErrorsAreLoggedOnceAndTheProgramGoesOn)
{
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo() reads the version to learn which layout the caller was built with, and
    // fails if it is not filled in.
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window->sdlWindow(), &info));
    // The x11 member used next is part of a union and is valid for this subsystem only.
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    ::Display* display = info.info.x11.display;
    // A request for a window nobody made fails with BadWindow; Xlib's own handler would exit.
    for (int i = 0; i < 3; ++i) {
        XMapWindow(display, 0x3fffffff);
        // Xlib buffers requests. XSync() sends them and waits for the server, so the error handler
        // has run before the log is read; False keeps the queued events.
        XSync(display, False);
    }
    const auto errors = log.linesStartingWith("sys_sdl2: X error ignored (later ones are not logged): ");
    // Three failed requests must give a single line.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(log.levelOf(errors[0]), Error);
    EXPECT_NE(errors[0].find("BadWindow"), std::string::npos) << errors[0];
}

TEST(WindowCopy, ACopyReachingPastTheWindowIsClippedToIt)
{
    // Its own display, so no other test's window covers the pixels read back.
    WindowOnOwnDisplay t(false);
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(t.window->canCopyBackBufferRect());
    // A copy into a window that is not mapped yet is dropped: wait until X shows it.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(t.window->sdlWindow(), &info));
    // Zeroed, so that map_state reads as unmapped if no query succeeds and the assertion after the
    // loop fails cleanly.
    XWindowAttributes attributes{};
    for (int i = 0; i < 200; ++i) {
        t.sys.dispatchPendingEvents();
        if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) &&
            attributes.map_state == IsViewable)
            break;
        SDL_Delay(10);
    }
    // The loop also ends when its 200 tries run out, so the state is checked once more.
    ASSERT_EQ(attributes.map_state, IsViewable);
    // Through SDL, as this module links no GL: a red back buffer.
    using ClearColor = void (*)(float, float, float, float);
    using Clear = void (*)(unsigned);
    // SDL looks the functions up for the current context, which the window's creation has made
    // current.
    auto clearColor = reinterpret_cast<ClearColor>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear"));
    ASSERT_TRUE(clearColor && clear);
    clearColor(1, 0, 0, 1);
    clear(0x4000); // GL_COLOR_BUFFER_BIT
    // SDL's figure may be larger than the X window (a shrink under way): the X server's counts.
    const struct {
        // On the 96 x 64 window these clip to the whole window, to 40 x 40 at the top left corner,
        // to 6 x 4 at the bottom right corner, and to the whole window without any clipping.
        int x, y, width, height;
    } rects[] = {{0, 0, 500, 500}, {-20, -20, 60, 60}, {90, 60, 40, 40}, {0, 0, 96, 64}};
    for (const auto& r : rects) t.window->copyBackBufferRect(r.x, r.y, r.width, r.height);
    int w = 0, h = 0;
    const std::vector<vorn_test::Pixel> shown = vorn_test::captureWindow(t.window->sdlWindow(), &w, &h);
    ASSERT_EQ(shown.size(), size_t(96 * 64));
    // The first and last pixels are opposite corners, so the copy must reach both ends of the
    // window.
    EXPECT_EQ(shown[0], (vorn_test::Pixel{255, 0, 0}));
    EXPECT_EQ(shown.back(), (vorn_test::Pixel{255, 0, 0}));
    // A copy that went outside the window and was rejected by the server would show up as a logged
    // X error.
    EXPECT_TRUE(t.log.linesStartingWith("sys_sdl2: X error ignored").empty());
}
