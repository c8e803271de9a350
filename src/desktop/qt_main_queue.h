#pragma once

#include <QObject>

#include "platform/main_queue.h"

namespace quillbin::desktop {

// The main queue on the Qt event loop. Timers are Qt timers, so they keep
// firing while menus and modal dialogs run their own loops. Handles may outlive
// the queue: cancelling them then does nothing.
class QtMainQueue final : public MainQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;

    TimePoint now() const override;
    void async(Task task) override;
    [[nodiscard]] Cancellable asyncAfter(Seconds delay, Task task) override;
    [[nodiscard]] Cancellable repeating(Seconds interval, Task task) override;

private:
    Cancellable startTimer(Seconds interval, bool repeat, Task task);

    QObject context_;  // parent of every timer; destroying it stops them all
};

}  // namespace quillbin::desktop
