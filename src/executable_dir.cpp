#include "executable_dir.h"

#include <unistd.h>

#include <system_error>

std::string runningExecutableName()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    // A name that fills the buffer may have been cut short: treat it as unknown.
    if (n <= 0 || size_t(n) >= sizeof buffer) return std::string();
    return std::string(buffer, size_t(n));
}

std::optional<std::filesystem::path> executableDir(const std::string& exeName, const char* argv0)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exe;
    if (!exeName.empty()) {
        exe = exeName;
    } else {
        // Without a program name there is nothing to find: the working directory is not it.
        if (!argv0 || !*argv0) return std::nullopt;
        exe = fs::current_path(ec);
        if (ec) return std::nullopt;
        exe /= argv0;
    }
    fs::path dir = exe.parent_path();
    if (dir.empty()) dir = ".";
    fs::path canonical = fs::canonical(dir, ec);
    if (ec) return std::nullopt;
    return canonical;
}
