#pragma once
// One SDL window with its OpenGL context.
#include <SDL.h>

#include <cstdint>

#include "zeph/core/log.h"
#include "zeph/core/signal.h"
#include "zeph/utils/image.h"

namespace zeph {

class SysModule;

class Window {
public:
    explicit Window(SysModule* sys);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    bool create(const char* utf8Title, int width, int height);
    // Unregisters the window from its system module, which destroys this object.
    void destroy();
    bool isValid() const { return _window != nullptr; }

    const char* title();
    int width();
    int height();
    uint32_t windowId();
    void swapBuffers();
    // Borderless full screen on the window's display (SDL's desktop mode), or back to the
    // window; false, and logged, when SDL refuses.
    bool setFullscreen(bool on);
    bool isFullscreen() const;
    // The picture the desktop shows for the window (RGB or RGBA); false when SDL refuses it.
    bool setIcon(const Image& image);
    void processEvent(const SDL_Event& event);

    // The smallest size a player can drag the window to; a smaller window grows to it.
    void setMinimumSize(int width, int height);
    // Without the input focus or minimised: a game stands still then. Known from the
    // window's events, so a window that never had the focus counts as in front.
    bool isInBackground() const { return _focusLost || _minimized; }

    SDL_Window* sdlWindow() const { return _window; }

    Signal<> onWindowEvent;
    // Emitted when isInBackground() changes.
    Signal<> onBackgroundChanged;

private:
    Logger& _log();

    SysModule* _sys;
    SDL_Window* _window = nullptr;
    SDL_GLContext _glContext = nullptr;
    // The size to return to when leaving full screen.
    int _windowedWidth = 0;
    int _windowedHeight = 0;
    bool _focusLost = false;
    bool _minimized = false;
};

// SDL constant name of a window event number, or "UNKNOWN_WINDOW_EVENT".
const char* sdlWindowEventName(uint32_t event);

} // namespace zeph
