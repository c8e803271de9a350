#pragma once

#include <functional>
#include <utility>

#include "platform/accessibility.h"
#include "platform/wayland/wayland_limits.h"

namespace quillbin::wayland {

// On Wayland, "trusted" means what the compositor allows: the clipboard can be
// watched (data-control) and the paste chord typed (virtual keyboard, or the
// keyboard of a RemoteDesktop portal session, which may come later), over a
// connection that is up. There is no setting to open: a compositor grants
// these protocols or it does not, so the place of the settings is taken by an
// explanation of what is missing.
class WaylandAccessibility final : public Accessibility {
public:
    WaylandAccessibility(bool capture, bool paste) : capture_(capture), paste_(paste) {}

    // Paste that a desktop portal grants later (or takes back): asked each time.
    void pasteFrom(std::function<bool()> pasteNow) { pasteNow_ = std::move(pasteNow); }
    // The connection to the compositor was lost (and is being made again), or is back.
    void setConnectionLost(bool lost) { lost_ = lost; }

    // Run instead of opening settings.
    void setExplanation(std::function<void()> explain) { explain_ = std::move(explain); }

    bool trusted() override { return !lost_ && capture_ && paste(); }
    // Whatever the compositor granted may be lost with the connection.
    bool trustMayChange() override { return capture_ || paste_ || static_cast<bool>(pasteNow_); }
    void prompt() override {}
    void openSettings() override {
        if (explain_) explain_();
    }
    // What the compositor withholds, instead of the X server's missing XTEST.
    std::optional<std::string> untrustedExplanation() override {
        const auto words = explanation();
        if (!words) return std::nullopt;
        return words->informative;
    }
    std::optional<UntrustedSummary> untrustedSummary() override {
        const auto words = explanation();
        if (!words) return std::nullopt;
        return UntrustedSummary{words->title, words->body};
    }
    // What the compositor withholds is told as the program starts
    // (WaylandServices::explainLimits).
    bool explainsLimitsAtStart() override { return true; }
    std::optional<std::string> focusedRole(std::int64_t, std::chrono::duration<double>) override {
        return std::nullopt;
    }

private:
    bool paste() const { return paste_ || (pasteNow_ && pasteNow_()); }
    std::optional<LimitsExplanation> explanation() const {
        if (lost_) return connectionLostExplanation();
        return limitsExplanation(capture_, paste());
    }

    bool capture_;
    bool paste_;
    bool lost_ = false;
    std::function<bool()> pasteNow_;
    std::function<void()> explain_;
};

}  // namespace quillbin::wayland
