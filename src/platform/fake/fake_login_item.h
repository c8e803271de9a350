#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/login_item.h"

namespace quillbin::fake {

// A login item whose status the test sets; register and unregister succeed
// (moving the status) unless an error text is set for them.
class FakeLoginItem final : public LoginItem {
public:
    LoginItemStatus status() override { return current; }
    std::optional<std::string> registerItem() override {
        calls.emplace_back("register");
        if (onCall) onCall("register");
        if (registerError) return registerError;
        current = LoginItemStatus::enabled;
        return std::nullopt;
    }
    std::optional<std::string> unregisterItem() override {
        calls.emplace_back("unregister");
        if (onCall) onCall("unregister");
        if (unregisterError) return unregisterError;
        current = LoginItemStatus::notRegistered;
        return std::nullopt;
    }

    LoginItemStatus current = LoginItemStatus::notRegistered;
    std::optional<std::string> registerError;
    std::optional<std::string> unregisterError;
    // "register", "unregister" in call order.
    std::vector<std::string> calls;
    // Runs inside each call, to look at the world at that moment.
    std::function<void(const std::string&)> onCall;
};

}  // namespace quillbin::fake
