#include "game.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "executable_dir.h"
#include "main_state.h"
#include "screen_state.h"
#include "sound_player.h"
#include "zeph/render_gl2/offscreen_target.h"
#include "zeph/render_gl2/render_module.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/sys_sdl2/window.h"

Game::Game(int argc, char** argv)
    : _logFile("log.txt", std::ios::out | std::ios::trunc), _fileBackend(&_logFile, false),
      _log("game", &_logDispatcher, zeph::Trace)
{
    _logDispatcher.addBackend(&_fileBackend);
    zeph::debugLogger.setDispatcher(&_logDispatcher);
    zeph::debugLogger.setModuleName("DEBUG");
    zeph::debugLogger.setLevel(zeph::Trace);

    _log.info("Starting game...");

    if (const char* dir = std::getenv("VORN_DATA_DIR")) {
        _dataPath = std::filesystem::path(dir);
    } else {
        const char* argv0 = argc > 0 ? argv[0] : nullptr;
        std::filesystem::path exeDir;
        if (auto found = executableDir(runningExecutableName(), argv0)) {
            exeDir = *found;
        } else {
            std::error_code ec;
            exeDir = std::filesystem::current_path(ec);
            _log.warning("Cannot find the executable's directory; looking for assets in the working directory.");
        }
        _dataPath = exeDir / "assets";
    }
    _log.info("Data directory: ", _dataPath.string());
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
    _startupError = what;
    return false;
}

bool Game::initialize()
{
    _sys = std::make_unique<zeph::SysModule>(&_logDispatcher, zeph::Info);
    if (!_sys->initialize()) return _startupFailed(std::string("cannot start SDL: ") + SDL_GetError());
    _sys->onQuit = [this] { quit(); };

    _sys->loader().setNThreads(1);
    _sys->loader().setBasePath(dataPath());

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
        if (!_window) return _startupFailed(std::string("cannot open the window: ") + SDL_GetError());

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
        _window->destroy();
        _window = nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16); // SDL's default, for any later context
    if (_sceneTarget->isOffscreen())
        _log.info("Scenes are drawn offscreen, one pixel per unit, and scaled up to the window.");
    else
        _log.warning("No framebuffer objects: scenes are drawn straight into the window.");
    _renderer = _renderModule->createRenderer();

    _soundPlayer = std::make_unique<SoundPlayer>(this);
    _soundPlayer->setMusicVolume(0.2f);

    _splashState = std::make_unique<ScreenState>(this);
    _splashState->initialize();

    _mainState = std::make_unique<MainState>(this);
    _mainState->initialize();
    return true;
}

void Game::run()
{
    while (_nextState) {
        _currentState = _nextState;
        _nextState = nullptr;
        _currentState->run();
    }
}

bool Game::drawsOffscreen() const
{
    return _sceneTarget && _sceneTarget->isOffscreen();
}

void Game::beginFrame(int viewHeight)
{
    // The view at the largest whole scale its width allows, centred in the window.
    const int viewWidth = 640;
    const int scale = std::max(1, _window->width() / viewWidth);
    const int width = viewWidth * scale, height = viewHeight * scale;
    _sceneTarget->begin(viewWidth, viewHeight, (_window->width() - width) / 2, (_window->height() - height) / 2,
                        width, height);
}

void Game::endFrame()
{
    _sceneTarget->present(_window->width(), _window->height());
    _window->swapBuffers();
}

void Game::setNextState(GameState* state)
{
    if (_nextState) _log.warning("Setting next state while an other state is enqueued.");
    _nextState = state;
}

void Game::quit()
{
    if (_currentState) _currentState->quit();
}

void Game::shutdown()
{
    // The states are about to go: a late quit request must not reach them.
    _currentState = nullptr;
    _nextState = nullptr;

    if (_mainState) {
        _mainState->shutdown();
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
        _window->destroy();
        _window = nullptr;
    }
    if (_sys) {
        if (_sys->isInitialized()) _sys->shutdown();
        _sys.reset();
    }
}

int runGame(Game& game)
{
    try {
        game.run();
    } catch (const std::exception& e) {
        game.log().error("Unhandled exception: ", e.what());
        std::cerr << "vorn: stopped by an internal error: " << e.what() << " (see log.txt)" << std::endl;
        return 1;
    }
    game.shutdown();
    return 0;
}
