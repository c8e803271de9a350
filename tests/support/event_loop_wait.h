#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace quillbin {

// Runs the event loop until `condition` holds or `ms` have passed.
template <typename Condition>
bool waitFor(Condition condition, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace quillbin
