#pragma once

#include <functional>

#include "platform/main_queue.h"

namespace quillbin {

// One worker thread for what would hold the main thread too long (checking and
// keeping a picture of up to a gigabyte of pixels). Work runs one at a time, in
// the order submitted; each work's `done` runs afterwards on the main thread,
// in the same order. Work touches only what it was given; `done` may touch
// anything the main thread does.
class BackgroundWork {
public:
    using Task = std::function<void()>;

    BackgroundWork() = default;
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;
    virtual ~BackgroundWork() = default;

    virtual void submit(Task work, Task done) = 0;
    // Before the program exits, on the main thread: waits up to `limit` for the
    // submitted work to run. Work not started by then is dropped (its `done`
    // never runs); work under way is finished. The `done` of every finished work
    // runs before this returns, in order.
    virtual void finish(Seconds limit) = 0;
};

}  // namespace quillbin
