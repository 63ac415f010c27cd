/*
 * Wraps SDL: start-up and shutdown, windows by id, the event loop, keyboard and gamepad input, and
 * steady time. The pump methods pass events to dispatchSystemEvent(), which hands them to a
 * window, the quit callback or the key and pad handlers. Those handlers raise press counters,
 * while held buttons are asked of SDL on demand. Windows need a successful initialize() first, and
 * shutdown() closes windows and pads while SDL is still running.
 */
#include "zeph/sys_sdl2/sys_module.h"

#include <SDL_image.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <type_traits>

#include "zeph/core/assert.h"
#include "zeph/sys_sdl2/window.h"

namespace zeph {

// The loader is handed _log, so _log has to be declared before _loader: members are built in the
// order of declaration.
SysModule::SysModule(LogDispatcher* dispatcher, int logLevel)
    : _log("sys_sdl2", dispatcher, logLevel), _loader(1, _log)
{
}

SysModule::~SysModule()
{
    // shutdown() may have been called already, and it asserts that the system is running.
    if (_initialized) shutdown();
}

// Returns false, with the reason logged, when SDL or its image library fails to start. Missing
// gamepad support is only a warning.
bool SysModule::initialize()
{
    ZEPH_ASSERT(!_initialized);
    _log.info("System initialization...");

    SDL_version compiled;
    SDL_version linked;
    // The macro gives the version of the headers at build time, SDL_GetVersion() that of the
    // library loaded now. A difference is reported but does not stop the start.
    SDL_VERSION(&compiled);
    SDL_GetVersion(&linked);
    if (compiled.major == linked.major && compiled.minor == linked.minor && compiled.patch == linked.patch) {
        _log.debug("SDL version: ", int(linked.major), ".", int(linked.minor), ".", int(linked.patch));
    } else {
        _log.warning("SDL version mismatch: compiled against ", int(compiled.major), ".", int(compiled.minor), ".",
                     int(compiled.patch), ", linked against ", int(linked.major), ".", int(linked.minor), ".",
                     int(linked.patch));
    }

    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO) < 0) {
        _log.error("SDL initialization failed: ", SDL_GetError());
        return false;
    }
    // A result lacking one of the formats still lets the other decode.
    if (IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG) < 0) {
        _log.error("SDL image initialization failed: ", SDL_GetError());
        return false;
    }

    // The game plays without gamepads when their subsystem cannot start.
    _padsAvailable = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!_padsAvailable) _log.warning("Gamepads unavailable: ", SDL_GetError());

    _initialized = true;
    // SDL holds the screen saver off by default once video runs, so it is allowed again after the
    // start.
    SDL_EnableScreenSaver();
    return true;
}

// Windows and pads go first because they need SDL. The flag is cleared after the windows are gone,
// since unregisterWindow() asserts it.
void SysModule::shutdown()
{
    ZEPH_ASSERT(_initialized);
    _log.info("System shutdown...");
    destroyAllWindows();
    _closePads();
    _initialized = false;
    SDL_Quit();
}

// The returned window belongs to _windows and must not be deleted by the caller. Null means
// creation failed, and the half-made window is already destroyed.
Window* SysModule::createWindow(const char* utf8Title, int width, int height)
{
    ZEPH_ASSERT(_initialized);
    _log.info("Create window: \"", utf8Title, "\", ", width, "x", height);
    auto window = std::make_unique<Window>(this);
    if (!window->create(utf8Title, width, height)) return nullptr;
    Window* result = window.get();
    // std::move() is only a cast here; the pointer leaves window inside emplace(), after
    // windowId() has been read.
    _windows.emplace(window->windowId(), std::move(window));
    return result;
}

Window* SysModule::windowFromId(uint32_t id)
{
    auto it = _windows.find(id);
    return it == _windows.end() ? nullptr : it->second.get();
}

