#pragma once
// The built game as a child process: started in a working directory of its own (where it
// writes log.txt, and its settings under user-data/) with SDL's dummy audio, extra environment
// variables (an empty value unsets one) and arguments; its standard output and error go to stdout.txt and stderr.txt in that
// directory, or in outputs when given. program is a name in the build's bin directory or an
// absolute path.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vorn_test {

class GameProcess {
public:
    using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

    GameProcess(const std::filesystem::path& dir, const Environment& env, const std::vector<std::string>& args = {},
                const std::filesystem::path& program = "vorn", const std::filesystem::path& outputs = {})
        : _dir(dir)
    {
        const std::string exe = (std::filesystem::path(VORN_BIN_DIR) / program).string();
        const std::filesystem::path out = outputs.empty() ? dir : outputs;
        const std::string outFile = (out / "stdout.txt").string(), errFile = (out / "stderr.txt").string();
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        _pid = fork();
        if (_pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // The player's settings go into the test's directory, never the real user's.
            setenv("XDG_DATA_HOME", (dir / "user-data").c_str(), 1);
            for (const auto& [name, value] : env) {
                if (value)
                    setenv(name.c_str(), value->c_str(), 1);
                else
                    unsetenv(name.c_str());
            }
            const int outFd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (outFd < 0 || errFd < 0) _exit(126);
            dup2(outFd, 1);
            dup2(errFd, 2);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
    }
    ~GameProcess()
    {
        if (_pid > 0 && !_exited) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    void signal(int sig) { kill(_pid, sig); }
    pid_t pid() const { return _pid; }

    bool running()
    {
        if (_exited || _pid <= 0) return false;
        if (waitpid(_pid, &_status, WNOHANG) == _pid) _exited = true;
        return !_exited;
    }

    // The exit status; 128 + the signal when one ended it; -1 when it still runs after the timeout.
    int waitExit(std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!_exited) return -1;
        return WIFEXITED(_status) ? WEXITSTATUS(_status) : 128 + WTERMSIG(_status);
    }

    std::string log() const
    {
        std::ifstream in(_dir / "log.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> logLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(log());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    std::filesystem::path _dir;
    pid_t _pid = -1;
    bool _exited = false;
    int _status = 0;
};

} // namespace vorn_test
