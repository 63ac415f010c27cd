#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "zeph/core/signal.h"

using namespace zeph;

TEST(Signal, CallsInOrderAndSurvivesMiddleDisconnect)
{
    Signal<> s;
    std::vector<int> calls;
    Connection a = s.connect([&] { calls.push_back(1); });
    Connection b = s.connect([&] { calls.push_back(2); });
    Connection c = s.connect([&] { calls.push_back(3); });
    s.emit();
    b.disconnect();
    b.disconnect(); // harmless
    s.emit();
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3, 1, 3}));
    EXPECT_EQ(b->signal, nullptr);

    // The list closed over the gap: a new slot comes last, and either end can go.
    Connection d = s.connect([&] { calls.push_back(4); });
    calls.clear();
    s.emit();
    EXPECT_EQ(calls, (std::vector<int>{1, 3, 4}));
    a.disconnect();
    d.disconnect();
    calls.clear();
    s.emit();
    EXPECT_EQ(calls, (std::vector<int>{3}));
}

TEST(Signal, OnlyConnectionLeavesEmptyListAndDroppedHandleKeepsWorking)
{
    Signal<> s;
    int calls = 0;
    s.connect([&] { ++calls; }); // handle dropped at once
    s.emit();
    EXPECT_EQ(calls, 1);
    Connection first = s._first();
    first.disconnect();
    EXPECT_FALSE(s._first().isValid());
    EXPECT_FALSE(s._last().isValid());
    // Our handle outlives its place in the list and tells it is cut.
    EXPECT_TRUE(first.isValid());
    EXPECT_EQ(first->signal, nullptr);
    s.emit();
    EXPECT_EQ(calls, 1);
    int later = 0;
    s.connect([&] { ++later; });
    s.emit();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(later, 1);
}

TEST(Signal, DisconnectReleasesCapturedState)
{
    Signal<> s;
    auto captured = std::make_shared<int>(0);
    Connection c = s.connect([captured] {});
    EXPECT_EQ(captured.use_count(), 2);
    c.disconnect();
    EXPECT_EQ(captured.use_count(), 1);
}

TEST(Signal, SignalWithArguments)
{
    Signal<int, int> s;
    int sum = 0;
    s.connect([&](int a, int b) { sum += a * b; });
    s.emit(3, 4);
    EXPECT_EQ(sum, 12);
}

TEST(ConnectionTracker, DestroyingSignalUntracks)
{
    ConnectionTracker tracker;
    Connection kept;
    {
        Signal<> s;
        kept = s.connect([] {});
        kept.track(tracker);
        s.connect([] {}).track(tracker);
        EXPECT_FALSE(tracker.empty());
    }
    EXPECT_TRUE(tracker.empty());
    EXPECT_EQ(kept->signal, nullptr);
    EXPECT_EQ(kept->tracker, nullptr);
    tracker.disconnectAll(); // nothing left to do
}

TEST(ConnectionTracker, DestroyingTrackerDisconnectsEveryPosition)
{
    // Disconnect first, middle or last of the tracker's list by hand, then let the tracker go.
    for (int pick = 0; pick < 3; ++pick) {
        Signal<> s;
        int calls = 0;
        std::vector<Connection> cs;
        {
            ConnectionTracker tracker;
            for (int i = 0; i < 3; ++i) {
                cs.push_back(s.connect([&] { ++calls; }));
                cs.back().track(tracker);
            }
            Connection untracked = s.connect([&] { calls += 100; });
            cs[pick].disconnect();
            EXPECT_EQ(cs[pick]->tracker, nullptr);
            s.emit();
            EXPECT_EQ(calls, 102);
        }
        calls = 0;
        s.emit();
        EXPECT_EQ(calls, 100) << pick;
        for (auto& c : cs) EXPECT_EQ(c->signal, nullptr);
    }
}

TEST(ConnectionTracker, TrackingTwiceAsserts)
{
    Signal<> s;
    ConnectionTracker t1, t2;
    Connection c = s.connect([] {});
    c.track(t1);
    EXPECT_THROW(c.track(t2), AssertionFailedError);
    Connection empty;
    EXPECT_THROW(empty->refCount, AssertionFailedError);
}
