#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quillbin::e2e {

// Calls `onExpiry` on a thread of its own if it is still alive after `after`:
// a test that hangs ends what it started before the test runner's timeout kills
// the test process, which then could clean up nothing.
class TestDeadline {
public:
    TestDeadline(std::chrono::seconds after, std::function<void()> onExpiry);
    ~TestDeadline();
    TestDeadline(const TestDeadline&) = delete;
    TestDeadline& operator=(const TestDeadline&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool cancelled_ = false;
    std::thread thread_;
};

// How long an end-to-end test may run before its deadline: the test runner's
// timeout less a margin for the cleaning up; QUILLBIN_E2E_TEST_DEADLINE_S overrides.
// `timeout`: a test's own runner timeout, where it differs from the usual one.
std::chrono::seconds e2eTestDeadline(std::chrono::seconds timeout = std::chrono::seconds(QUILLBIN_E2E_TEST_TIMEOUT_S));

}  // namespace quillbin::e2e
