#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/observer_list.h"
#include "panel/history_source.h"

namespace quillbin::fake {

// A history in memory with the store's editing rules: deleting removes the
// entry, pinning flips the flag in place, copying moves the entry to the top.
class FakeHistorySource final : public HistorySource {
public:
    const std::vector<ClipItem>& items() const override { return list; }
    std::filesystem::path imagesDir() const override { return images; }
    Cancellable observe(std::function<void()> onChange) override { return observers.add(std::move(onChange)); }

    void deleteItem(const Uuid& id) override {
        auto it = find(id);
        if (it == list.end()) return;
        list.erase(it);
        observers.notify();
    }
    void togglePin(const Uuid& id) override {
        auto it = find(id);
        if (it == list.end()) return;
        it->pinned = !it->pinned;
        observers.notify();
    }
    bool copyToPasteboard(const ClipItem& item, bool plainText) override {
        copied.push_back({item.text, plainText});
        auto it = find(item.id);
        if (it != list.end()) std::rotate(list.begin(), it, it + 1);
        observers.notify();
        return true;
    }
    // Replaces the whole list, as a store change would.
    void set(std::vector<ClipItem> items) {
        list = std::move(items);
        observers.notify();
    }

    struct Copy {
        std::string text;
        bool plainText;
    };
    std::vector<ClipItem> list;
    std::filesystem::path images = "/data/images";
    std::vector<Copy> copied;
    ObserverList observers;

private:
    std::vector<ClipItem>::iterator find(const Uuid& id) {
        return std::find_if(list.begin(), list.end(), [&](const ClipItem& item) { return item.id == id; });
    }
};

}  // namespace quillbin::fake