// Removes the window from the map and destroys it on return, so pointers to it from createWindow()
// or windowFromId() must not be used afterwards. An unknown id trips the assertion.
void SysModule::unregisterWindow(uint32_t id)
{
    ZEPH_ASSERT(_initialized);
    // Take ownership out of the map first: the window's destructor may not run while the
    // map is in the middle of erasing.
    auto it = _windows.find(id);
    size_t removed = 0;
    std::unique_ptr<Window> window;
    if (it != _windows.end()) {
        window = std::move(it->second);
        _windows.erase(it);
        removed = 1;
    }
    ZEPH_ASSERT(removed == 1);
}

// Each round takes the first window afresh because destroying one is expected to remove its map
// entry, which would break a running iterator. The loop ends only if destroy() leads to
// unregisterWindow().
void SysModule::destroyAllWindows()
{
    ZEPH_ASSERT(_initialized);
    while (!_windows.empty()) _windows.begin()->second->destroy();
}

// Handles what is queued without waiting. Polling also lets SDL gather new input, which refreshes
// the key table that getKeyState() reads, so it has to be called regularly.
void SysModule::dispatchPendingEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) dispatchSystemEvent(event);
}

// Sleeps until something happens, then handles everything else that is queued in the same call.
void SysModule::waitAndDispatchEvents()
{
    SDL_Event event;
    if (SDL_WaitEvent(&event)) dispatchSystemEvent(event);
    dispatchPendingEvents();
}

// Returns whether an event came within the timeout. One that arrives just after it is still
// dispatched by the drain below, but the result stays false.
bool SysModule::waitAndDispatchEventsFor(int timeoutMs)
{
    SDL_Event event;
    const bool came = SDL_WaitEventTimeout(&event, timeoutMs) != 0;
    if (came) dispatchSystemEvent(event);
    dispatchPendingEvents();
    return came;
}

// Sends one event to its handler. The order of calls matters for input: press counters move here,
// so events should be dispatched before the counters are read.
void SysModule::dispatchSystemEvent(const SDL_Event& event)
{
    _log.trace("System event: ", sdlEventName(event.type));
    switch (event.type) {
    case SDL_QUIT:
        if (onQuit) onQuit();
        return;
    case SDL_WINDOWEVENT:
        if (Window* window = windowFromId(event.window.windowID))
            window->processEvent(event);
        else
            _log.warning("Unknown window ID: ", event.window.windowID);
        return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        _keyEvent(event.key);
        return;
    case SDL_CONTROLLERDEVICEADDED:
        _padAdded(event.cdevice.which);
        return;
    case SDL_CONTROLLERDEVICEREMOVED:
        _padRemoved(event.cdevice.which);
        return;
    case SDL_CONTROLLERAXISMOTION:
        _padAxis(event.caxis);
        return;
    case SDL_CONTROLLERBUTTONDOWN:
        // Only the press is passed on, as it feeds the counter. The release needs no handling.
        _padButton(event.cbutton.which, event.cbutton.button);
        return;
    // SDL fills in only the type of these: the rest of the event is not a key.
    case SDL_APP_TERMINATING:
    case SDL_APP_LOWMEMORY:
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
    case SDL_APP_WILLENTERFOREGROUND:
    case SDL_APP_DIDENTERFOREGROUND:
    case SDL_SYSWMEVENT:
    case SDL_TEXTEDITING:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    // Button state is read from the controllers themselves.
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERDEVICEREMAPPED:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
    case SDL_DOLLARGESTURE:
    case SDL_DOLLARRECORD:
    case SDL_MULTIGESTURE:
    case SDL_CLIPBOARDUPDATE:
    case SDL_DROPFILE:
        return;
    default:
        // The types listed above return silently, so only unlisted ones reach this log.
        _log.debug("Unknown SDL system event: ", unsigned(event.type));
        return;
    }
}

// Tells whether a key is held now. A key that onKeyDown took reads as up until its release, even
// though SDL reports it down. Scan codes beyond SDL's table read as up.
bool SysModule::getKeyState(unsigned scancode)
{
    int length = 0;
    const Uint8* keys = SDL_GetKeyboardState(&length);
    if (scancode >= unsigned(length)) return false;
    if (scancode < _keysTaken.size() && _keysTaken[scancode]) return false;
    return keys[scancode] != 0;
}

