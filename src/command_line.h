#pragma once
// vorn's command line.
#include <optional>
#include <string>

struct LaunchOptions {
    // Overrides VORN_DATA_DIR when set.
    std::optional<std::string> dataDir;
    // Overrides the saved window mode for this run when set.
    std::optional<bool> fullscreen;
};

struct CommandLine {
    enum Action { Play, ShowHelp, ShowVersion, Refuse };
    Action action = Play;
    LaunchOptions options;
    // Why the command line was refused.
    std::string error;
};

CommandLine parseCommandLine(int argc, char** argv);

// The usage text printed by --help (on standard output) and after a refused command line (on
// standard error).
extern const char* const vornUsage;
