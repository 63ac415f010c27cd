// The system module against SDL calls this executable answers itself: a keyboard whose state
// array is followed by a pressed key, and a record of the GL contexts deleted.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <vector>

#include "support/log_capture.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/sys_sdl2/window.h"

using namespace zeph;

namespace {

// Four keys, of which 3 is down; the byte just past the end is set too and must never be read.
Uint8 keyboard[5] = {0, 0, 0, 1, 1};
std::vector<SDL_GLContext> deletedContexts;

} // namespace

extern "C" const Uint8* SDL_GetKeyboardState(int* numkeys)
{
    if (numkeys) *numkeys = 4;
    return keyboard;
}

extern "C" void SDL_GL_DeleteContext(SDL_GLContext context)
{
    deletedContexts.push_back(context);
    using Delete = void (*)(SDL_GLContext);
    reinterpret_cast<Delete>(dlsym(RTLD_NEXT, "SDL_GL_DeleteContext"))(context);
}

TEST(SdlBoundary, KeyStatesOnlyWithinTheKeyboardArray)
{
    vorn_test::LogCapture log;
    SysModule sys(log.dispatcher(), Trace);
    const struct {
        unsigned scancode;
        bool down;
    } cases[] = {{0, false}, {3, true}, {4, false}, {5, false}, {unsigned(-1), false}};
    for (const auto& c : cases) EXPECT_EQ(sys.getKeyState(c.scancode), c.down) << c.scancode;
}

TEST(SdlBoundary, DestroyDeletesTheWindowsContext)
{
    vorn_test::LogCapture log;
    SysModule sys(log.dispatcher(), Trace);
    ASSERT_TRUE(sys.initialize());
    Window* window = sys.createWindow("context", 16, 16);
    ASSERT_NE(window, nullptr);
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    ASSERT_NE(context, nullptr);
    deletedContexts.clear();
    window->destroy();
    EXPECT_EQ(deletedContexts, std::vector<SDL_GLContext>{context});
}
