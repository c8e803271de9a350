/*
 * Runs a callback on a waiting thread unless the object is destroyed before the time is up.
 */
#include "test_deadline.h"

#include <cstdlib>
#include <string>

namespace quillbin::e2e {

TestDeadline::TestDeadline(std::chrono::seconds after, std::function<void()> onExpiry)
    : thread_([this, after, onExpiry = std::move(onExpiry)] {
          std::unique_lock lock(mutex_);
          if (!wake_.wait_for(lock, after, [this] { return cancelled_; })) onExpiry();
      }) {}

// Setting the flag under the mutex keeps the waiter from missing the wake-up. The join also waits
// for a callback that has already begun.
TestDeadline::~TestDeadline() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::chrono::seconds e2eTestDeadline(std::chrono::seconds timeout) {
    if (const char* value = std::getenv("QUILLBIN_E2E_TEST_DEADLINE_S")) {
        const long seconds = std::strtol(value, nullptr, 10);
        if (seconds > 0) return std::chrono::seconds(seconds);
    }
    // A 120 s timeout gives 105 s.
    return timeout - std::chrono::seconds(15);
}

}  // namespace quillbin::e2e
