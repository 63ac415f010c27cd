/*
 * Works on a window from outside the game: keys and waiting go through xdotool shell commands,
 * while pixels and the icon are read back from the X server. The commands report only success or
 * failure, taken from their exit status. The two reading functions borrow the X connection that
 * SDL holds for the window, so they need SDL's X11 driver and return an empty vector without it.
 */
#include "support/x_display.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <sstream>

namespace vorn_test {

std::string toString(const Pixel& p)
{
    std::ostringstream s;
    s << "rgb(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ")";
    return s.str();
}

namespace {

bool run(const std::string& command)
{
    // A missing xdotool, a failed search and a timeout (exit status 124) all give false alike.
    return std::system(command.c_str()) == 0;
}

} // namespace

bool keyDownInWindow(const std::string& title, const std::string& key)
{
    // The title is matched as a regular expression anchored at both ends. Focus is waited for
    // before the key goes down, and the key then stays down until keyUp.
    return run("timeout 30 xdotool search --sync --onlyvisible --name '^" + title + "$' windowfocus --sync keydown " +
               key + " >/dev/null");
}

bool keyUp(const std::string& key)
{
    return run("timeout 30 xdotool keyup " + key + " >/dev/null");
}

bool waitForWindow(const std::string& title)
{
    return run("timeout 30 xdotool search --sync --onlyvisible --name '^" + title + "$' >/dev/null");
}

std::vector<Pixel> captureWindow(SDL_Window* window, int* width, int* height)
{
    SDL_SysWMinfo info;
    // SDL checks this version against its own struct layout, so it must be set before the query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    Display* display = info.info.x11.display;
    XWindowAttributes attributes;
    // Waits until the server has handled the requests queued on this connection, so the capture
    // includes them.
    XSync(display, False);
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) return {};
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<Pixel> pixels;
    pixels.reserve(size_t(attributes.width) * size_t(attributes.height));
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long v = XGetPixel(image, x, y);
            // Fits a visual with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
            // 0x204060 becomes rgb(32, 64, 96).
            pixels.push_back({uint8_t((v & image->red_mask) >> 16), uint8_t((v & image->green_mask) >> 8),
                              uint8_t(v & image->blue_mask)});
        }
    }
    XDestroyImage(image);
    *width = attributes.width;
    *height = attributes.height;
    // The sizes are written only on this path; with an empty result the caller's values are
    // unchanged.
    return pixels;
}

std::vector<unsigned long> windowIcon(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    Display* display = info.info.x11.display;
    XSync(display, False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so up to 4 MiB are read. A missing property still returns
    // Success but with no data, hence the second test.
    if (XGetWindowProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success ||
        !data)
        return {};
    // 32-bit properties come back as longs.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    std::vector<unsigned long> icon;
    for (unsigned long i = 0; i < count; ++i) icon.push_back(values[i] & 0xffffffffu); // 32 bits, sign-extended
    XFree(data);
    return icon;
}

} // namespace vorn_test
