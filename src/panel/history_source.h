#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "base/cancellable.h"
#include "store/clip_item.h"

namespace quillbin {

// What the panel needs of the clipboard history. The program's one
// ClipboardStore serves it through StoreHistorySource; tests use a list in memory.
class HistorySource {
public:
    HistorySource() = default;
    HistorySource(const HistorySource&) = delete;
    HistorySource& operator=(const HistorySource&) = delete;
    virtual ~HistorySource() = default;

    // Newest first.
    virtual const std::vector<ClipItem>& items() const = 0;
    virtual std::filesystem::path imagesDir() const = 0;
    // Calls `onChange` after every change of items() until the handle goes.
    [[nodiscard]] virtual Cancellable observe(std::function<void()> onChange) = 0;

    virtual void deleteItem(const Uuid& id) = 0;
    virtual void togglePin(const Uuid& id) = 0;
    // Puts the entry on the clipboard (and at the top of the history); false when it cannot.
    virtual bool copyToPasteboard(const ClipItem& item, bool plainText) = 0;
};

}  // namespace quillbin
