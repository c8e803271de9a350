/*
 * Checks the task queue that runs on Qt's event loop. Tasks run only while that loop turns, so
 * each test turns it itself, through processEvents() or a nested QEventLoop. The handle returned
 * for a delayed or repeating task controls its life: cancelling or replacing the handle drops the
 * task.
 */
#include "desktop/qt_main_queue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace quillbin::desktop {
namespace {

// Runs the event loop until `done` holds or five seconds pass.
bool runUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    // Asked once more, so a condition met during the last turn counts even if the deadline has
    // passed.
    return done();
}

TEST(QtMainQueue, RunsTasksInDeadlineOrderNeverBeforeTheirDelayAndDropsCancelledOnes) {
    using namespace std::chrono_literals;
    QtMainQueue queue;
    std::string order;
    std::map<char, std::chrono::steady_clock::duration> ranAfter;
    // Read before anything is queued, so each measured time covers at least the task's whole
    // delay.
    const auto start = std::chrono::steady_clock::now();
    auto record = [&](char name) {
        order += name;
        ranAfter[name] = std::chrono::steady_clock::now() - start;
    };
    // Queued out of deadline order on purpose. The handles of b and c are kept because letting go
    // of one would cancel its task.
    auto late = queue.asyncAfter(Seconds{0.12}, [&] { record('c'); });
    auto dropped = queue.asyncAfter(Seconds{0.05}, [&] { record('x'); });
    auto early = queue.asyncAfter(Seconds{0.06}, [&] { record('b'); });
    queue.async([&] { record('a'); });
    EXPECT_EQ(order, "") << "nothing runs before the loop turns";
    // Overwriting the handle cancels x. Due at 50 ms, it would otherwise run ahead of b and show
    // up in `order`.
    dropped = Cancellable();
    ASSERT_TRUE(runUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, "abc");
    // A loaded machine may run a task late, never early.
    EXPECT_GE(ranAfter['b'], 60ms);
    EXPECT_GE(ranAfter['c'], 120ms);
    // Cancelling a spent handle is harmless, and nothing runs a second time.
    late.cancel();
    // Longer than the longest delay of 120 ms, so a task that was queued again would have time to
    // show.
    QDeadlineTimer settle(150);
    while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(order, "abc");
}

TEST(QtMainQueue, RepeatingTimerRunsInsideNestedLoopsUntilCancelledFromItsTask) {
    QtMainQueue queue;
    int runs = 0;
    // Declared ahead of the task, which captures it by reference to cancel itself while it is
    // running.
    Cancellable timer;
    QEventLoop modal;  // what a menu or a modal dialog runs
    timer = queue.repeating(Seconds{0.01}, [&] {
        if (++runs == 3) {
            timer.cancel();
            modal.quit();
        }
    });
    // Ends the nested loop if the timer never gets to three runs, so the test fails instead of
    // hanging.
    QTimer::singleShot(5000, &modal, &QEventLoop::quit);
    modal.exec();
    EXPECT_EQ(runs, 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 3);
}

// Destroying the queue drops both its delayed and its immediate tasks, and a handle left over can
// still be cancelled. The 50 ms wait outlasts the 10 ms delay.
TEST(QtMainQueue, HandlesOutliveTheQueue) {
    Cancellable pending;
    bool ran = false;
    {
        QtMainQueue queue;
        pending = queue.asyncAfter(Seconds{0.01}, [&] { ran = true; });
        queue.async([&] { ran = true; });
    }
    QCoreApplication::processEvents();
    QDeadlineTimer wait(50);
    while (!wait.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    pending.cancel();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace quillbin::desktop
