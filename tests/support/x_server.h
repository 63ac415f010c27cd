#pragma once
// A virtual X server of a test's own (Xvfb, display number of its choosing), so no other
// test's window takes the focus or covers the one under test, and the screen has the size
// the test needs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vorn_test {

class XServer {
public:
    // screen: "WxHxDepth"; glx false gives a server without GLX.
    explicit XServer(const std::string& screen = "1280x720x24", bool glx = true)
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        _pid = fork();
        if (_pid == 0) {
            close(fds[0]);
            // Xvfb tries display numbers until one is free and says so on its error output. It never
            // resets when its last client leaves, so a test that reconnects finds it as it was.
            if (FILE* null = std::fopen("/dev/null", "w")) dup2(fileno(null), 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
                   glx ? "+extension" : "-extension", "GLX", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char ch;
        while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
        close(fds[0]);
        if (!number.empty()) _name = ":" + number;
    }
    ~XServer()
    {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& name() const { return _name; }

private:
    pid_t _pid = -1;
    std::string _name;
};

} // namespace vorn_test
