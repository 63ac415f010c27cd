#pragma once
// The application object: owns the log, the engine modules and the states, and runs the
// queued states one after another.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <SDL.h>

#include "command_line.h"
#include "frame_times.h"
#include "game_state.h"
#include "install_layout.h"
#include "log_file.h"
#include "saved_run.h"
#include "settings.h"
#include "zeph/core/log.h"
#include "zeph/core/math.h"
#include "zeph/core/signal.h"
#include "zeph/render_gl2/offscreen_target.h"
#include "zeph/render_gl2/pixel_viewport.h"
#include "zeph/sys_sdl2/window.h"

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
    Game(int argc, char** argv, const LaunchOptions& options = {});
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    ~Game();

    // Before initialize(): false draws every scene straight into the window, as on a driver
    // without framebuffer objects.
    void setOffscreenAllowed(bool allowed) { _offscreenAllowed = allowed; }
    bool drawsOffscreen() const;

    // False when the data directory is missing, no directory or not the game's; startupError()
    // says why. The entry point asks before initialize(), so a wrong one opens no window.
    bool checkDataDir();
    // False when the system layer, the window or OpenGL could not be set up; startupError() says why.
    bool initialize();
    void run();
    // Ignored between a quit() and the end of the run() it ends.
    void setNextState(GameState* state);
    GameState* nextState() const { return _nextState; }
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

    // The player's settings as they are now; every change is saved at once.
    const Settings& settings() const { return _settings; }
    const std::filesystem::path& settingsPath() const { return _settingsFile.path(); }
    // Takes the settings a page of options gives: the sound and the window mode change at once,
    // the rest is read where it is used (the difficulty by the next battle); saved once when
    // something changed. The window mode kept is the one the window really took.
    void changeSettings(const Settings& settings);
    // The run left mid-way, beside the settings: written as each battle begins, cleared once
    // the credits have been seen.
    SavedRunFile& runFile() { return _runFile; }
    void toggleFullscreen();
    void toggleMute();
    // Moves the master volume by delta percent, within 0 to 100; this unmutes too.
    void stepVolume(int delta);
    // The player's keys, saved at once; the shared keys follow them from the next key on.
    void setKeyBindings(const KeyBindings& keys);
    // The short note a change leaves on screen ("Volume 70 %", "Muted"), for noteNs after
    // it; empty when there is none.
    std::string note() const;
    // The same at a given reading of the system clock.
    std::string noteAt(uint64_t timeNs) const;
    uint64_t noteStart() const { return _noteStart; }
    static constexpr uint64_t noteNs = 1000000000;
    // The keys every screen shares (full screen, volume, mute), as bound; true for one it
    // took. A page open on a screen sees the key first.
    bool handleKey(const SDL_KeyboardEvent& key);

    // A screen's frame once its batches are filled, for the view fitPixelViewport gave for the
    // window (an empty one, for a window without area, keeps the last): drawn offscreen at
    // one pixel per unit where the driver allows, else straight into the window, through the
    // camera's transform, then put on the view's rectangle of the window, black around it.
    // A frame that would show what the window shows already (same batches, view and camera,
    // no window event since) is not drawn; where the window can take part of a frame, only
    // the box round what changed is drawn again. After a window event or a new size, frames
    // are whole until the driver draws at the window's size.
    void showFrame(const zeph::PixelViewport& view, const zeph::Matrix4& camera);
    // Frames showFrame() put on the window, and how many of them only in part.
    uint64_t framesDrawn() const { return _framesDrawn; }
    uint64_t partFramesDrawn() const { return _partFramesDrawn; }

    // The picture screen: the splash first, the credits later.
    ScreenState* splashState() { return _splashState.get(); }
    // The battle screen.
    MainState* mainState() { return _mainState.get(); }
    // Loads the battle screen's pictures, sounds and rules unless that was done. The title
    // calls it once its first frame is up, so the window shows the game before all that is read.
    void prepareMainState();

private:
    // showFrame() without the timing record.
    void _presentFrame(const zeph::PixelViewport& view, const zeph::Matrix4& camera);
    // The drawing target for a frame of the view.
    void _beginFrame(const zeph::PixelViewport& view);
    bool _startupFailed(const std::string& what);
    void _showNote(std::string text);
    void _applySound();

    // The command line's window mode, applied once the window exists.
    void _applyLaunchOptions();

    zeph::LogDispatcher _logDispatcher;
    std::optional<std::filesystem::path> _exeDir;
    LogFileChoice _logChoice;
    LogFile _logFile;
    zeph::Logger _log;
    LaunchOptions _options;
    std::filesystem::path _dataPath;
    std::string _dataProblem; // why the data directory cannot serve, empty when it can
    std::unique_ptr<zeph::SysModule> _sys;
    zeph::Window* _window = nullptr; // owned by _sys
    std::unique_ptr<zeph::RenderModule> _renderModule;
    zeph::Renderer* _renderer = nullptr; // owned by _renderModule
    std::unique_ptr<zeph::OffscreenTarget> _sceneTarget;
    zeph::PixelViewport _frameView = zeph::fitPixelViewport(1280, 720);
    zeph::Matrix4 _frameCamera = zeph::Matrix4::Zero();
    uint64_t _framesDrawn = 0;
    uint64_t _partFramesDrawn = 0;
    bool _windowChanged = true; // nothing drawn yet, or uncovered, resized, shown...: a whole frame is due
    // The window's size at the last whole frames, and how many in a row (up to 2) met it.
    zeph::Window::Size _wholeFrameSize;
    int _wholeFramesAtSize = 0;
    zeph::Connection _windowConnection;
    std::unique_ptr<FrameTimes> _frameTimes; // only when VORN_FRAME_TIMES names a file
    std::unique_ptr<SoundPlayer> _soundPlayer;
    GameState* _nextState = nullptr;
    GameState* _currentState = nullptr;
    std::unique_ptr<ScreenState> _splashState;
    std::unique_ptr<MainState> _mainState;
    bool _running = false;        // inside run()
    bool _quitRequested = false;  // by quit(), until run() returns
    bool _audioOpen = false;
    bool _offscreenAllowed = true;
    std::string _startupError;
    SettingsFile _settingsFile;
    Settings _settings;
    SavedRunFile _runFile;
    std::string _note;
    uint64_t _noteStart = 0;
};

// The offscreen pixels (of a view width x height) that a box of sprite coordinates covers
// through the camera, with a pixel to spare on each side, clipped to the view.
zeph::OffscreenTarget::Rect changedPixels(const zeph::Box2& area, const zeph::Matrix4& camera, int width, int height);

// Runs the queued states; an exception escaping one is logged and reported on standard
// error. Returns the process exit status.
int runGame(Game& game);

// " (see <log file>)" to end a message on standard error, or nothing without a log.
std::string logHint(const Game& game);
