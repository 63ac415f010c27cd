/*
 * Turns the arguments into a CommandLine in one pass from left to right; help, version or a bad
 * argument ends the pass at once, so what follows goes unread.
 */
#include "command_line.h"

const char* const vornUsage =
    "Usage: vorn [--data-dir DIR] [--fullscreen | --windowed]\n"
    "       vorn --help | --version\n"
    "\n"
    "A turn-based boss battle: you are the dark overlord, four heroes come to defeat you.\n"
    "\n"
    "Options:\n"
    "  --data-dir DIR  read the game's data from DIR (as VORN_DATA_DIR does)\n"
    "  --fullscreen    start in full screen\n"
    "  --windowed      start in a window\n"
    "  -h, --help      print this text and exit\n"
    "  --version       print the version and exit\n"
    "\n"
    "vorn(6) describes the keys, the files and the environment variables the game uses.\n";

CommandLine parseCommandLine(int argc, char** argv)
{
    CommandLine result;
    // Options read before the bad argument stay in the result, so the caller must look at action
    // first.
    auto refuse = [&](const std::string& why) {
        result.action = CommandLine::Refuse;
        result.error = why;
        return result;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            result.action = CommandLine::ShowHelp;
            return result;
        } else if (arg == "--version") {
            result.action = CommandLine::ShowVersion;
            return result;
        } else if (arg == "--data-dir") {
            if (i + 1 >= argc) return refuse("--data-dir needs a directory");
            // Taken whatever it looks like: `--data-dir --windowed` names a directory called
            // --windowed.
            result.options.dataDir = argv[++i];
        } else if (arg.rfind("--data-dir=", 0) == 0) {
            // The prefix is 11 characters long, so `--data-dir=x` leaves x.
            result.options.dataDir = arg.substr(11);
        } else if (arg == "--fullscreen") {
            // The later of --fullscreen and --windowed wins; with neither, the option stays unset.
            result.options.fullscreen = true;
        } else if (arg == "--windowed") {
            result.options.fullscreen = false;
        } else {
            return refuse("unknown option '" + arg + "'");
        }
    }
    return result;
}
