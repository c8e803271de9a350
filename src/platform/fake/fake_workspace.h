/*
 * Reports the frontmost application the test has set, and records locations instead of opening
 * them.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/workspace.h"

namespace quillbin::fake {

class FakeWorkspace final : public Workspace {
public:
    std::optional<RunningApplication> frontmostApplication() override { return frontmost; }
    bool open(std::string_view location) override {
        // Recorded whatever openSucceeds says, so failed attempts are listed too.
        opened.emplace_back(location);
        return openSucceeds;
    }

    std::optional<RunningApplication> frontmost;
    std::vector<std::string> opened;
    bool openSucceeds = true;
};

}  // namespace quillbin::fake
