#include "desktop/qt_main_queue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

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
    return done();
}

TEST(QtMainQueue, RunsTasksInDeadlineOrderAndDropsCancelledOnes) {
    QtMainQueue queue;
    std::string order;
    auto late = queue.asyncAfter(Seconds{0.12}, [&] { order += "c"; });
    auto dropped = queue.asyncAfter(Seconds{0.05}, [&] { order += "x"; });
    auto early = queue.asyncAfter(Seconds{0.06}, [&] { order += "b"; });
    queue.async([&] { order += "a"; });
    EXPECT_EQ(order, "") << "nothing runs before the loop turns";
    dropped = Cancellable();
    ASSERT_TRUE(runUntil([&] { return order.size() == 3; }));
    const auto start = queue.now();
    EXPECT_EQ(order, "abc");
    // The one-shot timers are gone; cancelling a spent handle is harmless.
    late.cancel();
    EXPECT_LT(queue.now() - start, std::chrono::seconds(1));
}

TEST(QtMainQueue, RepeatingTimerRunsInsideNestedLoopsUntilCancelledFromItsTask) {
    QtMainQueue queue;
    int runs = 0;
    Cancellable timer;
    QEventLoop modal;  // what a menu or a modal dialog runs
    timer = queue.repeating(Seconds{0.01}, [&] {
        if (++runs == 3) {
            timer.cancel();
            modal.quit();
        }
    });
    QTimer::singleShot(5000, &modal, &QEventLoop::quit);
    modal.exec();
    EXPECT_EQ(runs, 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 3);
}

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
