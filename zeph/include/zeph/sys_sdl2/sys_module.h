#pragma once
// The engine's layer over SDL2 and SDL_image: start-up, event routing, the window
// registry, key state and key presses, gamepads, a monotonic nanosecond clock and sleep,
// and the asset loader.
#include <SDL.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "zeph/core/log.h"
#include "zeph/utils/loader.h"

namespace zeph {

class Window;

class SysModule {
public:
    SysModule(LogDispatcher* dispatcher, int logLevel);
    SysModule(const SysModule&) = delete;
    SysModule& operator=(const SysModule&) = delete;
    virtual ~SysModule();

    bool initialize();
    void shutdown();
    bool isInitialized() const { return _initialized; }

    Window* createWindow(const char* utf8Title, int width, int height);
    Window* windowFromId(uint32_t id);
    void unregisterWindow(uint32_t id);
    void destroyAllWindows();

    void dispatchPendingEvents();
    void waitAndDispatchEvents();
    // The same, giving up after timeoutMs milliseconds; false when nothing came.
    bool waitAndDispatchEventsFor(int timeoutMs);
    void dispatchSystemEvent(const SDL_Event& event);

    // Virtual so a test can stand in a keyboard of its own. A key taken by onKeyDown reads
    // as up until it is released.
    virtual bool getKeyState(unsigned scancode);
    // Key-down events seen for a scancode (auto-repeat left out), counted from start-up and
    // wrapping round: a change between two readings is a press, however short it was.
    uint32_t keyPressCount(unsigned scancode) const;

    // Gamepads are opened when they are connected and closed when they go. A button reads
    // as down while it is down on any of them; the left stick pushed past its dead zone
    // reads as the d-pad button of its direction.
    virtual bool getControllerButtonState(int button);
    // Presses of a button on any gamepad, the stick's pushes included; counted like keys.
    uint32_t controllerPressCount(int button) const;
    size_t controllerCount() const { return _pads.size(); }

    bool isVSyncEnabled();
    void setVSyncEnabled(bool enable);

    uint64_t getTimeNs();
    // Sleeps at least ns nanoseconds; a wait past the clock's end lasts until then.
    void waitNs(int64_t ns);

    LoaderManager& loader() { return _loader; }
    Logger& log() { return _log; }

    std::function<void()> onQuit;
    // Sees every key-down (auto-repeats too) before the inputs do; returning true takes the
    // key: it is neither counted as a press nor read as down until released.
    std::function<bool(const SDL_KeyboardEvent&)> onKeyDown;

    // Past this the stick is pushed; back under the release mark it is centred again, so
    // a stick resting near the edge cannot chatter.
    static constexpr int16_t stickPush = 16000;
    static constexpr int16_t stickRelease = 8000;

private:
    struct Pad {
        SDL_GameController* controller = nullptr;
        std::string name;
        int stickButton = -1; // the d-pad button the stick stands for, or -1
    };
    void _keyEvent(const SDL_KeyboardEvent& key);
    void _padAdded(int deviceIndex);
    void _padRemoved(SDL_JoystickID id);
    void _padAxis(const SDL_ControllerAxisEvent& axis);
    void _padButton(SDL_JoystickID id, int button);
    void _closePads();

    Logger _log;
    bool _initialized = false;
    bool _padsAvailable = false;
    std::array<uint32_t, SDL_NUM_SCANCODES> _keyPresses{};
    std::array<bool, SDL_NUM_SCANCODES> _keysTaken{};
    std::array<uint32_t, SDL_CONTROLLER_BUTTON_MAX> _buttonPresses{};
    std::map<SDL_JoystickID, Pad> _pads;
    std::unordered_map<uint32_t, std::unique_ptr<Window>> _windows;
    // Declared after _windows so that it is destroyed first.
    LoaderManager _loader;
};

// Steady-clock nanoseconds since the first call in the process (which returns 0).
uint64_t steadyTimeNs();

// The instant ns nanoseconds after from (from itself for ns <= 0), saturating at the clock's
// last instant instead of wrapping into the past.
std::chrono::steady_clock::time_point steadyDeadline(std::chrono::steady_clock::time_point from, int64_t ns);

// SDL constant name of an event type, or "UNKNOWN_EVENT".
const char* sdlEventName(uint32_t type);

} // namespace zeph
