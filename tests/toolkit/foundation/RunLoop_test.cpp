/*
 * Drives the shared main loop through its manual clock, where advance() moves time and fires due
 * timers, and through its system clock, where runUntil waits in real time.
 */
#include "foundation/RunLoop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using tk::RunLoop;

TEST(RunLoop, ManualClockFiresTimersInDeadlineOrderAtTheirDeadlines)
{
    auto& loop = RunLoop::main();
    std::vector<std::pair<std::string, double>> fired;
    auto start = loop.now();
    loop.after(0.8, [&] { fired.push_back({"b", loop.now() - start}); });
    loop.after(0.5, [&] { fired.push_back({"a", loop.now() - start}); });
    loop.after(0.8, [&] { fired.push_back({"c", loop.now() - start}); });
    auto late = loop.after(2.0, [&] { fired.push_back({"late", 0}); });

    // The advance of 0.4 stops short of the earliest deadline at 0.5. The next 0.5 reaches 0.9,
    // past 0.5 and 0.8 but not 2.0.
    loop.advance(0.4);
    EXPECT_TRUE(fired.empty());
    loop.advance(0.5);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0].first, "a");
    // The clock stands at each timer's own deadline while it fires, not at the 0.9 where the
    // advance ends.
    EXPECT_DOUBLE_EQ(fired[0].second, 0.5);
    EXPECT_EQ(fired[1].first, "b"); // equal deadlines keep scheduling order
    EXPECT_EQ(fired[2].first, "c");
    EXPECT_DOUBLE_EQ(loop.now() - start, 0.9);

    // Invalidating removes the 2.0 timer, so the advance to 5.9 fires nothing and no timer stays
    // pending.
    late->invalidate();
    loop.advance(5);
    EXPECT_EQ(fired.size(), 3u);
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

TEST(RunLoop, RepeatingTimerFiresEachIntervalUntilInvalidatedFromInside)
{
    auto& loop = RunLoop::main();
    int count = 0;
    loop.scheduleTimer(1.0, true, [&](tk::Timer& t) {
        if (++count == 3)
            t.invalidate();
    });
    // The 2.5 covers fires at 1.0 and 2.0. The third, at 3.0, invalidates the timer, so nothing
    // fires through 12.5.
    loop.advance(2.5);
    EXPECT_EQ(count, 2);
    loop.advance(10);
    EXPECT_EQ(count, 3);
}

TEST(RunLoop, TimerScheduledByATimerWithinTheAdvanceFiresInTheSameAdvance)
{
    auto& loop = RunLoop::main();
    std::vector<double> at;
    auto start = loop.now();
    loop.after(0.2, [&] {
        at.push_back(loop.now() - start);
        // Scheduled at 0.2 for a deadline of 0.5, which lies inside the same 1.0 advance.
        loop.after(0.3, [&] { at.push_back(loop.now() - start); });
    });
    loop.advance(1);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_DOUBLE_EQ(at[1], 0.5);
}

TEST(RunLoop, PostedClosuresRunLaterInOrderAlsoFromOtherThreads)
{
    auto& loop = RunLoop::main();
    std::vector<int> order;
    loop.post([&] { order.push_back(1); });
    loop.post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty()); // never inside the call
    std::thread worker([&] { loop.post([&] { order.push_back(3); }); });
    worker.join();
    EXPECT_TRUE(loop.runUntil([&] { return order.size() == 3; }, 2.0));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(RunLoop, RunUntilGivesUpAfterTheRealTimeout)
{
    auto& loop = RunLoop::main();
    auto t0 = g_get_monotonic_time();
    // The predicate never holds, so runUntil returns false after about 0.2 seconds of real time.
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0.2));
    auto elapsed = (g_get_monotonic_time() - t0) / 1e6;
    EXPECT_GE(elapsed, 0.19);
    EXPECT_LT(elapsed, 2.0);
}

TEST(RunLoop, SystemClockWakesTheLoopAtTheDeadline)
{
    auto& loop = RunLoop::main();
    loop.useSystemClock();
    bool fired = false;
    loop.after(0.05, [&] { fired = true; });
    EXPECT_TRUE(loop.runUntil([&] { return fired; }, 2.0));
    // The other tests here rely on advance() moving a manual clock.
    loop.useManualClock();
}
