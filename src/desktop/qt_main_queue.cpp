#include "desktop/qt_main_queue.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace quillbin::desktop {

namespace {

// Coarse timers may be 5 % late: fine for long intervals, not for a 0.1 s paste delay.
constexpr Seconds kPreciseUpTo{2.0};

}  // namespace

QtMainQueue::QtMainQueue() = default;

QtMainQueue::~QtMainQueue() = default;

TimePoint QtMainQueue::now() const { return WallClock::now(); }

void QtMainQueue::async(Task task) {
    QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}

Cancellable QtMainQueue::asyncAfter(Seconds delay, Task task) {
    return startTimer(delay, false, std::move(task));
}

Cancellable QtMainQueue::repeating(Seconds interval, Task task) {
    return startTimer(interval, true, std::move(task));
}

Cancellable QtMainQueue::startTimer(Seconds interval, bool repeat, Task task) {
    auto* timer = new QTimer(&context_);
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(interval, Seconds{0}));
    timer->setInterval(ms);
    timer->setSingleShot(!repeat);
    timer->setTimerType(interval <= kPreciseUpTo ? Qt::PreciseTimer : Qt::CoarseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, repeat, task = std::move(task)] {
        // A one-shot timer goes away after its run; deleteLater because the task
        // may still be running from it (and may cancel its own handle).
        if (!repeat) timer->deleteLater();
        task();
    });
    timer->start();
    QPointer<QTimer> guard(timer);
    return Cancellable([guard] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    });
}

}  // namespace quillbin::desktop