// Gives a running total, not a state: callers remember the last value and look for a change. A
// code out of range gives 0 each time and so never seems pressed.
uint32_t SysModule::keyPressCount(unsigned scancode) const
{
    return scancode < _keyPresses.size() ? _keyPresses[scancode] : 0;
}

// Counts real key presses and tracks the keys taken by onKeyDown. Press, auto-repeat, release and
// press again raise the counter by 2, as the repeat is left out.
void SysModule::_keyEvent(const SDL_KeyboardEvent& key)
{
    const unsigned code = unsigned(key.keysym.scancode);
    // The same code indexes _keysTaken, so that array must be at least as long as _keyPresses.
    if (code >= _keyPresses.size()) return;
    if (key.type == SDL_KEYUP) {
        _keysTaken[code] = false;
        return;
    }
    // Asked before the repeat test, so the callback sees auto-repeats too. If it accepts one, a
    // key that was already held reads as up from then on.
    if (onKeyDown && onKeyDown(key)) {
        _keysTaken[code] = true;
        return;
    }
    // A key the shell took stays taken through its auto-repeats.
    if (key.repeat || _keysTaken[code]) return;
    ++_keyPresses[code];
}

// True if at least one pad holds the button, with a pushed left stick counting as the matching
// direction button.
bool SysModule::getControllerButtonState(int button)
{
    for (const auto& entry : _pads) {
        const Pad& pad = entry.second;
        if (pad.stickButton == button) return true;
        if (SDL_GameControllerGetButton(pad.controller, SDL_GameControllerButton(button))) return true;
    }
    return false;
}

// One counter per button is shared by all pads and by the stick directions; a button out of range
// gives 0.
uint32_t SysModule::controllerPressCount(int button) const
{
    return button >= 0 && size_t(button) < _buttonPresses.size() ? _buttonPresses[size_t(button)] : 0;
}

// Opens a newly announced pad. Without the gamepad subsystem, or if opening fails, the pad is left
// out and the game goes on.
void SysModule::_padAdded(int deviceIndex)
{
    if (!_padsAvailable) return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) {
        _log.warning("Cannot open gamepad ", deviceIndex, ": ", SDL_GetError());
        return;
    }
    // The device index is meaningful only for this event. Removal, axis and button events carry
    // the instance id, so that is the key of _pads.
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // SDL announces the pads present at start-up too; one opened twice is closed again
    // (SDL counts the opens).
    if (_pads.count(id)) {
        SDL_GameControllerClose(controller);
        return;
    }
    // SDL may have no name for a pad, and a string cannot be built from null.
    const char* name = SDL_GameControllerName(controller);
    Pad& pad = _pads[id];
    pad.controller = controller;
    pad.name = name ? name : "unnamed";
    _log.info("Gamepad connected: \"", pad.name, "\"");
}

// A pad that could not be opened has no entry, and its removal is ignored. The name is logged
// before the entry holding it is erased.
void SysModule::_padRemoved(SDL_JoystickID id)
{
    auto it = _pads.find(id);
    if (it == _pads.end()) return;
    _log.info("Gamepad disconnected: \"", it->second.name, "\"");
    SDL_GameControllerClose(it->second.controller);
    _pads.erase(it);
}

// Must run before SDL_Quit(), as the controllers are closed through SDL.
void SysModule::_closePads()
{
    for (auto& entry : _pads) SDL_GameControllerClose(entry.second.controller);
    _pads.clear();
}

// Ignores pads that are not open and buttons beyond the counter array.
void SysModule::_padButton(SDL_JoystickID id, int button)
{
    if (!_pads.count(id) || button < 0 || size_t(button) >= _buttonPresses.size()) return;
    ++_buttonPresses[size_t(button)];
}

