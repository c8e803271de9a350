#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/notifications.h"

namespace quillbin::fake {

// Records what was asked and shown. Authorisation questions wait until the test
// answers them; the test also plays the user clicking a notification.
class FakeNotifications final : public Notifications {
public:
    struct Posted {
        std::string identifier;
        std::string title;
        std::string body;
        NotificationSound sound;
        bool operator==(const Posted&) const = default;
    };

    void requestAuthorization(NotificationOptions options, std::function<void(bool)> completion) override {
        calls.emplace_back("requestAuthorization");
        authorizationRequests.push_back(options);
        pendingAuthorizations_.push_back(std::move(completion));
    }
    void post(const std::string& identifier, const std::string& title, const std::string& body,
              NotificationSound sound) override {
        calls.emplace_back("post");
        posted.push_back({identifier, title, body, sound});
        std::erase(delivered, identifier);
        delivered.push_back(identifier);
    }
    void removeDelivered(const std::vector<std::string>& identifiers) override {
        calls.emplace_back("removeDelivered");
        removals.push_back(identifiers);
        for (const auto& id : identifiers) std::erase(delivered, id);
    }
    Cancellable setDelegate(NotificationDelegate& delegate) override {
        calls.emplace_back("setDelegate");
        *delegate_ = &delegate;
        return Cancellable([slot = std::weak_ptr(delegate_), target = &delegate] {
            if (auto s = slot.lock(); s && *s == target) *s = nullptr;
        });
    }

    // Gives every waiting authorisation question this answer.
    void answerAuthorizations(bool granted) {
        auto pending = std::exchange(pendingAuthorizations_, {});
        for (auto& completion : pending) completion(granted);
    }
    std::size_t pendingAuthorizations() const { return pendingAuthorizations_.size(); }

    NotificationDelegate* delegate() const { return *delegate_; }
    // The user clicks a notification; true when the delegate called its completion
    // before returning.
    bool click(const std::string& identifier) {
        bool completed = false;
        if (auto* d = delegate()) d->didReceive(identifier, [&completed] { completed = true; });
        return completed;
    }
    // A notification arrives while the program is in front: the delegate's answer,
    // if it gave one before returning.
    std::optional<NotificationOptions> present(const std::string& identifier) {
        std::optional<NotificationOptions> answer;
        if (auto* d = delegate()) d->willPresent(identifier, [&answer](NotificationOptions o) { answer = o; });
        return answer;
    }

    std::vector<NotificationOptions> authorizationRequests;
    std::vector<Posted> posted;
    std::vector<std::vector<std::string>> removals;
    // Identifiers of the notifications on screen now, oldest first.
    std::vector<std::string> delivered;
    // "requestAuthorization", "post", "removeDelivered", "setDelegate" in call order.
    std::vector<std::string> calls;

private:
    std::vector<std::function<void(bool)>> pendingAuthorizations_;
    std::shared_ptr<NotificationDelegate*> delegate_ = std::make_shared<NotificationDelegate*>(nullptr);
};

}  // namespace quillbin::fake
