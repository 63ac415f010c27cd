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
#include "zeph/render_gl2/render_module.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/sys_sdl2/window.h"

Game::Game(int argc, char** argv)
    : _logFile("log.txt", std::ios::out | std::ios::trunc), _fileBackend(&_logFile, false),
      _log("game", &_logDispatcher, zeph::Trace), _settingsFile({}, _log)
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
    _sys->onKeyDown = [this](const SDL_KeyboardEvent& key) { return handleKey(key); };

    _settingsFile.setPath(defaultSettingsPath(_log));
    if (!_settingsFile.path().empty()) _log.info("Settings file: ", _settingsFile.path().string());
    _settings = _settingsFile.load();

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

    _window = _sys->createWindow("vorn", 1280, 720);
    if (!_window) return _startupFailed(std::string("cannot open the window: ") + SDL_GetError());
    _window->setMinimumSize(640, 360);
    if (_settings.fullscreen) _window->setFullscreen(true);

    _sys->setVSyncEnabled(false);
    _log.debug("VSync: ", _sys->isVSyncEnabled() ? "on" : "off");

    _renderModule = std::make_unique<zeph::RenderModule>(_sys.get(), &_logDispatcher, zeph::Trace);
    // Without GLEW there are no GL 2 entry points: nothing may draw, so the game stops here.
    if (!_renderModule->initialize()) return _startupFailed("cannot start OpenGL: GLEW initialization failed");
    _renderer = _renderModule->createRenderer();

    _soundPlayer = std::make_unique<SoundPlayer>(this);
    _soundPlayer->setMusicVolume(0.2f);
    _applySound();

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

void Game::_applySound()
{
    if (!_soundPlayer) return;
    _soundPlayer->setMasterVolume(_settings.volume);
    _soundPlayer->setMuted(_settings.muted);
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
    if (_window->setFullscreen(!_window->isFullscreen())) {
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

bool Game::handleKey(const SDL_KeyboardEvent& key)
{
    const SDL_Scancode code = key.keysym.scancode;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    if (code == SDL_SCANCODE_F11 || (alt && (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER))) {
        if (!key.repeat) toggleFullscreen();
        return true;
    }
    if (code == SDL_SCANCODE_M) {
        if (!key.repeat) toggleMute();
        return true;
    }
    // Held, the volume keys keep stepping.
    if (code == SDL_SCANCODE_MINUS || code == SDL_SCANCODE_KP_MINUS) {
        stepVolume(-10);
        return true;
    }
    if (code == SDL_SCANCODE_EQUALS || code == SDL_SCANCODE_KP_PLUS) {
        stepVolume(10);
        return true;
    }
    return false;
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
