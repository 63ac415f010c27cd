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
    struct Size {
        int width = 0, height = 0;
        bool operator==(const Size& o) const { return width == o.width && height == o.height; }
        bool operator!=(const Size& o) const { return !(*this == o); }
    };
    // The client size in pixels as the X server has it, asked each time: SDL's figure lags a
    // resize, and without a window manager it believes in sizes the window never took.
    // Elsewhere than on X11, GL's drawable size.
    Size size();
    int width() { return size().width; }
    int height() { return size().height; }
    uint32_t windowId();
    void swapBuffers();
    // Copies a rectangle of the back buffer (x, y from the bottom-left corner, in pixels) onto
    // the window and leaves the rest of the window as it is, where the GL driver offers it
    // (GLX_MESA_copy_sub_buffer, as Mesa does). The back buffer keeps its contents. The
    // rectangle is clipped to the window's size on the X server: the driver's copy fails with
    // an X error for pixels past the drawable.
    bool canCopyBackBufferRect();
    void copyBackBufferRect(int x, int y, int width, int height);
    // Borderless full screen on the window's display (SDL's desktop mode), or back to the
    // window; false, and logged, when SDL refuses.
    bool setFullscreen(bool on);
    bool isFullscreen() const;
    // The picture the desktop shows for the window (RGB or RGBA); false when SDL refuses it.
    // An icon over MaxIconSide pixels a side is refused and logged: X11 carries an icon as one
    // property of 8 bytes a pixel, which at the largest picture size is 128 MiB in SDL's hands
    // and more than an X request may hold.
    static constexpr int MaxIconSide = 256;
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
    // The X connection and window, when SDL draws through X11.
    void* _xDisplay = nullptr;
    unsigned long _xWindow = 0;
    // glXCopySubBufferMESA, looked up on first use.
    using CopySubBuffer = void (*)(void* display, unsigned long drawable, int x, int y, int width, int height);
    bool _copyLookedUp = false;
    CopySubBuffer _copySubBuffer = nullptr;
    // The size to return to when leaving full screen.
    int _windowedWidth = 0;
    int _windowedHeight = 0;
    bool _focusLost = false;
    bool _minimized = false;
};

// SDL constant name of a window event number, or "UNKNOWN_WINDOW_EVENT".
const char* sdlWindowEventName(uint32_t event);

} // namespace zeph
