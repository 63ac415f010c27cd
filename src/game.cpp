#include "game.h"

#include <GL/glew.h>
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "executable_dir.h"
#include "font.h"
#include "install_layout.h"
#include "main_state.h"
#include "screen_state.h"
#include "sound_player.h"
#include "zeph/render_gl2/offscreen_target.h"
#include "zeph/render_gl2/render_module.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/sys_sdl2/window.h"
#include "zeph/utils/image_loader.h"

namespace {

std::optional<std::filesystem::path> findExecutableDir(int argc, char** argv)
{
    return executableDir(runningExecutableName(), argc > 0 ? argv[0] : nullptr);
}

// The game draws through GLX (GLEW is built for it): anything else cannot show a picture.
// Only a build tree has scripts/run to start a virtual display.
std::string needsX11(const std::string& why, bool buildTree)
{
    return "needs an X11 display with OpenGL (GLX), but " + why +
           (buildTree ? "; scripts/run starts a virtual one (Xvfb) when there is none" : "");
}

std::string displayName()
{
    const char* display = std::getenv("DISPLAY");
    return display ? display : "";
}

// Why SDL's video subsystem is not on X11, in the player's terms.
std::string whyNoX11(const char* asked)
{
    if (asked && std::strcmp(asked, "x11") != 0)
        return std::string("SDL_VIDEODRIVER asks for the \"") + asked +
               "\" video driver (XWayland serves under Wayland: unset SDL_VIDEODRIVER or set it to x11)";
    if (displayName().empty()) return "DISPLAY is not set";
    return "the X display " + displayName() + " cannot be opened";
}

} // namespace

Game::Game(int argc, char** argv, const LaunchOptions& options)
    : _exeDir(findExecutableDir(argc, argv)),
      _logChoice(chooseLogFile(runsFromBuildTree(_exeDir), std::getenv("VORN_LOG_FILE"), std::getenv("XDG_STATE_HOME"),
                               std::getenv("HOME"))),
      _logFile(_logChoice.path, std::cerr, _logChoice.named ? LogFile::NamedByPlayer : LogFile::StateDirectory),
      _log("game", &_logDispatcher, zeph::Trace), _options(options), _settingsFile({}, _log),
      _runFile({}, _log)
{
    _logDispatcher.addBackend(&_logFile);
    zeph::debugLogger.setDispatcher(&_logDispatcher);
    zeph::debugLogger.setModuleName("DEBUG");
    zeph::debugLogger.setLevel(zeph::Trace);

    _log.info("Starting game...");

    if (!_exeDir && !_options.dataDir && !std::getenv("VORN_DATA_DIR"))
        _log.warning("Cannot find the executable's directory; looking for assets in the working directory.");
    const DataDirChoice data =
        chooseDataDir(_options.dataDir ? _options.dataDir->c_str() : nullptr, std::getenv("VORN_DATA_DIR"), _exeDir);
    _dataPath = data.path;
    _dataProblem = dataDirProblem(data);
    _log.info("Data directory: ", _dataPath.string());
    if (const char* times = std::getenv("VORN_FRAME_TIMES"); times && *times) {
        _frameTimes = std::make_unique<FrameTimes>(times);
        _log.info("Frame intervals go to ", times, " when the game stops.");
    }
}

bool Game::checkDataDir()
{
    return _dataProblem.empty() || _startupFailed(_dataProblem);
}

Game::~Game()
{
    _log.info("Stopping game...");
    _mainState.reset();
    _splashState.reset();
    _soundPlayer.reset();
    _sceneTarget.reset();
    _renderModule.reset();
    _sys.reset();
    // debugLogger outlives this game: it must not keep pointing at our dispatcher.
    zeph::debugLogger.setDispatcher(nullptr);
    zeph::debugLogger.setModuleName("");
    zeph::debugLogger.setLevel(zeph::Info);
}

