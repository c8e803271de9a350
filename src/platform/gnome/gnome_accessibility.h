#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/accessibility.h"

namespace quillbin::gnome {

// Under GNOME Shell, "trusted" means that the shell extension does the work:
// then capture, paste and the hotkey all work. Without it (the X11 back end
// through XWayland) copies are recorded and the chosen entry reaches the
// clipboard, but nothing is typed into Wayland windows: the explanation says
// so and what to do, in the notification told at start, and the title is what
// the status icon's warning says (where the AppIndicator extension shows it).
class GnomeAccessibility final : public Accessibility {
public:
    GnomeAccessibility() = default;
    GnomeAccessibility(std::string title, std::string explanation)
        : summary_(UntrustedSummary{std::move(title), explanation}), explanation_(std::move(explanation)) {}

    // Run instead of opening settings.
    void setExplanationAlert(std::function<void()> show) { show_ = std::move(show); }

    bool trusted() override { return !explanation_; }
    bool trustMayChange() override { return false; }
    void prompt() override {}
    void openSettings() override {
        if (show_) show_();
    }
    std::optional<std::string> untrustedExplanation() override { return explanation_; }
    std::optional<UntrustedSummary> untrustedSummary() override { return summary_; }
    bool explainsLimitsAtStart() override { return true; }
    std::optional<std::string> focusedRole(std::int64_t, std::chrono::duration<double>) override {
        return std::nullopt;
    }

private:
    std::optional<UntrustedSummary> summary_;
    std::optional<std::string> explanation_;
    std::function<void()> show_;
};

}  // namespace quillbin::gnome
