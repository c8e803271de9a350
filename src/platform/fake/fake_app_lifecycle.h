#pragma once

#include <functional>

#include "platform/app_lifecycle.h"

namespace quillbin::fake {

// Counts quit requests and runs the will-terminate work the test hands it, as
// the real program does before its event loop ends.
class FakeAppLifecycle final : public AppLifecycle {
public:
    void terminate() override {
        ++terminateCount;
        if (willTerminate) willTerminate();
    }

    int terminateCount = 0;
    std::function<void()> willTerminate;
};

}  // namespace quillbin::fake
