/*
 * Opens an SDL window with an OpenGL context and looks after it until it is torn down. On X11,
 * create() also keeps the X display and window id, and size() and the partial copy of the back
 * buffer use them to work from what the X server has. Events come in through processEvent(), which
 * keeps the focus and minimised flags and passes changes on as signals. The X error handler, its
 * logger and its logged-once flag are shared by the whole process: create() installs them when no
 * logger is set, and destroy() can put the previous handler back.
 */
#include "zeph/sys_sdl2/window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>

#include "zeph/core/assert.h"
#include "zeph/sys_sdl2/sys_module.h"

namespace zeph {

namespace {

// Xlib's default handler (and SDL's, which ends in it) exits the process. An X error here
// comes from a request the driver made for a frame (a copy racing a shrinking window, say):
// the next frame draws again, so the game logs the first and plays on. Xlib's handler takes
// no context, so the window that set it names its logger here.
Logger* xErrorLog = nullptr;
// Reset whenever the handler is installed, so one installation logs at most one error.
bool xErrorLogged = false;
XErrorHandler previousXErrorHandler = nullptr;

// Runs inside Xlib, where a handler must not send new X requests; XGetErrorText only looks the
// text up on the client's side.
int logXError(Display* display, XErrorEvent* error)
{
    if (xErrorLog && !xErrorLogged) {
        xErrorLogged = true;
        char text[256] = {};
        XGetErrorText(display, error->error_code, text, sizeof text);
        xErrorLog->error("X error ignored (later ones are not logged): ", text, ", request ",
                         unsigned(error->request_code), ".", unsigned(error->minor_code));
    }
    // Xlib ignores the value. Returning at all is what keeps the process alive.
    return 0;
}

} // namespace

// Makes no window yet; that is create()'s work. The pointer is used for every log line and again
// by destroy(), so the module has to outlive this object.
Window::Window(SysModule* sys) : _sys(sys)
{
    ZEPH_ASSERT(sys);
}

Window::~Window()
{
    if (isValid()) destroy();
}

Logger& Window::_log()
{
    ZEPH_ASSERT(_sys);
    return _sys->log();
}

// Either both the window and its context exist on return, or neither does: a failed context takes
// the window down again, so _window is null and create() may be tried once more.
bool Window::create(const char* utf8Title, int width, int height)
{
    ZEPH_ASSERT(!isValid());
    _window = SDL_CreateWindow(utf8Title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!_window) {
        _log().error("Failed to create SDL window.", SDL_GetError());
        return false;
    }
    _glContext = SDL_GL_CreateContext(_window);
    if (!_glContext) {
        _log().error("failed to create OpenGL context: ", SDL_GetError());
        SDL_DestroyWindow(_window);
        _window = nullptr;
        return false;
    }

    static const struct {
        SDL_GLattr attr;
        const char* label;
    } attributes[] = {
        {SDL_GL_RED_SIZE, "SDL_GL_RED_SIZE = "},
        {SDL_GL_GREEN_SIZE, "SDL_GL_GREEN_SIZE = "},
        {SDL_GL_BLUE_SIZE, "SDL_GL_BLUE_SIZE = "},
        {SDL_GL_ALPHA_SIZE, "SDL_GL_ALPHA_SIZE = "},
        {SDL_GL_BUFFER_SIZE, "SDL_GL_BUFFER_SIZE = "},
        {SDL_GL_DOUBLEBUFFER, "SDL_GL_DOUBLEBUFFER = "},
        {SDL_GL_DEPTH_SIZE, "SDL_GL_DEPTH_SIZE = "},
        {SDL_GL_STENCIL_SIZE, "SDL_GL_STENCIL_SIZE = "},
        {SDL_GL_ACCUM_RED_SIZE, "SDL_GL_ACCUM_RED_SIZE = "},
        {SDL_GL_ACCUM_GREEN_SIZE, "SDL_GL_ACCUM_GREEN_SIZE = "},
        {SDL_GL_ACCUM_BLUE_SIZE, "SDL_GL_ACCUM_BLUE_SIZE = "},
        {SDL_GL_ACCUM_ALPHA_SIZE, "SDL_GL_ACCUM_ALPHA_SIZE = "},
        {SDL_GL_STEREO, "SDL_GL_STEREO = "},
        {SDL_GL_MULTISAMPLEBUFFERS, "SDL_GL_MULTISAMPLEBUFFERS = "},
        {SDL_GL_MULTISAMPLESAMPLES, "SDL_GL_MULTISAMPLESAMPLES = "},
        {SDL_GL_ACCELERATED_VISUAL, "SDL_GL_ACCELERATED_VISUAL = "},
        {SDL_GL_CONTEXT_MAJOR_VERSION, "SDL_GL_CONTEXT_MAJOR_VERSION = "},
        {SDL_GL_CONTEXT_MINOR_VERSION, "SDL_GL_CONTEXT_MINOR_VERSION = "},
        {SDL_GL_CONTEXT_FLAGS, "SDL_GL_CONTEXT_FLAGS = "},
        {SDL_GL_CONTEXT_PROFILE_MASK, "SDL_GL_CONTEXT_PROFILE_MASK = "},
        {SDL_GL_SHARE_WITH_CURRENT_CONTEXT, "SDL_GL_SHARE_WITH_CURRENT_CONTEXT = "},
    };
    for (const auto& a : attributes) {
        // Stays 0 in the log if SDL cannot tell the attribute.
        int value = 0;
        SDL_GL_GetAttribute(a.attr, &value);
        _log().debug(a.label, value);
    }
    SDL_SysWMinfo info;
    // SDL reads the version the caller was built with from this struct, so it must be filled in
    // before the query or the query fails.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(_window, &info) && info.subsystem == SDL_SYSWM_X11) {
        _xDisplay = info.info.x11.display;
        _xWindow = info.info.x11.window;
        // Installed once while a logger is set. A second installation would save logXError itself
        // as the previous handler, and the real one could no longer be restored.
        if (!xErrorLog) {
            previousXErrorHandler = XSetErrorHandler(logXError);
            xErrorLog = &_log();
            xErrorLogged = false;
        }
    }
    return true;
}

