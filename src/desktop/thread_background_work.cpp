/*
 * Runs submitted work one piece at a time on a single thread and brings each `done` back to the
 * thread that owns `context_`. An item goes from `waiting_` to the worker, then its `done` goes
 * through `finished_` to runFinished(). `mutex_` guards both queues and both flags, and neither
 * kind of task is called while it is held.
 */
#include "desktop/thread_background_work.h"

#include <QMetaObject>

#include <chrono>

namespace quillbin::desktop {

ThreadBackgroundWork::ThreadBackgroundWork() = default;

// The join must come before the members go, as the worker uses the mutex, the queues and
// `context_` until run() returns.
ThreadBackgroundWork::~ThreadBackgroundWork() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// `thread_` is read and set outside the lock, so submit() belongs to one thread. The item is
// queued first; a worker that is only starting finds it through its wait condition, even if it
// misses the notification.
void ThreadBackgroundWork::submit(Task work, Task done) {
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back({std::move(work), std::move(done)});
    }
    // Started on first use: a program that never keeps a picture never has it.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    changed_.notify_all();
}

void ThreadBackgroundWork::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) return;
        Item item = std::move(waiting_.front());
        waiting_.pop_front();
        working_ = true;
        lock.unlock();
        item.work();
        item.work = nullptr;  // what it held goes here, off the main thread
        lock.lock();
        working_ = false;
        finished_.push_back(std::move(item.done));
        changed_.notify_all();
        // One call is posted per item, but the first to run empties the queue: if two works end
        // before the event loop turns, it runs both `done`s and the second call finds nothing.
        QMetaObject::invokeMethod(&context_, [this] { runFinished(); }, Qt::QueuedConnection);
    }
}

void ThreadBackgroundWork::runFinished() {
    for (;;) {
        // `done` is taken out under the lock and called after it is released, so it may itself
        // call submit().
        Task done;
        {
            std::lock_guard lock(mutex_);
            if (finished_.empty()) return;
            done = std::move(finished_.front());
            finished_.pop_front();
        }
        done();
    }
}

// The limit covers only the wait for the queue to empty. Whatever has not started by then is
// dropped along with its `done`, while the work under way is waited for however long it takes. The
// `done`s of completed works then run here, before this returns, without needing the event loop.
void ThreadBackgroundWork::finish(Seconds limit) {
    {
        std::unique_lock lock(mutex_);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit);
        changed_.wait_until(lock, deadline, [this] { return waiting_.empty() && !working_; });
        waiting_.clear();
        changed_.wait(lock, [this] { return !working_; });
    }
    runFinished();
}

}  // namespace quillbin::desktop
