#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/background_work.h"

namespace quillbin::desktop {

// The worker thread, started at the first submit; a finished work's `done` is
// posted to the Qt event loop of the thread that made this object.
class ThreadBackgroundWork final : public BackgroundWork {
public:
    ThreadBackgroundWork();
    // Drops the work not started and waits for the one under way; no `done`
    // runs after this.
    ~ThreadBackgroundWork() override;

    void submit(Task work, Task done) override;
    void finish(Seconds limit) override;

private:
    struct Item {
        Task work;
        Task done;
    };
    void run();
    void runFinished();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> waiting_;
    std::deque<Task> finished_;  // their work has run; `done` not yet
    bool working_ = false;
    bool stopping_ = false;
    std::thread thread_;
    QObject context_;  // the main thread's end; queued calls die with it
};

}  // namespace quillbin::desktop
