/*
 * Checks the hand-driven queue that stands in for the main queue: tasks run only as the clock is
 * advanced, in order of deadline, and end with the handle that owns them.
 */
#include "platform/fake/fake_main_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quillbin::Seconds;
using quillbin::fake::FakeMainQueue;

TEST(FakeMainQueue, RunsTasksInDeadlineOrderAndCancelsOnDestruction) {
    FakeMainQueue queue;
    std::vector<std::string> ran;
    // The returned handle must be kept, since losing it cancels the task, as the inner block
    // shows.
    auto late = queue.asyncAfter(Seconds{0.5}, [&] { ran.push_back("late"); });
    auto early = queue.asyncAfter(Seconds{0.1}, [&] { ran.push_back("early"); });
    {
        auto dropped = queue.asyncAfter(Seconds{0.2}, [&] { ran.push_back("dropped"); });
    }
    queue.async([&] { ran.push_back("now"); });
    const auto start = queue.now();
    queue.advance(Seconds{0.3});
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "early"}));
    EXPECT_EQ(queue.now() - start, std::chrono::duration_cast<quillbin::TimePoint::duration>(Seconds{0.3}));
    queue.advance(Seconds{1});
    EXPECT_EQ(ran.back(), "late");
}

TEST(FakeMainQueue, RepeatingTimerFiresEveryIntervalUntilCancelled) {
    FakeMainQueue queue;
    int ticks = 0;
    auto timer = queue.repeating(Seconds{0.4}, [&] { ++ticks; });
    // The timer fires at 0.4 and 0.8 seconds; the next would be at 1.2.
    queue.advance(Seconds{1.0});
    EXPECT_EQ(ticks, 2);
    timer.cancel();
    queue.advance(Seconds{5.0});
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(queue.pendingCount(), 0u);
}
