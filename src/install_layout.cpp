#include "install_layout.h"

#include <system_error>

namespace fs = std::filesystem;

const char* const vornVersion = VORN_VERSION;

fs::path installedDataDirFromBin()
{
    return fs::path(VORN_DATA_FROM_BIN);
}

bool runsFromBuildTree(const std::optional<fs::path>& exeDir)
{
    std::error_code ec;
    return exeDir && fs::is_directory(*exeDir / "assets", ec);
}

DataDirChoice chooseDataDir(const char* option, const char* env, const std::optional<fs::path>& exeDir)
{
    if (option) return {fs::path(option)};
    if (env) return {fs::path(env)};
    // Without the executable's directory the working directory is the last resort.
    std::error_code ec;
    const fs::path base = exeDir ? *exeDir : fs::current_path(ec);
    const fs::path beside = base / "assets";
    if (fs::is_directory(beside, ec)) return {beside};
    if (exeDir) {
        const fs::path installed = (base / installedDataDirFromBin()).lexically_normal();
        if (fs::is_directory(installed, ec)) return {installed};
    }
    return {beside, false};
}

fs::path chooseLogFile(bool buildTree, const char* logEnv, const char* stateHomeEnv, const char* homeEnv)
{
    if (logEnv) return fs::path(logEnv);
    if (buildTree) return "log.txt";
    // A relative XDG_STATE_HOME is invalid and ignored, as the base directory rules say.
    if (stateHomeEnv && fs::path(stateHomeEnv).is_absolute()) return fs::path(stateHomeEnv) / "vorn" / "log.txt";
    if (homeEnv && *homeEnv) return fs::path(homeEnv) / ".local" / "state" / "vorn" / "log.txt";
    return {};
}
