#pragma once
// The application object: owns the log, the engine modules and the states, and runs the
// queued states one after another.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "command_line.h"
#include "game_state.h"
#include "log_file.h"
#include "zeph/core/log.h"

namespace zeph {
class RenderModule;
class Renderer;
class SysModule;
class Window;
} // namespace zeph
class MainState;
class ScreenState;
class SoundPlayer;

class Game {
public:
    Game(int argc, char** argv, const LaunchOptions& options = {});
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    ~Game();

    // False when the system layer, the window or OpenGL could not be set up; startupError() says why.
    bool initialize();
    void run();
    // Ignored between a quit() and the end of the run() it ends.
    void setNextState(GameState* state);
    // Ends the current state and the game: nothing queued starts, and run() returns when that
    // state's run() does.
    void quit();
    void shutdown();

    zeph::SysModule* sys() { return _sys.get(); }
    zeph::Window* window() { return _window; }
    zeph::Renderer* renderer() { return _renderer; }
    SoundPlayer* soundPlayer() { return _soundPlayer.get(); }
    zeph::Logger& log() { return _log; }
    std::filesystem::path dataPath() const { return _dataPath; }
    const std::string& startupError() const { return _startupError; }
    // Where the log goes, to point the player at it; empty when no log could be opened.
    std::filesystem::path logPath() const { return _logFile.isOpen() ? _logFile.path() : std::filesystem::path(); }

    // The picture screen: the splash first, the credits later.
    ScreenState* splashState() { return _splashState.get(); }
    // The battle screen.
    MainState* mainState() { return _mainState.get(); }

private:
    bool _startupFailed(const std::string& what);

    // The command line's window mode, applied once the window exists.
    void _applyLaunchOptions();

    zeph::LogDispatcher _logDispatcher;
    std::optional<std::filesystem::path> _exeDir;
    LogFile _logFile;
    zeph::Logger _log;
    LaunchOptions _options;
    std::filesystem::path _dataPath;
    std::unique_ptr<zeph::SysModule> _sys;
    zeph::Window* _window = nullptr; // owned by _sys
    std::unique_ptr<zeph::RenderModule> _renderModule;
    zeph::Renderer* _renderer = nullptr; // owned by _renderModule
    std::unique_ptr<SoundPlayer> _soundPlayer;
    GameState* _nextState = nullptr;
    GameState* _currentState = nullptr;
    std::unique_ptr<ScreenState> _splashState;
    std::unique_ptr<MainState> _mainState;
    bool _running = false;        // inside run()
    bool _quitRequested = false;  // by quit(), until run() returns
    bool _audioOpen = false;
    std::string _startupError;
};

// Runs the queued states; an exception escaping one is logged and reported on standard
// error. Returns the process exit status.
int runGame(Game& game);

// " (see <log file>)" to end a message on standard error, or nothing without a log.
std::string logHint(const Game& game);
