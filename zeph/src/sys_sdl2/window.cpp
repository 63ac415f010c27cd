#include "zeph/sys_sdl2/window.h"

#include <SDL_syswm.h>

#include <cstring>

#include "zeph/core/assert.h"
#include "zeph/sys_sdl2/sys_module.h"

namespace zeph {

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
        int value = 0;
        SDL_GL_GetAttribute(a.attr, &value);
        _log().debug(a.label, value);
    }
    return true;
}

void Window::destroy()
{
    ZEPH_ASSERT(isValid());
    _log().info("Destroy window: \"", SDL_GetWindowTitle(_window), "\"");
    const uint32_t id = SDL_GetWindowID(_window);
    SDL_GL_DeleteContext(_glContext);
    _glContext = nullptr;
    SDL_DestroyWindow(_window);
    _window = nullptr;
    // This object is owned by the registry: it is gone once this call returns.
    _sys->unregisterWindow(id);
}

const char* Window::title()
{
    ZEPH_ASSERT(isValid());
    return SDL_GetWindowTitle(_window);
}

int Window::width()
{
    ZEPH_ASSERT(isValid());
    int w = 0;
    SDL_GetWindowSize(_window, &w, nullptr);
    return w;
}

int Window::height()
{
    ZEPH_ASSERT(isValid());
    int h = 0;
    SDL_GetWindowSize(_window, nullptr, &h);
    return h;
}

uint32_t Window::windowId()
{
    return SDL_GetWindowID(_window);
}

void Window::swapBuffers()
{
    SDL_GL_SwapWindow(_window);
}

bool Window::canCopyToScreen()
{
    if (_copyLookedUp) return _copySubBuffer != nullptr;
    _copyLookedUp = true;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!_window || !SDL_GetWindowWMInfo(_window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    // Asked of GLX through SDL, which loaded the GL library: the system module links no GL.
    using QueryExtensions = const char* (*)(void* display, int screen);
    auto query = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    const char* extensions = query ? query(info.info.x11.display, DefaultScreen(info.info.x11.display)) : nullptr;
    if (!extensions || !std::strstr(extensions, "GLX_MESA_copy_sub_buffer")) return false;
    _copySubBuffer = reinterpret_cast<CopySubBuffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
    _xDisplay = info.info.x11.display;
    _xWindow = info.info.x11.window;
    _log().debug("Partial frames are copied to the window (GLX_MESA_copy_sub_buffer).");
    return _copySubBuffer != nullptr;
}

void Window::copyToScreen(int x, int y, int width, int height)
{
    ZEPH_ASSERT(canCopyToScreen());
    _copySubBuffer(_xDisplay, _xWindow, x, y, width, height);
}

void Window::setMinimumSize(int width, int height)
{
    ZEPH_ASSERT(isValid());
    SDL_SetWindowMinimumSize(_window, width, height);
}

bool Window::setFullscreen(bool on)
{
    ZEPH_ASSERT(isValid());
    if (on == isFullscreen()) return true;
    if (on) SDL_GetWindowSize(_window, &_windowedWidth, &_windowedHeight);
    if (SDL_SetWindowFullscreen(_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        _log().error(on ? "Cannot enter full screen: " : "Cannot leave full screen: ", SDL_GetError());
        return false;
    }
    // Without a window manager nobody gives the window its size back.
    if (!on) SDL_SetWindowSize(_window, _windowedWidth, _windowedHeight);
    return true;
}

bool Window::isFullscreen() const
{
    return _window && (SDL_GetWindowFlags(_window) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool Window::setIcon(const Image& image)
{
    ZEPH_ASSERT(isValid());
    if (!image.isValid()) return false;
    const bool rgba = image.format() == FormatRGBA;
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

void Window::processEvent(const SDL_Event& event)
{
    _log().trace("Window event: ", sdlWindowEventName(event.window.event));
    const bool wasInBackground = isInBackground();
    switch (event.window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: _focusLost = false; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: _focusLost = true; break;
    case SDL_WINDOWEVENT_MINIMIZED: _minimized = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: _minimized = false; break;
    default: break;
    }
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
