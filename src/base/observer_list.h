#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "base/cancellable.h"

namespace quillbin {

// Callbacks told about a change; each registration ends with its handle. A
// handle may outlive the list, and a callback may add or drop registrations,
// or destroy the list's owner, while it runs: a callback dropped (or a list
// destroyed) during a notification is not called after that.
class ObserverList {
public:
    ObserverList() = default;
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;
    ~ObserverList() { entries_->clear(); }

    [[nodiscard]] Cancellable add(std::function<void()> callback) {
        const auto key = nextKey_++;
        entries_->emplace(key, std::make_shared<std::function<void()>>(std::move(callback)));
        return Cancellable([weak = std::weak_ptr<Entries>(entries_), key] {
            if (auto entries = weak.lock()) entries->erase(key);
        });
    }

    void notify() const {
        // A snapshot, so that callbacks may add or remove registrations; the
        // entries stay readable even if a callback destroys this list.
        const auto entries = entries_;
        const Entries snapshot = *entries;
        for (const auto& [key, callback] : snapshot) {
            if (entries->count(key)) (*callback)();
        }
    }

    bool empty() const { return entries_->empty(); }

private:
    using Entries = std::map<std::uint64_t, std::shared_ptr<std::function<void()>>>;
    std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
    std::uint64_t nextKey_ = 0;
};

}  // namespace quillbin