// The order matters: the id and title are read while the window still exists, the context goes
// before its window, and the X connection is synchronised before the error handler changes. The
// members are cleared before unregisterWindow(), because nothing of this object may be touched
// after it.
void Window::destroy()
{
    ZEPH_ASSERT(isValid());
    _log().info("Destroy window: \"", SDL_GetWindowTitle(_window), "\"");
    const uint32_t id = SDL_GetWindowID(_window);
    SDL_GL_DeleteContext(_glContext);
    _glContext = nullptr;
    SDL_DestroyWindow(_window);
    _window = nullptr;
    if (_xDisplay && xErrorLog == &_log()) {
        // Errors of requests still queued for this window are ours to ignore.
        XSync(static_cast<Display*>(_xDisplay), False);
        // Only after the XSync: it waits until the server has dealt with the queued requests, so
        // their errors still reach logXError and not the previous handler, which may exit.
        XSetErrorHandler(previousXErrorHandler);
        xErrorLog = nullptr;
    }
    _xDisplay = nullptr;
    _xWindow = 0;
    // This object is owned by the registry: it is gone once this call returns.
    _sys->unregisterWindow(id);
}

const char* Window::title()
{
    ZEPH_ASSERT(isValid());
    return SDL_GetWindowTitle(_window);
}

// Asks the X server directly, at the price of a round trip, since SDL's own record can lag behind
// or hold a size the window never got. setFullscreen() and copyBackBufferRect() rely on this.
// Without X11, or if the query fails, SDL's drawable size is the answer.
Window::Size Window::size()
{
    ZEPH_ASSERT(isValid());
    Size size;
    if (_xDisplay) {
        ::Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (XGetGeometry(static_cast<Display*>(_xDisplay), _xWindow, &root, &x, &y, &width, &height, &border, &depth))
            return {int(width), int(height)};
    }
    SDL_GL_GetDrawableSize(_window, &size.width, &size.height);
    return size;
}

uint32_t Window::windowId()
{
    return SDL_GetWindowID(_window);
}

