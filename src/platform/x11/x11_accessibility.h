#pragma once

#include <memory>

#include "base/observer_list.h"
#include "platform/accessibility.h"

namespace quillbin::x11 {

// X11 has no per-application permission for typing into other windows: any
// client may, given the XTEST extension. So "trusted" means the server offers
// XTEST, and there is nothing to prompt for and no settings page to open.
class X11Accessibility final : public Accessibility {
public:
    X11Accessibility();
    ~X11Accessibility() override;

    bool trusted() override;
    // XTEST is there for the whole connection or not at all; only the test
    // switch (test_trust_source.h) changes the answer.
    bool trustMayChange() override;
    // Told when an X connection breaks (see connectionLost).
    Cancellable notifyTrustChanges(std::function<void()> handler) override;
    // After connectionLost: what stopped working.
    std::optional<std::string> untrustedExplanation() override;
    // The X connection of the clipboard or of the key tap broke (main thread):
    // capture or paste no longer works, so the program is not trusted from now on.
    void connectionLost();
    // Nothing to do on X11 (end-to-end tests see them: test_trust_source.h).
    void prompt() override;
    void openSettings() override;
    // Through AT-SPI2 (see atspi_focus.h), on the calling thread.
    std::optional<std::string> focusedRole(std::int64_t pid, std::chrono::duration<double> timeout) override;
    // On a thread of its own, the only one that ever calls into libatspi (which
    // dispatches D-Bus re-entrantly while it waits). While an earlier query is
    // still stuck in a hung bus, the answer is "unknown" at once.
    void focusedRoleLater(std::int64_t pid, std::chrono::duration<double> timeout, RoleHandler done) override;
    // Connects to the accessibility bus on that thread, so that the first query
    // does not pay for it.
    void connectEarly();

private:
    class Worker;
    struct Delivery;
    std::shared_ptr<Worker> worker_;
    std::shared_ptr<Delivery> delivery_;
    bool connectionLost_ = false;
    ObserverList trustObservers_;
};

}  // namespace quillbin::x11
