#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zeph/sys_sdl2/tick_loop.h"

using namespace zeph;

namespace {

// A clock that only moves when the loop sleeps (by the asked time plus a chosen overshoot)
// or when the test moves it.
struct ManualClock {
    uint64_t now = 0;
    int pumps = 0;
    std::vector<int64_t> waits;
    std::vector<uint64_t> overshoots; // cycled through, one per wait

    uint64_t getTimeNs() { return now; }
    void waitNs(int64_t ns)
    {
        uint64_t extra = overshoots.empty() ? 0 : overshoots[waits.size() % overshoots.size()];
        waits.push_back(ns);
        now += uint64_t(ns) + extra;
    }
    void dispatchPendingEvents() { ++pumps; }
};

struct Event {
    LoopEvent type;
    uint64_t at;
    float interp;
};

constexpr uint64_t D = 16666666; // the battle screen's tick and frame duration

struct LoopFixture : ::testing::Test {
    ManualClock clock;
    BasicTickLoop<ManualClock> loop{&clock};

    void battleSettings()
    {
        loop.reset();
        loop.setTickDuration(D);
        loop.setFrameDuration(D);
        loop.setMaxFrameDuration(3 * D);
        loop.setFrameMargin(D / 2);
    }
    Event next()
    {
        LoopEvent e = loop.nextEvent();
        return {e, clock.now, loop.interpolation()};
    }
};

} // namespace

TEST_F(LoopFixture, DefaultsAreTheBattleScreensPace)
{
    EXPECT_EQ(loop.tickDuration(), D);
    EXPECT_EQ(loop.frameDuration(), D);
    EXPECT_EQ(loop.interpolation(), 0.0f);
    loop.setTickDuration(5);
    loop.setFrameDuration(7);
    EXPECT_EQ(loop.tickDuration(), 5u);
    EXPECT_EQ(loop.frameDuration(), 7u);
}

TEST_F(LoopFixture, FirstEventIsATickOnceTheClockPassesTheStartWhenStartedEarly)
{
    battleSettings();
    clock.now = 10000000; // less than the lag bound: no re-basing
    loop.start();
    Event e = next();
    EXPECT_EQ(e.type, TickEvent);
    EXPECT_EQ(e.at, 10000001u);
    ASSERT_EQ(clock.waits.size(), 1u);
    EXPECT_EQ(clock.waits[0], 1);
}

TEST_F(LoopFixture, TicksStayOnTheGridAndFramesInterpolateWithinTheTick)
{
    battleSettings();
    clock.overshoots = {0, 3000000, 700000, 11000000, 150000}; // a sleepy, irregular scheduler
    loop.start();
    uint64_t ticks = 0;
    int frames = 0;
    while (clock.now < 2000000000u) {
        Event e = next();
        if (e.type == TickEvent) {
            // Tick number k stands for the grid point k * D, which must have passed.
            EXPECT_LT(ticks * D, e.at);
            ++ticks;
        } else {
            ++frames;
            // No overdue tick is left behind a frame, and the fraction is measured in the current tick.
            ASSERT_GT(ticks, 0u);
            EXPECT_GE(ticks * D, e.at) << "tick overdue at frame " << frames;
            const double expected = double(e.at - (ticks - 1) * D) / double(D);
            EXPECT_FLOAT_EQ(e.interp, float(expected));
            EXPECT_GE(e.interp, 0.0f);
            EXPECT_LE(e.interp, 1.0f);
        }
    }
    EXPECT_GT(frames, 90); // about one per D over two seconds, with sleeps overshooting
    EXPECT_LE(frames, 121);
}