bool Game::_startupFailed(const std::string& what)
{
    _log.error("Cannot start: ", what);
    _startupError = what;
    return false;
}

bool Game::initialize()
{
    // Ask SDL for X11 alone, unless told otherwise: other drivers have no GLX, and trying them
    // only fills standard error.
    if (!SDL_GetHint(SDL_HINT_VIDEODRIVER)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const bool askedX11 = asked && std::strcmp(asked, "x11") == 0;
    const bool buildTree = runsFromBuildTree(_exeDir);
    _sys = std::make_unique<zeph::SysModule>(&_logDispatcher, zeph::Info);
    if (!_sys->initialize()) {
        if (askedX11) return _startupFailed(needsX11(whyNoX11(asked), buildTree));
        return _startupFailed(std::string("cannot start SDL: ") + SDL_GetError() + "; the game " +
                              needsX11(whyNoX11(asked), false));
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return _startupFailed(needsX11(whyNoX11(asked), buildTree && askedX11));
    _sys->onQuit = [this] { quit(); };
    _sys->onKeyDown = [this](const SDL_KeyboardEvent& key) { return handleKey(key); };

    _settingsFile.setPath(defaultSettingsPath(_log));
    if (!_settingsFile.path().empty()) _log.info("Settings file: ", _settingsFile.path().string());
    _settings = _settingsFile.load();
    _runFile.setPath(savedRunPathBeside(_settingsFile.path()));

    _sys->loader().setNThreads(1);
    _sys->loader().setBasePath(dataPath());
    // The same picture as the installed desktop icons. It and the title's pictures are decoded
    // on the loader's worker while the audio device, the window and its context are opened.
    auto icon = _sys->loader().load<zeph::ImageLoader>("icon_64.png");
    ScreenState::requestFirstPictures(_sys->loader());

    SDL_InitSubSystem(SDL_INIT_AUDIO);
    Mix_Init(MIX_INIT_OGG);
    _log.info("Initialize SDL_mixer...");
    if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024) != 0)
        _log.error("Failed to initialize SDL_mixer backend");
    else
        _audioOpen = true;
    Mix_AllocateChannels(32);

    // Scenes draw into an offscreen target with a depth buffer of its own: the window needs
    // none, which saves a window-sized buffer. Without framebuffer objects the window is opened
    // again with one, since the scene is then drawn straight into it.
    for (bool windowDepth : {false, true}) {
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, windowDepth ? 16 : 0);
        _window = _sys->createWindow("vorn", 1280, 720);
        if (!_window) {
            const std::string error = SDL_GetError();
            if (error.find("GLX") != std::string::npos)
                return _startupFailed(
                    needsX11("the X display " + displayName() + " has no GLX (" + error + ")", buildTree));
            return _startupFailed("cannot open the window: " + error);
        }
        _window->setMinimumSize(640, 360);
        _windowConnection = _window->onWindowEvent.connect([this] { _windowChanged = true; });
        if (_settings.fullscreen) _window->setFullscreen(true);
        icon->wait();
        if (icon->image().isValid()) _window->setIcon(icon->image());

        _sys->setVSyncEnabled(false);
        _log.debug("VSync: ", _sys->isVSyncEnabled() ? "on" : "off");

        _renderModule = std::make_unique<zeph::RenderModule>(_sys.get(), &_logDispatcher, zeph::Trace);
        // Without GLEW there are no GL 2 entry points: nothing may draw, so the game stops here.
        if (!_renderModule->initialize()) return _startupFailed("cannot start OpenGL: GLEW initialization failed");
        const bool offscreen = _offscreenAllowed && zeph::OffscreenTarget::driverHasFramebufferObjects();
        if (offscreen || windowDepth) {
            _sceneTarget = std::make_unique<zeph::OffscreenTarget>(offscreen);
            break;
        }
        _renderModule->shutdown();
        _renderModule.reset();
        _windowConnection.disconnect();
        _window->destroy();
        _window = nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16); // SDL's default, for any later context
    // The window keeps its own copy; the loader cache would keep this one for the whole run.
    icon->releasePixels();
    if (_sceneTarget->isOffscreen())
        _log.info("Scenes are drawn offscreen, one pixel per unit, and scaled up to the window.");
    else
        _log.warning("No framebuffer objects: scenes are drawn straight into the window.");
    _renderer = _renderModule->createRenderer();

    _soundPlayer = std::make_unique<SoundPlayer>(this);
    _soundPlayer->setMusicVolume(0.2f);
    _applySound();

    if (const std::string problem = fontDescriptionProblem(_sys->loader()); !problem.empty())
        return _startupFailed(problem);

    _splashState = std::make_unique<ScreenState>(this);
    _splashState->initialize();

    // Made now, loaded by prepareMainState().
    _mainState = std::make_unique<MainState>(this);

    _applyLaunchOptions();
    return true;
}