void Window::swapBuffers()
{
    SDL_GL_SwapWindow(_window);
}

// Looks the GLX function up on the first call and keeps the answer, found or not, for the later
// ones. That first call therefore belongs after create(), when the window and the X display are
// known.
bool Window::canCopyBackBufferRect()
{
    if (_copyLookedUp) return _copySubBuffer != nullptr;
    _copyLookedUp = true;
    if (!_window || !_xDisplay) return false;
    Display* display = static_cast<Display*>(_xDisplay);
    // Asked of GLX through SDL, which loaded the GL library: the system module links no GL.
    using QueryExtensions = const char* (*)(Display* display, int screen);
    auto query = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    const char* extensions = query ? query(display, DefaultScreen(display)) : nullptr;
    // The extension list decides, not the function pointer alone: GLX may hand out a non-null
    // address for a function the driver does not support.
    if (!extensions || !std::strstr(extensions, "GLX_MESA_copy_sub_buffer")) return false;
    _copySubBuffer = reinterpret_cast<CopySubBuffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
    _log().debug("Partial frames are copied to the window (GLX_MESA_copy_sub_buffer).");
    return _copySubBuffer != nullptr;
}

// Copies part of the back buffer to the window without a full swap. Coordinates count from the
// lower left corner, as in OpenGL. Callers ask canCopyBackBufferRect() first.
void Window::copyBackBufferRect(int x, int y, int width, int height)
{
    ZEPH_ASSERT(canCopyBackBufferRect());
    const Size window = size();
    // Clips the rectangle to the window. With x = -10 and width = 50 in a window 640 wide, x0 is 0
    // and x1 is 40, so 40 columns are copied; a rectangle wholly outside gives x1 <= x0 and copies
    // nothing. The window can still shrink after size() was asked, and the X error from that is
    // swallowed by logXError.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(window.width, x + width), y1 = std::min(window.height, y + height);
    if (x1 > x0 && y1 > y0) _copySubBuffer(_xDisplay, _xWindow, x0, y0, x1 - x0, y1 - y0);
}

void Window::setMinimumSize(int width, int height)
{
    ZEPH_ASSERT(isValid());
    SDL_SetWindowMinimumSize(_window, width, height);
}

// Returns true when the window is in the wanted state, also if it was there already. On a refused
// switch to full screen it goes back to the windowed state and returns false.
bool Window::setFullscreen(bool on)
{
    ZEPH_ASSERT(isValid());
    if (on == isFullscreen()) return true;
    // Saved before the switch, while SDL still reports the windowed size. Both the way back from a
    // refusal and a later setFullscreen(false) restore it.
    if (on) SDL_GetWindowSize(_window, &_windowedWidth, &_windowedHeight);
    if (SDL_SetWindowFullscreen(_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        _log().error(on ? "Cannot enter full screen: " : "Cannot leave full screen: ", SDL_GetError());
        return false;
    }
    // SDL waits for the window manager's answer and then counts the window as full screen
    // whatever it got; with no window manager the window keeps its size. Only the size the
    // X server gave counts.
    SDL_Rect display{};
    // An 800 x 600 window on a 1920 x 1080 display that still measures 800 x 600 here is treated
    // as refused. If the display bounds cannot be read there is nothing to compare with, and SDL's
    // success stands.
    if (on && SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(_window), &display) == 0 &&
        size() != Size{display.w, display.h}) {
        _log().error("Cannot enter full screen: the window was not given the screen (is there a window manager?)");
        SDL_SetWindowFullscreen(_window, 0);
        SDL_SetWindowSize(_window, _windowedWidth, _windowedHeight);
        return false;
    }
    // Without a window manager nobody gives the window its size back.
    if (!on) SDL_SetWindowSize(_window, _windowedWidth, _windowedHeight);
    return true;
}

bool Window::isFullscreen() const
{
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains this bit, so the test also holds for the mode
    // setFullscreen() uses.
    return _window && (SDL_GetWindowFlags(_window) & SDL_WINDOW_FULLSCREEN) != 0;
}

