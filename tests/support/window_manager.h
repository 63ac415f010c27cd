#pragma once
// A window manager (openbox) on a test's own X display: SDL gets full screen and maximising
// only through one. Ready once it has announced itself on the root window.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace vorn_test {

class WindowManager {
public:
    explicit WindowManager(const std::string& display)
    {
        _pid = fork();
        if (_pid == 0) {
            if (FILE* null = std::fopen("/dev/null", "w")) {
                dup2(fileno(null), 1);
                dup2(fileno(null), 2);
            }
            setenv("DISPLAY", display.c_str(), 1);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        Display* x = XOpenDisplay(display.c_str());
        if (!x) return;
        const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
        // Bounded: a missing openbox fails the test instead of hanging it.
        for (int i = 0; i < 500 && !_ready; ++i) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                   &after, &data) == Success &&
                count == 1)
                _ready = true;
            if (data) XFree(data);
            if (!_ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XCloseDisplay(x);
    }
    ~WindowManager()
    {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool ready() const { return _ready; }

private:
    pid_t _pid = -1;
    bool _ready = false;
};

} // namespace vorn_test
