#pragma once
// Where vorn finds its data and writes its log, in the build tree and once installed.
//
// A build tree has the generated data directory assets/ beside the executables; an installed
// copy has bin/ and share/vorn/ under one prefix, found relative to the executable so that the
// prefix may be moved after installing.
#include <filesystem>
#include <optional>
#include <string>

// The project's version, as CMake knows it.
extern const char* const vornVersion;

// The install's data directory, relative to the directory of the installed executables
// (for example ../share/vorn).
std::filesystem::path installedDataDirFromBin();

// True when the executable lives in a build tree: its data directory assets/ lies beside it.
bool runsFromBuildTree(const std::optional<std::filesystem::path>& exeDir);

struct DataDirChoice {
    enum Source { Option, Environment, BesideExecutable, Install };
    std::filesystem::path path;
    Source source = Option;
    // False when no candidate exists; path is then the build tree's, for the log to name.
    bool found = true;
};

// The data directory: the command line's, else VORN_DATA_DIR's (both verbatim, even empty),
// else assets/ beside the executable, else the install's data directory.
DataDirChoice chooseDataDir(const char* option, const char* env, const std::optional<std::filesystem::path>& exeDir);

// Why the chosen data directory cannot serve the game, naming it and where it came from:
// missing, not a directory, or holding none of the files every start reads. Empty when it
// can; a single missing file is left to the code that reads it.
std::string dataDirProblem(const DataDirChoice& choice);

struct LogFileChoice {
    std::filesystem::path path;
    // Named by VORN_LOG_FILE: the player's own place, whose directory must exist already.
    bool named = false;
};

// The log file: VORN_LOG_FILE verbatim when set; log.txt in the working directory for a
// build-tree run; else $XDG_STATE_HOME/vorn/log.txt (an absolute XDG_STATE_HOME only) or
// $HOME/.local/state/vorn/log.txt. Empty when none of these can be formed.
LogFileChoice chooseLogFile(bool buildTree, const char* logEnv, const char* stateHomeEnv, const char* homeEnv);