void Game::prepareMainState()
{
    if (_mainState && !_mainState->isInitialized()) _mainState->initialize();
}

void Game::_applyLaunchOptions()
{
    // Last, so the command line overrides any saved window mode for this run.
    if (_options.fullscreen) {
        const bool on = *_options.fullscreen;
        _log.info("Window mode from the command line: ", on ? "fullscreen" : "windowed");
        _window->setFullscreen(on);
    }
}

void Game::run()
{
    _running = true;
    _quitRequested = false;
    while (_nextState && !_quitRequested) {
        _currentState = _nextState;
        _nextState = nullptr;
        _currentState->run();
    }
    _running = false;
    _quitRequested = false;
}

void Game::_applySound()
{
    if (!_soundPlayer) return;
    _soundPlayer->setMasterVolume(_settings.volume);
    _soundPlayer->setMuted(_settings.muted);
    _soundPlayer->setMusicLevel(_settings.musicVolume);
    _soundPlayer->setEffectsLevel(_settings.effectsVolume);
}

void Game::changeSettings(const Settings& settings)
{
    if (settings == _settings) return;
    const bool fullscreen = _settings.fullscreen;
    _settings = settings;
    if (_window && settings.fullscreen != fullscreen) {
        _window->setFullscreen(settings.fullscreen);
        _settings.fullscreen = _window->isFullscreen();
    }
    _applySound();
    _settingsFile.save(_settings);
}

void Game::_showNote(std::string text)
{
    _note = std::move(text);
    _noteStart = _sys ? _sys->getTimeNs() : 0;
}

std::string Game::note() const
{
    return _sys ? noteAt(_sys->getTimeNs()) : std::string();
}

std::string Game::noteAt(uint64_t timeNs) const
{
    if (_note.empty() || timeNs - _noteStart >= noteNs) return {};
    return _note;
}

void Game::toggleFullscreen()
{
    if (!_window) return;
    // The mode the window really took is saved, whether or not it is the one asked for.
    _window->setFullscreen(!_window->isFullscreen());
    if (_settings.fullscreen != _window->isFullscreen()) {
        _settings.fullscreen = _window->isFullscreen();
        _settingsFile.save(_settings);
    }
}

void Game::toggleMute()
{
    _settings.muted = !_settings.muted;
    _applySound();
    _settingsFile.save(_settings);
    _showNote(_settings.muted ? "Muted" : "Volume " + std::to_string(_settings.volume) + " %");
}

void Game::stepVolume(int delta)
{
    _settings.volume = std::max(0, std::min(100, _settings.volume + delta));
    _settings.muted = false;
    _applySound();
    _settingsFile.save(_settings);
    _showNote("Volume " + std::to_string(_settings.volume) + " %");
}

void Game::setKeyBindings(const KeyBindings& keys)
{
    Settings settings = _settings;
    settings.keys = keys;
    changeSettings(settings);
}

