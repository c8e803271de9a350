#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/accessibility.h"

namespace quillbin::fake {

class FakeAccessibility final : public Accessibility {
public:
    bool trusted() override {
        calls.emplace_back("trusted");
        if (onTrustedCheck) onTrustedCheck();
        return isTrusted;
    }
    void prompt() override { calls.emplace_back("prompt"); }
    void openSettings() override { calls.emplace_back("openSettings"); }

    bool isTrusted = true;
    // Runs at each trust check, to look at the world at that moment.
    std::function<void()> onTrustedCheck;
    std::vector<std::string> calls;
};

}  // namespace quillbin::fake
