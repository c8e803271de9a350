/*
 * Passes each HistorySource call straight to one ClipboardStore, so panel code written against the
 * interface works on the program's real history. Nothing is cached here: a deletion or pin made
 * through this object shows up in whatever the store's items() returns next.
 */
#pragma once

#include "panel/history_source.h"
#include "store/clipboard_store.h"

namespace quillbin {

// The panel's view of the program's ClipboardStore.
class StoreHistorySource final : public HistorySource {
public:
    explicit StoreHistorySource(ClipboardStore& store) : store_(store) {}

    const std::vector<ClipItem>& items() const override { return store_.items(); }
    std::filesystem::path imagesDir() const override { return store_.imagesDir(); }
    Cancellable observe(std::function<void()> onChange) override {
        return store_.observe(std::move(onChange));
    }
    void deleteItem(const Uuid& id) override { store_.deleteItem(id); }
    void togglePin(const Uuid& id) override { store_.togglePin(id); }
    bool copyToPasteboard(const ClipItem& item, bool plainText) override {
        return store_.copyToPasteboard(item, plainText);
    }

private:
    // Borrowed, not owned: the store must outlive this object.
    ClipboardStore& store_;
};

}  // namespace quillbin
