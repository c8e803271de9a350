#pragma once

#include "platform/accessibility.h"

namespace quillbin::wayland {

// On Wayland, "trusted" means what the compositor allows, fixed for the session:
// the clipboard can be watched (data-control) and the paste chord typed
// (virtual keyboard). There is no prompt to show: a compositor grants these
// protocols or it does not.
class WaylandAccessibility final : public Accessibility {
public:
    WaylandAccessibility(bool capture, bool paste) : trusted_(capture && paste) {}

    bool trusted() override { return trusted_; }
    bool trustMayChange() override { return false; }
    void prompt() override {}
    void openSettings() override {}
    std::optional<std::string> focusedRole(std::int64_t, std::chrono::duration<double>) override {
        return std::nullopt;
    }

private:
    bool trusted_;
};

}  // namespace quillbin::wayland
