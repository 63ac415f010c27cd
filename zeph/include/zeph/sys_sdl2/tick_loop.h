#pragma once
// Paced loop: fixed-length ticks on a grid, and frames paced on their own schedule that
// never make up missed frames. Sleeps between events instead of spinning.
#include <algorithm>
#include <cstdint>

#include "zeph/sys_sdl2/sys_module.h"

namespace zeph {

enum LoopEvent { TickEvent = 0, FrameEvent = 1 };

// Clock is anything with getTimeNs(), waitNs(int64_t) and dispatchPendingEvents(): the system
// module in the game, a hand-driven clock in tests. Times wrap modulo 2^64.
template <typename Clock>
class BasicTickLoop {
public:
    explicit BasicTickLoop(Clock* sys) : _sys(sys) {}

    void reset()
    {
        _tickStart = 0;
        _nextTick = 0;
        _frameTime = 0;
    }

    void start()
    {
        _tickStart = 0;
        _nextTick = _sys->getTimeNs();
        _frameTime = 0;
    }

    LoopEvent nextEvent()
    {
        uint64_t now = _sys->getTimeNs();
        const uint64_t target = std::min(_frameTime + _frameDuration, _nextTick + 1);
        while (now < target) {
            _sys->dispatchPendingEvents();
            _sys->waitNs(int64_t(target - now));
            now = _sys->getTimeNs();
        }
        _sys->dispatchPendingEvents();

        // After a long gap (a loop started late), move the tick grid instead of firing a burst.
        const uint64_t limit = _frameTime + _maxFrameDuration;
        if (_nextTick > limit && int64_t(now - limit) > 0) {
            _tickStart += now - limit;
            _nextTick += now - limit;
        }

        if (_nextTick < now) {
            _tickStart = _nextTick;
            _nextTick += _tickDuration;
            return TickEvent;
        }

        _interp = float(double(now - _tickStart) / double(_nextTick - _tickStart));
        const uint64_t scheduled = _frameTime + _frameDuration;
        const uint64_t trailing = now - _frameMargin;
        _frameTime = trailing > scheduled ? trailing : scheduled;
        return FrameEvent;
    }

    void setTickDuration(uint64_t ns) { _tickDuration = ns; }
    void setFrameDuration(uint64_t ns) { _frameDuration = ns; }
    void setMaxFrameDuration(uint64_t ns) { _maxFrameDuration = ns; }
    void setFrameMargin(uint64_t ns) { _frameMargin = ns; }

    uint64_t tickDuration() const { return _tickDuration; }
    uint64_t frameDuration() const { return _frameDuration; }
    float interpolation() const { return _interp; }

private:
    Clock* _sys;
    uint64_t _tickDuration = 16666666;
    uint64_t _tickStart = 0;
    uint64_t _nextTick = 0;
    uint64_t _frameDuration = 16666666;
    uint64_t _maxFrameDuration = 50000000;
    uint64_t _frameMargin = 8333333;
    uint64_t _frameTime = 0;
    float _interp = 0.0f;
};

using TickLoop = BasicTickLoop<SysModule>;

} // namespace zeph
