/*
 * Decides which data directory and log file the game uses, from values the caller passes in: the
 * command line's option, the environment's strings and the executable's directory. The functions
 * keep no state and create nothing on disk. chooseDataDir() records where its path came from, and
 * dataDirProblem() turns that choice into a message for the player. chooseLogFile() needs to be
 * told whether this is a build-tree run, the question runsFromBuildTree() answers.
 */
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
    // With an error code a failed lookup counts as no directory instead of throwing.
    std::error_code ec;
    return exeDir && fs::is_directory(*exeDir / "assets", ec);
}

DataDirChoice chooseDataDir(const char* option, const char* env, const std::optional<fs::path>& exeDir)
{
    // Neither named path is tested here, so a wrong one is reported by dataDirProblem() rather
    // than replaced by a fallback.
    if (option) return {fs::path(option), DataDirChoice::Option};
    if (env) return {fs::path(env), DataDirChoice::Environment};
    // Without the executable's directory the working directory is the last resort.
    std::error_code ec;
    const fs::path base = exeDir ? *exeDir : fs::current_path(ec);
    const fs::path beside = base / "assets";
    if (fs::is_directory(beside, ec)) return {beside, DataDirChoice::BesideExecutable};
    if (exeDir) {
        // Joined as text, without resolving links: /opt/bin with ../share/vorn becomes
        // /opt/share/vorn.
        const fs::path installed = (base / installedDataDirFromBin()).lexically_normal();
        if (fs::is_directory(installed, ec)) return {installed, DataDirChoice::Install};
    }
    return {beside, DataDirChoice::BesideExecutable, false};
}

std::string dataDirProblem(const DataDirChoice& choice)
{
    if (!choice.found)
        return "no data directory: neither " + choice.path.string() +
               " beside the executable nor the install's exists; set VORN_DATA_DIR or use --data-dir";
    // Indexed by DataDirChoice::Source, so the order must match that enum.
    static const char* const from[] = {"from --data-dir", "from VORN_DATA_DIR", "beside the executable",
                                       "the install's"};
    const std::string named = "the data directory \"" + choice.path.string() + "\" (" + from[choice.source] + ")";
    if (choice.path.empty()) return named + " is an empty name";
    std::error_code ec;
    const fs::file_status status = fs::status(choice.path, ec);
    // A missing path may set ec too; it is let through to get the plainer message below.
    if (ec && status.type() != fs::file_type::not_found) return named + " cannot be read: " + ec.message();
    if (!fs::exists(status)) return named + " does not exist";
    if (!fs::is_directory(status)) return named + " is not a directory";
    // What the title, the battle's rules and every text need; any one of them shows the
    // directory is the game's.
    static const char* const startFiles[] = {"rules.json", "8-bit_operator+_regular_23.json", "splash.png"};
    for (const char* file : startFiles)
        if (fs::exists(choice.path / file, ec)) return {};
    return named + " holds none of the game's files (rules.json, 8-bit_operator+_regular_23.json, splash.png)";
}

LogFileChoice chooseLogFile(bool buildTree, const char* logEnv, const char* stateHomeEnv, const char* homeEnv)
{
    if (logEnv) return {fs::path(logEnv), true};
    if (buildTree) return {"log.txt"};
    // A relative XDG_STATE_HOME is invalid and ignored, as the base directory rules say.
    if (stateHomeEnv && fs::path(stateHomeEnv).is_absolute()) return {fs::path(stateHomeEnv) / "vorn" / "log.txt"};
    if (homeEnv && *homeEnv) return {fs::path(homeEnv) / ".local" / "state" / "vorn" / "log.txt"};
    return {};
}
