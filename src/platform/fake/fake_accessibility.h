#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/observer_list.h"
#include "platform/accessibility.h"

namespace quillbin::fake {

class FakeAccessibility final : public Accessibility {
public:
    bool trusted() override {
        calls.emplace_back("trusted");
        if (onTrustedCheck) onTrustedCheck();
        return isTrusted;
    }
    bool trustMayChange() override { return mayChange; }
    void prompt() override { calls.emplace_back("prompt"); }
    void openSettings() override { calls.emplace_back("openSettings"); }
    std::optional<std::string> untrustedExplanation() override { return explanation; }
    std::optional<UntrustedSummary> untrustedSummary() override { return summary; }
    bool explainsLimitsAtStart() override { return explainsAtStart; }
    Cancellable notifyTrustChanges(std::function<void()> handler) override {
        return trustObservers.add(std::move(handler));
    }
    // The platform tells of a change as it happens.
    void reportTrustChange() { trustObservers.notify(); }
    ObserverList trustObservers;
    std::optional<std::string> focusedRole(std::int64_t pid, std::chrono::duration<double> timeout) override {
        calls.emplace_back("focusedRole");
        focusQueries.push_back({pid, timeout.count()});
        auto it = focusedRoles.find(pid);
        return it == focusedRoles.end() ? std::nullopt : it->second;
    }

    // With `answerLater` set, focusedRoleLater keeps its handler in `pendingAnswers`
    // (a slow or hung accessibility bus) instead of answering at once.
    void focusedRoleLater(std::int64_t pid, std::chrono::duration<double> timeout, RoleHandler done) override {
        if (!answerLater) return Accessibility::focusedRoleLater(pid, timeout, std::move(done));
        calls.emplace_back("focusedRole");
        focusQueries.push_back({pid, timeout.count()});
        pendingAnswers.push_back(std::move(done));
    }

    bool isTrusted = true;
    std::optional<UntrustedSummary> summary;
    bool explainsAtStart = false;
    bool answerLater = false;
    std::vector<RoleHandler> pendingAnswers;
    bool mayChange = true;
    std::optional<std::string> explanation;
    // Runs at each trust check, to look at the world at that moment.
    std::function<void()> onTrustedCheck;
    std::vector<std::string> calls;
    // The focused element's role per process id; absent ids have none.
    std::map<std::int64_t, std::optional<std::string>> focusedRoles;
    struct FocusQuery {
        std::int64_t pid;
        double timeoutSeconds;
        bool operator==(const FocusQuery&) const = default;
    };
    std::vector<FocusQuery> focusQueries;
};

}  // namespace quillbin::fake