// Makes the left stick act as direction buttons. A push past stickPush presses one direction,
// which stays held until the stick falls below stickRelease along it. With a release level under
// the push level, a stick trembling near the threshold does not press again and again.
void SysModule::_padAxis(const SDL_ControllerAxisEvent& axis)
{
    if (axis.axis != SDL_CONTROLLER_AXIS_LEFTX && axis.axis != SDL_CONTROLLER_AXIS_LEFTY) return;
    auto it = _pads.find(axis.which);
    if (it == _pads.end()) return;
    Pad& pad = it->second;
    // The event carries one axis only, so both are read from the pad. Held as int, even -32768 can
    // be negated without overflow.
    const int x = SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_LEFTX);
    const int y = SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_LEFTY);
    // SDL's y grows downwards.
    auto along = [x, y](int button) {
        // Measures the push along the given direction; a push the opposite way comes out negative
        // and so counts as released.
        switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return -y;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return y;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return -x;
        default: return x;
        }
    };
    if (pad.stickButton >= 0 && along(pad.stickButton) < stickRelease) pad.stickButton = -1;
    // A direction still held blocks the others. One released just above does not, so a stick
    // thrown from left to right can release and press in the same event.
    if (pad.stickButton >= 0) return;
    // One direction at a time, the stronger axis: a diagonal push must not move and confirm.
    const bool horizontal = std::abs(x) > std::abs(y);
    // With x at 20000 and y at -25000 the vertical axis wins with strength 25000 and, if that
    // exceeds stickPush, the result is up. Equal strengths also go to the vertical axis.
    const int strength = horizontal ? std::abs(x) : std::abs(y);
    if (strength <= stickPush) return;
    if (horizontal)
        pad.stickButton = x > 0 ? SDL_CONTROLLER_BUTTON_DPAD_RIGHT : SDL_CONTROLLER_BUTTON_DPAD_LEFT;
    else
        pad.stickButton = y > 0 ? SDL_CONTROLLER_BUTTON_DPAD_DOWN : SDL_CONTROLLER_BUTTON_DPAD_UP;
    // Raises the same counter as the real direction button, so readers of controllerPressCount()
    // need not tell them apart.
    ++_buttonPresses[size_t(pad.stickButton)];
}

// Reads the current GL context. Only an interval of 1 counts, so adaptive sync, which SDL reports
// as -1, gives false.
bool SysModule::isVSyncEnabled()
{
    return SDL_GL_GetSwapInterval() == 1;
}

// Applies to the current GL context. A driver that refuses only causes a log entry, so
// isVSyncEnabled() tells what is really in force.
void SysModule::setVSyncEnabled(bool enable)
{
    if (SDL_GL_SetSwapInterval(enable ? 1 : 0) < 0) _log.error("Failed to set VSync.");
}

uint64_t SysModule::getTimeNs()
{
    return steadyTimeNs();
}

// Adds a wait to a time point but stops at the clock's last value instead of overflowing. A wait
// of zero or less gives the start itself. Times before the epoch are dealt with separately,
// because max() minus a negative time would overflow.
std::chrono::steady_clock::time_point steadyDeadline(std::chrono::steady_clock::time_point from, int64_t ns)
{
    using Clock = std::chrono::steady_clock;
    // Lets ns be used as clock ticks without conversion.
    static_assert(std::is_same<Clock::period, std::nano>::value, "the clock counts nanoseconds");
    if (ns <= 0) return from;
    const Clock::duration wait(ns);
    // Before the epoch any wait fits; after it, only what is left up to the end.
    if (from.time_since_epoch() < Clock::duration::zero()) return from + wait;
    // Compares with the time left rather than the sum, which might overflow. With 100 ns left, a
    // wait of 99 is added and a wait of 150 gives the last time point.
    return wait < Clock::time_point::max() - from ? from + wait : Clock::time_point::max();
}

// Blocks the calling thread for at least ns nanoseconds; zero or less returns at once.
void SysModule::waitNs(int64_t ns)
{
    if (ns <= 0) return;
    // sleep_for may wake early on some clocks; keep sleeping until the steady deadline.
    const auto deadline = steadyDeadline(std::chrono::steady_clock::now(), ns);
    // The clock is read anew each round, so after an early wake only the remainder is slept.
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now())
        std::this_thread::sleep_for(deadline - now);
}

// Nanoseconds since the first call in the process, which itself returns 0. Only differences
// between readings are meaningful.
uint64_t steadyTimeNs()
{
    // Read before origin is set. If one thread reads 100, and another reads 105 and sets the
    // origin first, the former would get a negative span, which as an unsigned number would be
    // huge.
    const auto now = std::chrono::steady_clock::now();
    // The first caller's reading becomes the origin; static initialisation is thread-safe.
    static const auto origin = now;
    if (now < origin) return 0; // a concurrent first reading that lost the race
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now - origin).count());
}

