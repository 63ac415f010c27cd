// Waits for a window of the given title to show something other than black at its centre and
// prints when, in nanoseconds of CLOCK_REALTIME: a program's start-up measured from outside
// it, the same way for any program. Polls the X server every half millisecond, for up to 30 s.
// Usage: bench_first_picture TITLE
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

// The first window under `parent` (depth first) with this name, or 0.
Window findNamed(Display* display, Window parent, const char* title)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strcmp(name, title) == 0) found = children[i];
            XFree(name);
        }
        if (!found) found = findNamed(display, children[i], title);
    }
    if (children) XFree(children);
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    // The window may go before it is read.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (const Window window = findNamed(display, DefaultRootWindow(display), argv[1])) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable) {
                if (XImage* image = XGetImage(display, window, a.width / 2, a.height / 2, 1, 1, AllPlanes, ZPixmap)) {
                    const unsigned long pixel = XGetPixel(image, 0, 0);
                    XDestroyImage(image);
                    if ((pixel & 0xffffff) != 0) {
                        timespec t{};
                        clock_gettime(CLOCK_REALTIME, &t);
                        std::printf("%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
                        return 0;
                    }
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return 1;
}
