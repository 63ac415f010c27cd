#pragma once
// The application object: owns the log, the engine modules and the states, and runs the
// queued states one after another.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "game_state.h"
#include "zeph/core/log.h"

namespace zeph {
class OffscreenTarget;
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
    Game(int argc, char** argv);
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    ~Game();

    // Before initialize(): false draws every scene straight into the window, as on a driver
    // without framebuffer objects.
    void setOffscreenAllowed(bool allowed) { _offscreenAllowed = allowed; }
    bool drawsOffscreen() const;

    // False when the system layer, the window or OpenGL could not be set up; startupError() says why.
    bool initialize();
    void run();
    void setNextState(GameState* state);
    void quit();
    void shutdown();

    zeph::SysModule* sys() { return _sys.get(); }
    zeph::Window* window() { return _window; }
    zeph::Renderer* renderer() { return _renderer; }
    SoundPlayer* soundPlayer() { return _soundPlayer.get(); }
    zeph::Logger& log() { return _log; }
    std::filesystem::path dataPath() const { return _dataPath; }
    const std::string& startupError() const { return _startupError; }

    // A screen's frame, of a view 640 units wide and viewHeight high: beginFrame() makes it the
    // drawing target (offscreen at one pixel per unit when the driver allows, else the window
    // itself); endFrame() puts it on the window at a whole-number scale and swaps the buffers.
    void beginFrame(int viewHeight);
    void endFrame();

    // The picture screen: the splash first, the credits later.
    ScreenState* splashState() { return _splashState.get(); }
    // The battle screen.
    MainState* mainState() { return _mainState.get(); }

private:
    bool _startupFailed(const std::string& what);

    zeph::LogDispatcher _logDispatcher;
    std::ofstream _logFile;
    zeph::OStreamLogger _fileBackend;
    zeph::Logger _log;
    std::filesystem::path _dataPath;
    std::unique_ptr<zeph::SysModule> _sys;
    zeph::Window* _window = nullptr; // owned by _sys
    std::unique_ptr<zeph::RenderModule> _renderModule;
    zeph::Renderer* _renderer = nullptr; // owned by _renderModule
    std::unique_ptr<zeph::OffscreenTarget> _sceneTarget;
    std::unique_ptr<SoundPlayer> _soundPlayer;
    GameState* _nextState = nullptr;
    GameState* _currentState = nullptr;
    std::unique_ptr<ScreenState> _splashState;
    std::unique_ptr<MainState> _mainState;
    bool _audioOpen = false;
    bool _offscreenAllowed = true;
    std::string _startupError;
};

// Runs the queued states; an exception escaping one is logged and reported on standard
// error. Returns the process exit status.
int runGame(Game& game);
