#pragma once

#include <chrono>
#include <functional>

#include "base/cancellable.h"

namespace quillbin {

using WallClock = std::chrono::system_clock;
using TimePoint = WallClock::time_point;
using Seconds = std::chrono::duration<double>;

// The one thread of control. Everything the core schedules runs here, in order.
// The core never reads the clock or sleeps on its own; it asks this seam.
class MainQueue {
public:
    using Task = std::function<void()>;

    MainQueue() = default;
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;
    virtual ~MainQueue() = default;

    // Wall-clock time: history dates and file names are made from it.
    virtual TimePoint now() const = 0;
    // Runs the task on a later turn of the queue, after the current work returns.
    virtual void async(Task task) = 0;
    // Runs the task once, `delay` from now. Destroying or cancelling the handle
    // before then drops the task; release() makes it fire-and-forget.
    [[nodiscard]] virtual Cancellable asyncAfter(Seconds delay, Task task) = 0;
    // Runs the task every `interval` (first run one interval from now) until
    // the handle is destroyed or cancelled. Timers keep firing while menus and
    // modal dialogs run.
    [[nodiscard]] virtual Cancellable repeating(Seconds interval, Task task) = 0;
};

}  // namespace quillbin