// An invalid image is turned down without a log line; an oversized one and an SDL failure are
// logged.
bool Window::setIcon(const Image& image)
{
    ZEPH_ASSERT(isValid());
    if (!image.isValid()) return false;
    if (image.width() > MaxIconSide || image.height() > MaxIconSide) {
        _log().error("Cannot set the window icon: its size ", image.width(), " x ", image.height(), " is over ",
                     MaxIconSide, " pixels a side");
        return false;
    }
    const bool rgba = image.format() == FormatRGBA;
    // The surface borrows the image's pixels and does not own them, so it must be freed before the
    // image goes; rows are packed, e.g. 32 RGBA pixels give a pitch of 128 bytes.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(image.data().data()), image.width(), image.height(), rgba ? 32 : 24,
        image.width() * bytesPerPixel(image.format()), rgba ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
    if (!surface) {
        _log().error("Cannot set the window icon: ", SDL_GetError());
        return false;
    }
    SDL_SetWindowIcon(_window, surface); // SDL copies the pixels
    SDL_FreeSurface(surface);
    return true;
}

// Works in two passes: the first switch updates the flags and the second forwards the event, so
// listeners of either signal already see the new state.
void Window::processEvent(const SDL_Event& event)
{
    _log().trace("Window event: ", sdlWindowEventName(event.window.event));
    const bool wasInBackground = isInBackground();
    switch (event.window.event) {
    // Focus and minimising are kept apart, since one can end without the other: a restored window
    // may still lack the focus.
    case SDL_WINDOWEVENT_FOCUS_GAINED: _focusLost = false; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: _focusLost = true; break;
    case SDL_WINDOWEVENT_MINIMIZED: _minimized = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: _minimized = false; break;
    default: break;
    }
    // Compared with the state before the event, so a repeated event that changes nothing emits no
    // signal.
    if (isInBackground() != wasInBackground) onBackgroundChanged.emit();
    switch (event.window.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_ENTER:
    case SDL_WINDOWEVENT_LEAVE:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        onWindowEvent.emit();
        return;
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_CLOSE:
        // Closing arrives as SDL's quit request.
        return;
    default:
        // SDL event kinds missing from the list above land here, and sdlWindowEventName() has no
        // name for them either.
        _log().warning("Unknown SDL window event: ", unsigned(event.window.event));
        return;
    }
}

const char* sdlWindowEventName(uint32_t event)
{
    switch (event) {
    case SDL_WINDOWEVENT_SHOWN: return "SDL_WINDOWEVENT_SHOWN";
    case SDL_WINDOWEVENT_HIDDEN: return "SDL_WINDOWEVENT_HIDDEN";
    case SDL_WINDOWEVENT_EXPOSED: return "SDL_WINDOWEVENT_EXPOSED";
    case SDL_WINDOWEVENT_MOVED: return "SDL_WINDOWEVENT_MOVED";
    case SDL_WINDOWEVENT_RESIZED: return "SDL_WINDOWEVENT_RESIZED";
    case SDL_WINDOWEVENT_SIZE_CHANGED: return "SDL_WINDOWEVENT_SIZE_CHANGED";
    case SDL_WINDOWEVENT_MINIMIZED: return "SDL_WINDOWEVENT_MINIMIZED";
    case SDL_WINDOWEVENT_MAXIMIZED: return "SDL_WINDOWEVENT_MAXIMIZED";
    case SDL_WINDOWEVENT_RESTORED: return "SDL_WINDOWEVENT_RESTORED";
    case SDL_WINDOWEVENT_ENTER: return "SDL_WINDOWEVENT_ENTER";
    case SDL_WINDOWEVENT_LEAVE: return "SDL_WINDOWEVENT_LEAVE";
    case SDL_WINDOWEVENT_FOCUS_GAINED: return "SDL_WINDOWEVENT_FOCUS_GAINED";
    case SDL_WINDOWEVENT_FOCUS_LOST: return "SDL_WINDOWEVENT_FOCUS_LOST";
    case SDL_WINDOWEVENT_CLOSE: return "SDL_WINDOWEVENT_CLOSE";
    default: return "UNKNOWN_WINDOW_EVENT";
    }
}

} // namespace zeph
