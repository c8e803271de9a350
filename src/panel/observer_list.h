#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/cancellable.h"

namespace quillbin {

// Callbacks told about a change; each registration ends with its handle. A
// handle may outlive the list, and a callback may drop registrations while it runs.
class ObserverList {
public:
    ObserverList() : entries_(std::make_shared<Entries>()) {}
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    [[nodiscard]] Cancellable add(std::function<void()> callback) {
        const auto key = nextKey_++;
        (*entries_)[key] = std::make_shared<std::function<void()>>(std::move(callback));
        return Cancellable([weak = std::weak_ptr<Entries>(entries_), key] {
            if (auto entries = weak.lock()) entries->erase(key);
        });
    }

    void notify() const {
        // A snapshot, so that callbacks may add or remove registrations.
        const Entries snapshot = *entries_;
        for (const auto& [key, callback] : snapshot) {
            if (entries_->count(key)) (*callback)();
        }
    }

private:
    using Entries = std::map<std::uint64_t, std::shared_ptr<std::function<void()>>>;
    std::shared_ptr<Entries> entries_;
    std::uint64_t nextKey_ = 0;
};

}  // namespace quillbin
