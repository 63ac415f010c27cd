#pragma once
// The engine's layer over SDL2 and SDL_image: start-up, event routing, the window
// registry, key state, a monotonic nanosecond clock and sleep, and the asset loader.
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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
    void dispatchSystemEvent(const SDL_Event& event);

    // Virtual so a test can stand in a keyboard of its own.
    virtual bool getKeyState(unsigned scancode);

    bool isVSyncEnabled();
    void setVSyncEnabled(bool enable);

    uint64_t getTimeNs();
    // Sleeps at least ns nanoseconds; a wait past the clock's end lasts until then.
    void waitNs(int64_t ns);

    LoaderManager& loader() { return _loader; }
    Logger& log() { return _log; }

    std::function<void()> onQuit;

private:
    Logger _log;
    bool _initialized = false;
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
