#pragma once

#include <cstddef>
#include <deque>
#include <utility>

#include "platform/background_work.h"

namespace quillbin::fake {

// The worker by hand: submitted work waits until the test runs it. A finished
// work's `done` is posted to the main queue as the real worker posts it, so a
// test decides what runs before it; finish() runs the finished ones' `done` at
// once, and finishes or drops the waiting work as the test chose.
class FakeBackgroundWork final : public BackgroundWork {
public:
    explicit FakeBackgroundWork(MainQueue& queue) : queue_(queue) {}

    void submit(Task work, Task done) override { waiting_.push_back({std::move(work), std::move(done)}); }

    void finish(Seconds limit) override {
        lastFinishLimit = limit;
        if (finishDropsWaiting) {
            waiting_.clear();
        } else {
            while (!waiting_.empty()) runNextWork();
        }
        runFinished();
    }

    // Runs the oldest waiting work now, as the worker thread would.
    void runNext() { runNextWork(); }
    void runAll() {
        while (!waiting_.empty()) runNextWork();
    }
    std::size_t waitingCount() const { return waiting_.size(); }

    // finish() drops the work not yet run instead of running it (a quit that
    // came while the worker was busy for longer than its limit).
    bool finishDropsWaiting = false;
    Seconds lastFinishLimit{-1};

private:
    struct Item {
        Task work;
        Task done;
    };
    void runNextWork() {
        Item item = std::move(waiting_.front());
        waiting_.pop_front();
        item.work();
        finished_.push_back(std::move(item.done));
        queue_.async([this] { runFinished(); });
    }
    void runFinished() {
        while (!finished_.empty()) {
            Task done = std::move(finished_.front());
            finished_.pop_front();
            done();
        }
    }

    MainQueue& queue_;
    std::deque<Item> waiting_;
    std::deque<Task> finished_;
};

}  // namespace quillbin::fake