bool Game::handleKey(const SDL_KeyboardEvent& key)
{
    // Only the screen shown can have a page open: the others take no key.
    for (GameState* state : {static_cast<GameState*>(_splashState.get()), static_cast<GameState*>(_mainState.get())})
        if (state && state->handleKey(key)) return true;
    const SDL_Scancode code = key.keysym.scancode;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    // Alt+Return first: Return alone is ok's.
    const KeyAction action = _settings.keys.actionOf(code);
    if (action == KeyAction::Fullscreen || (alt && (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER))) {
        if (!key.repeat) toggleFullscreen();
        return true;
    }
    if (action == KeyAction::Mute) {
        if (!key.repeat) toggleMute();
        return true;
    }
    // Held, the volume keys keep stepping.
    if (action == KeyAction::VolumeDown || action == KeyAction::VolumeUp) {
        stepVolume(action == KeyAction::VolumeUp ? 10 : -10);
        return true;
    }
    return false;
}

bool Game::drawsOffscreen() const
{
    return _sceneTarget && _sceneTarget->isOffscreen();
}

void Game::_beginFrame(const zeph::PixelViewport& view)
{
    if (!view.empty()) _frameView = view;
    _sceneTarget->begin(_frameView.viewWidth, _frameView.viewHeight, _frameView.x, _frameView.y, _frameView.width,
                        _frameView.height);
}

void Game::showFrame(const zeph::PixelViewport& view, const zeph::Matrix4& camera)
{
    _presentFrame(view, camera);
    // A frame not drawn again counts too: it is the loop's pace that is timed.
    if (_frameTimes) _frameTimes->mark(_sys->getTimeNs());
}

void Game::_presentFrame(const zeph::PixelViewport& view, const zeph::Matrix4& camera)
{
    const zeph::PixelViewport& shown = view.empty() ? _frameView : view;
    // Mesa's software driver sizes its back buffer from the window only after a swap; a part
    // copied to the window never swaps. So after the window's size changes, frames are drawn
    // whole and swapped until two in a row met the same size: the second was drawn into a
    // buffer of that size. Only then may a part be copied into a window of that size.
    const zeph::Window::Size size = _window->size();
    if (size != _wholeFrameSize) {
        _wholeFrameSize = size;
        _wholeFramesAtSize = 0;
    }
    const bool settled = _wholeFramesAtSize >= 2 && !_windowChanged &&
                         shown == zeph::fitPixelViewport(size.width, size.height);
    const bool sameFrame = settled && shown == _frameView && camera == _frameCamera;
    const std::optional<zeph::Box2> changed = sameFrame ? _renderer->changedArea() : std::nullopt;
    if (changed && changed->isEmpty()) return;
    // Offscreen, where the driver can copy part of a frame to the window, only the pixels
    // round what changed are drawn again: the scene's buffer keeps the rest of the frame.
    if (changed && drawsOffscreen() && _window->canCopyBackBufferRect()) {
        const zeph::OffscreenTarget::Rect part = changedPixels(*changed, camera, shown.viewWidth, shown.viewHeight);
        if (part.width <= 0 || part.height <= 0) return; // outside the view
        _beginFrame(view);
        _renderer->useSpriteProgram(camera);
        glEnable(GL_SCISSOR_TEST);
        glScissor(part.x, part.y, part.width, part.height);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        _renderer->renderBatches();
        glDisable(GL_SCISSOR_TEST);
        const zeph::OffscreenTarget::Rect r = _sceneTarget->presentPart(part);
        _window->copyBackBufferRect(r.x, r.y, r.width, r.height);
        ++_framesDrawn;
        ++_partFramesDrawn;
        return;
    }
    _beginFrame(view);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    _renderer->useSpriteProgram(camera);
    _renderer->renderBatches();
    _sceneTarget->present(size.width, size.height);
    _window->swapBuffers();
    _frameCamera = camera;
    _windowChanged = false;
    if (_wholeFramesAtSize < 2) ++_wholeFramesAtSize;
    ++_framesDrawn;
}