// Gives a constant name for the trace log, which the caller must not free. It covers the same
// types as dispatchSystemEvent(), so a type added there needs a line here, or it is traced as
// UNKNOWN_EVENT.
const char* sdlEventName(uint32_t type)
{
    switch (type) {
    case SDL_QUIT: return "SDL_QUIT";
    case SDL_APP_TERMINATING: return "SDL_APP_TERMINATING";
    case SDL_APP_LOWMEMORY: return "SDL_APP_LOWMEMORY";
    case SDL_APP_WILLENTERBACKGROUND: return "SDL_APP_WILLENTERBACKGROUND";
    case SDL_APP_DIDENTERBACKGROUND: return "SDL_APP_DIDENTERBACKGROUND";
    case SDL_APP_WILLENTERFOREGROUND: return "SDL_APP_WILLENTERFOREGROUND";
    case SDL_APP_DIDENTERFOREGROUND: return "SDL_APP_DIDENTERFOREGROUND";
    case SDL_WINDOWEVENT: return "SDL_WINDOWEVENT";
    case SDL_SYSWMEVENT: return "SDL_SYSWMEVENT";
    case SDL_KEYDOWN: return "SDL_KEYDOWN";
    case SDL_KEYUP: return "SDL_KEYUP";
    case SDL_TEXTEDITING: return "SDL_TEXTEDITING";
    case SDL_TEXTINPUT: return "SDL_TEXTINPUT";
    case SDL_MOUSEMOTION: return "SDL_MOUSEMOTION";
    case SDL_MOUSEBUTTONDOWN: return "SDL_MOUSEBUTTONDOWN";
    case SDL_MOUSEBUTTONUP: return "SDL_MOUSEBUTTONUP";
    case SDL_MOUSEWHEEL: return "SDL_MOUSEWHEEL";
    case SDL_JOYAXISMOTION: return "SDL_JOYAXISMOTION";
    case SDL_JOYBALLMOTION: return "SDL_JOYBALLMOTION";
    case SDL_JOYHATMOTION: return "SDL_JOYHATMOTION";
    case SDL_JOYBUTTONDOWN: return "SDL_JOYBUTTONDOWN";
    case SDL_JOYBUTTONUP: return "SDL_JOYBUTTONUP";
    case SDL_JOYDEVICEADDED: return "SDL_JOYDEVICEADDED";
    case SDL_JOYDEVICEREMOVED: return "SDL_JOYDEVICEREMOVED";
    case SDL_CONTROLLERAXISMOTION: return "SDL_CONTROLLERAXISMOTION";
    case SDL_CONTROLLERBUTTONDOWN: return "SDL_CONTROLLERBUTTONDOWN";
    case SDL_CONTROLLERBUTTONUP: return "SDL_CONTROLLERBUTTONUP";
    case SDL_CONTROLLERDEVICEADDED: return "SDL_CONTROLLERDEVICEADDED";
    case SDL_CONTROLLERDEVICEREMOVED: return "SDL_CONTROLLERDEVICEREMOVED";
    case SDL_CONTROLLERDEVICEREMAPPED: return "SDL_CONTROLLERDEVICEREMAPPED";
    case SDL_FINGERDOWN: return "SDL_FINGERDOWN";
    case SDL_FINGERUP: return "SDL_FINGERUP";
    case SDL_FINGERMOTION: return "SDL_FINGERMOTION";
    case SDL_DOLLARGESTURE: return "SDL_DOLLARGESTURE";
    case SDL_DOLLARRECORD: return "SDL_DOLLARRECORD";
    case SDL_MULTIGESTURE: return "SDL_MULTIGESTURE";
    case SDL_CLIPBOARDUPDATE: return "SDL_CLIPBOARDUPDATE";
    case SDL_DROPFILE: return "SDL_DROPFILE";
    default: return "UNKNOWN_EVENT";
    }
}

} // namespace zeph
