/*
 * Connects lambdas to a Signal, emits, and checks from recorded calls and reference counts who was
 * called and what was released. A Connection is a counted handle: dropping it leaves the slot
 * connected, while disconnect cuts the slot and clears the signal pointer that remaining handles
 * see. A ConnectionTracker groups connections and cuts those still live when it is destroyed or
 * told to disconnectAll. Signal and tracker may be destroyed in either order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/assertion_text.h"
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

TEST(Signal, ASlotThatDisconnectsDuringTheEmissionLeavesEveryOtherSlotCalledOnce)
{
    // Slot `actor` of four disconnects slot `victim` (itself or another), and may drop the
    // last handle to it.
    const struct {
        int actor, victim;
        bool dropHandle;
    } cases[] = {{0, 0, false}, {0, 0, true}, {1, 1, true}, {3, 3, true},
                 {1, 2, false}, {1, 2, true}, {2, 0, true}, {3, 0, true}};
    for (const auto& c : cases) {
        Signal<int> s;
        std::vector<int> calls;
        std::vector<Connection> handles(4);
        auto token = std::make_shared<int>(7);
        for (int k = 0; k < 4; ++k)
            handles[size_t(k)] = s.connect([&, k, token](int round) {
                calls.push_back(10 * round + k);
                // Only the first emission cuts. In the second the victim's handle may already be
                // empty, and using it would assert.
                if (k != c.actor || round != 1) return;
                handles[size_t(c.victim)].disconnect();
                if (c.dropHandle) handles[size_t(c.victim)].reset();
                // Reads the capture after the cut: when a slot cuts itself, its lambda must stay
                // alive until it returns, even with the last handle gone.
                calls.push_back(*token); // what the slot captured is still there
            });
        s.emit(1);
        std::vector<int> expected;
        for (int k = 0; k < 4; ++k) {
            // With actor 1 and victim 2 the calls are 10, 11, 7, 13; with actor 2 and victim 0
            // they are 10, 11, 12, 7, 13, since slot 0 has already run.
            if (k == c.victim && c.victim > c.actor) continue; // cut before its turn
            expected.push_back(10 + k);
            if (k == c.actor) expected.push_back(7);
        }
        EXPECT_EQ(calls, expected) << c.actor << " cuts " << c.victim << (c.dropHandle ? ", dropped" : "");
        calls.clear();
        s.emit(2);
        expected.clear();
        for (int k = 0; k < 4; ++k)
            if (k != c.victim) expected.push_back(20 + k);
        EXPECT_EQ(calls, expected) << c.actor << " cuts " << c.victim;
        // Dropping handles does not disconnect, so three lambdas keep their copy of token; a count
        // of 5 would mean the victim's was never released.
        handles.clear();
        EXPECT_EQ(token.use_count(), 4); // ours and the three connected slots'
    }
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
        // This handle is dropped at once, so the test holds nothing that keeps the connection when
        // s is destroyed.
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
            // Left out of the tracker and worth 100, so the sums tell both kinds apart: with one
            // of three tracked slots cut, 2 + 100 = 102.
            Connection untracked = s.connect([&] { calls += 100; });
            cs[pick].disconnect();
            EXPECT_EQ(cs[pick]->tracker, nullptr);
            s.emit();
            EXPECT_EQ(calls, 102);
        }
        // The tracker has gone with its block and taken the other two slots along; the untracked
        // slot stays connected although its handle is gone too.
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
    // The arrow operator itself asserts on an empty handle, before refCount is reached.
    EXPECT_THROW(empty->refCount, AssertionFailedError);
}

TEST(ConnectionTracker, TrackingAnEmptyOrDisconnectedHandleAsserts)
{
    Signal<> s;
    ConnectionTracker tracker;
    Connection empty;
    Connection cut = s.connect([] {});
    cut.disconnect();
    for (Connection* c : {&empty, &cut}) {
        // Matches the source text of the condition that track asserts, so rewording that condition
        // means changing this string.
        EXPECT_NE(vorn_test::assertionText([&] { c->track(tracker); }).find("'_c && _c->signal'"), std::string::npos);
        EXPECT_TRUE(tracker.empty());
    }
    tracker.disconnectAll(); // returns: nothing was put on the list
    Connection live = s.connect([] {});
    live.track(tracker);
    tracker.disconnectAll();
    EXPECT_EQ(live->signal, nullptr);
}