zeph::OffscreenTarget::Rect changedPixels(const zeph::Box2& area, const zeph::Matrix4& camera, int width, int height)
{
    // Through the camera to -1..1, then to the buffer's pixels; a pixel more on every side
    // takes in edges that round outwards.
    zeph::Box2 ndc;
    for (int corner = 0; corner < 4; ++corner) {
        const zeph::Vector2 p = area.corner(zeph::Box2::CornerType(corner));
        ndc.extend((camera * zeph::Vector4(p.x(), p.y(), 0.f, 1.f)).head<2>());
    }
    // A vertex gone wild (NaN, or past what an int holds) bounds nothing: all of the view then.
    // (A NaN corner is checked before the box: extending a box passes over NaN.)
    if (!area.min().allFinite() || !area.max().allFinite() || !ndc.min().allFinite() || !ndc.max().allFinite())
        return {0, 0, width, height};
    // Clamped while still floats: converting one out of int's range is undefined.
    auto toPixel = [](float ndcValue, int size) {
        return std::fmin(std::fmax((ndcValue + 1.f) * 0.5f * float(size), -1.f), float(size) + 1.f);
    };
    const int x0 = std::max(0, int(std::floor(toPixel(ndc.min().x(), width))) - 1);
    const int y0 = std::max(0, int(std::floor(toPixel(ndc.min().y(), height))) - 1);
    const int x1 = std::min(width, int(std::ceil(toPixel(ndc.max().x(), width))) + 1);
    const int y1 = std::min(height, int(std::ceil(toPixel(ndc.max().y(), height))) + 1);
    return {x0, y0, x1 - x0, y1 - y0};
}

void Game::setNextState(GameState* state)
{
    // After a quit request nothing more may start in this run, whatever a state still queues.
    if (_quitRequested) return;
    if (_nextState) _log.warning("Setting next state while an other state is enqueued.");
    _nextState = state;
}

void Game::quit()
{
    // A quit request ends the game, not only the current screen: a screen queued before it
    // (the credits after the boss's fall) or while the current one winds down must not start.
    _nextState = nullptr;
    if (_running) _quitRequested = true;
    if (_currentState) _currentState->quit();
}

void Game::shutdown()
{
    // The states are about to go: a late quit request must not reach them.
    _currentState = nullptr;
    _nextState = nullptr;

    if (_mainState) {
        if (_mainState->isInitialized()) _mainState->shutdown();
        _mainState.reset();
    }
    if (_splashState) {
        _splashState->shutdown();
        _splashState.reset();
    }
    // The renderers delete their GL objects: the window's context must still exist.
    _sceneTarget.reset();
    if (_renderModule) {
        if (_renderModule->isInitialized()) _renderModule->shutdown();
        _renderModule.reset();
        _renderer = nullptr;
    }
    if (_audioOpen) {
        Mix_CloseAudio();
        _audioOpen = false;
    }
    Mix_Quit();
    if (_window) {
        _windowConnection.disconnect();
        _window->destroy();
        _window = nullptr;
    }
    if (_sys) {
        if (_sys->isInitialized()) _sys->shutdown();
        _sys.reset();
    }
    if (_frameTimes && !_frameTimes->write())
        _log.error("Cannot write the frame intervals to ", _frameTimes->path().string());
}

std::string logHint(const Game& game)
{
    const std::filesystem::path log = game.logPath();
    return log.empty() ? std::string() : " (see " + log.string() + ")";
}

int runGame(Game& game)
{
    try {
        game.run();
    } catch (const std::exception& e) {
        game.log().error("Unhandled exception: ", e.what());
        std::cerr << "vorn: stopped by an internal error: " << e.what() << logHint(game) << std::endl;
        return 1;
    }
    game.shutdown();
    return 0;
}