TEST_F(LoopFixture, MissedTicksComeBackToBackAndMissedFramesAreNotMadeUp)
{
    // Stalls shorter than the lag bound lose no tick; longer ones deliver the ticks up to the
    // bound and move the grid past the rest.
    const struct {
        uint64_t stall;
        bool beyondBound;
    } cases[] = {{45000000, false}, {2 * D + 5, false}, {100000000, true}, {1000000000, true}};
    for (const auto& c : cases) {
        ManualClock caseClock;
        BasicTickLoop<ManualClock> caseLoop(&caseClock);
        caseLoop.setMaxFrameDuration(3 * D);
        caseLoop.start();
        while (caseClock.now < 200000000u) caseLoop.nextEvent();
        while (caseLoop.nextEvent() != FrameEvent) {
        }
        const uint64_t frameAt = caseClock.now;

        caseClock.now += c.stall; // the frame's work stalled
        const uint64_t stalledAt = caseClock.now;
        const size_t waitsBefore = caseClock.waits.size();
        int ticks = 0;
        while (caseLoop.nextEvent() == TickEvent) ++ticks;
        EXPECT_EQ(caseClock.waits.size(), waitsBefore) << c.stall; // back to back, no sleep
        EXPECT_EQ(caseClock.now, stalledAt);                        // and one frame right after them

        // Grid points passed during the stall: every k * D in [frameAt, stalledAt), or only up
        // to frameAt + 3D when the stall is beyond the bound.
        const uint64_t last = c.beyondBound ? (frameAt + 3 * D) / D : (stalledAt - 1) / D;
        EXPECT_EQ(uint64_t(ticks), last - (frameAt - 1) / D) << c.stall;

        // One frame for the whole stall; the next follows the frame duration less the margin later.
        LoopEvent e = caseLoop.nextEvent();
        while (e != FrameEvent) e = caseLoop.nextEvent();
        EXPECT_EQ(caseClock.now, stalledAt + D - D / 2) << c.stall;
    }
}

TEST_F(LoopFixture, StartedLateTheTickGridIsRebasedAndFramesKeepTheirPace)
{
    battleSettings();
    clock.now = 1000000000; // a second battle: the clock has run for a second
    loop.start();

    Event first = next();
    EXPECT_EQ(first.type, FrameEvent);
    EXPECT_EQ(first.at, 1000000000u);
    EXPECT_TRUE(clock.waits.empty());
    // Re-based: the tick started at now - 3D and the next one is due at start + now - 3D.
    EXPECT_FLOAT_EQ(first.interp, float(double(3 * D) / 1000000000.0));

    std::vector<uint64_t> frameTimes{first.at};
    Event e = next();
    while (e.type == FrameEvent) {
        frameTimes.push_back(e.at);
        e = next();
    }
    EXPECT_EQ(e.at, 2000000000u - 3 * D + 1); // the first tick, once the new grid point passed
    ASSERT_GT(frameTimes.size(), 50u);
    EXPECT_EQ(frameTimes[1] - frameTimes[0], D - D / 2);
    for (size_t i = 2; i < frameTimes.size(); ++i) EXPECT_EQ(frameTimes[i] - frameTimes[i - 1], D) << i;
}

TEST_F(LoopFixture, InterpolationIsTheElapsedFractionOfTheCurrentTick)
{
    loop.reset();
    loop.setTickDuration(10000000);
    loop.setFrameDuration(4000000);
    loop.setFrameMargin(2000000);
    loop.start();
    const struct {
        LoopEvent type;
        uint64_t at;
        float interp;
    } expected[] = {
        {TickEvent, 1, 0.0f},           {FrameEvent, 4000000, 0.4f},  {FrameEvent, 8000000, 0.8f},
        {TickEvent, 10000001, 0.8f},    {FrameEvent, 12000000, 0.2f}, {FrameEvent, 16000000, 0.6f},
        {FrameEvent, 20000000, 1.0f},   {TickEvent, 20000001, 1.0f},  {FrameEvent, 24000000, 0.4f},
    };
    for (const auto& x : expected) {
        Event e = next();
        EXPECT_EQ(e.type, x.type) << x.at;
        EXPECT_EQ(e.at, x.at);
        EXPECT_NEAR(e.interp, x.interp, 1e-6f) << x.at;
    }
}

TEST_F(LoopFixture, EveryCallPumpsEventsBeforeEachSleepAndOnceMore)
{
    battleSettings();
    loop.start();
    for (int i = 0; i < 50; ++i) {
        const int pumpsBefore = clock.pumps;
        const size_t waitsBefore = clock.waits.size();
        next();
        EXPECT_EQ(clock.pumps - pumpsBefore, int(clock.waits.size() - waitsBefore) + 1);
    }
}

TEST_F(LoopFixture, ResetKeepsTheDurationsAndForgetsTheSchedule)
{
    battleSettings();
    loop.setTickDuration(1000);
    loop.start();
    for (int i = 0; i < 10; ++i) next();
    loop.reset();
    EXPECT_EQ(loop.tickDuration(), 1000u);
    EXPECT_EQ(loop.frameDuration(), D);
    clock.now = 5; // grid back at 0: a tick is due at once
    const size_t waitsBefore = clock.waits.size();
    EXPECT_EQ(next().type, TickEvent);
    EXPECT_EQ(clock.waits.size(), waitsBefore);
}
