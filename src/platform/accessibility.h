#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/cancellable.h"

namespace quillbin {

// Whether this program may act on other applications (type keys into them, read
// their focused element), and the system's ways of granting that.
class Accessibility {
public:
    Accessibility() = default;
    Accessibility(const Accessibility&) = delete;
    Accessibility& operator=(const Accessibility&) = delete;
    virtual ~Accessibility() = default;

    virtual bool trusted() = 0;
    // False where the answer of trusted() is fixed for the whole session, so
    // there is nothing to watch for.
    virtual bool trustMayChange() { return true; }
    // A platform that learns of a change of trusted() as it happens (a broken
    // connection to the display server) calls `handler` on the main thread after
    // it, until the returned handle goes away; one that cannot returns an empty
    // handle.
    [[nodiscard]] virtual Cancellable notifyTrustChanges(std::function<void()> handler) {
        (void)handler;
        return {};
    }
    // Asks the system to show its own prompt for granting the permission.
    virtual void prompt() = 0;
    // Opens the place where the user grants the permission.
    virtual void openSettings() = 0;
    // Why trusted() is false, in the user's words, where this platform knows
    // better than the general text; nothing otherwise.
    virtual std::optional<std::string> untrustedExplanation() { return std::nullopt; }
    // Where this platform has no permission to speak of: a title and one
    // sentence saying what does not work, for the status icon's tool tip and the
    // report of a loss. Nothing where the permission's words fit.
    struct UntrustedSummary {
        std::string title;
        std::string body;
    };
    virtual std::optional<UntrustedSummary> untrustedSummary() { return std::nullopt; }
    // True where the session itself tells the user once, in a notification as
    // the program starts, what does not work in it: that is then not told again.
    virtual bool explainsLimitsAtStart() { return false; }
    // The role of the focused element in the application with process id `pid`
    // ("AXTextField", "AXTextArea", "AXComboBox" for the text-editing ones), asking
    // for at most `timeout`; nothing when there is none or the query fails.
    virtual std::optional<std::string> focusedRole(std::int64_t pid, std::chrono::duration<double> timeout) = 0;
    // The same answer, given later on the main thread so that nothing waits for
    // it; a platform where the query may block answers from elsewhere. `done` may
    // also never be called (a hung query): callers keep their own deadline.
    using RoleHandler = std::function<void(std::optional<std::string>)>;
    virtual void focusedRoleLater(std::int64_t pid, std::chrono::duration<double> timeout, RoleHandler done) {
        done(focusedRole(pid, timeout));
    }
};

}  // namespace quillbin
