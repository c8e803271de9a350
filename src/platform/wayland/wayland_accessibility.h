#pragma once

#include <functional>
#include <utility>

#include "platform/accessibility.h"
#include "platform/wayland/wayland_limits.h"

namespace quillbin::wayland {

// On Wayland, "trusted" means what the compositor allows, fixed for the session:
// the clipboard can be watched (data-control) and the paste chord typed
// (virtual keyboard). There is no setting to open: a compositor grants these
// protocols or it does not, so the place of the settings is taken by an
// explanation of what is missing.
class WaylandAccessibility final : public Accessibility {
public:
    WaylandAccessibility(bool capture, bool paste)
        : trusted_(capture && paste), limits_(limitsExplanation(capture, paste)) {}

    // Run instead of opening settings.
    void setExplanation(std::function<void()> explain) { explain_ = std::move(explain); }

    bool trusted() override { return trusted_; }
    bool trustMayChange() override { return false; }
    void prompt() override {}
    void openSettings() override {
        if (explain_) explain_();
    }
    // What the compositor withholds, instead of the X server's missing XTEST.
    std::optional<std::string> untrustedExplanation() override {
        if (!limits_) return std::nullopt;
        return limits_->informative;
    }
    std::optional<std::string> focusedRole(std::int64_t, std::chrono::duration<double>) override {
        return std::nullopt;
    }

private:
    bool trusted_;
    std::optional<LimitsExplanation> limits_;
    std::function<void()> explain_;
};

}  // namespace quillbin::wayland
