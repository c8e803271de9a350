// Editing the history: deleting, pinning and clearing entries.
#include <algorithm>

#include "store/clipboard_store.h"

namespace quillbin {

void ClipboardStore::deleteItem(const Uuid& id) {
    const auto index = indexOf(id);
    if (!index) return;
    const auto it = items_.begin() + static_cast<std::ptrdiff_t>(*index);
    // The files and the index entry go first, as both calls read the item that the erase then
    // destroys.
    removeFiles(*it);
    index_.erase(*it);
    items_.erase(it);
    notify();
    scheduleSave();
}

void ClipboardStore::togglePin(const Uuid& id) {
    const auto index = indexOf(id);
    if (!index) return;
    // The pin state is no part of an index key, so the index needs no update.
    items_[*index].pinned = !items_[*index].pinned;
    notify();
    scheduleSave();
}

void ClipboardStore::clearUnpinned() {
    // Both groups keep their order: A, B (pinned), C, D (pinned) becomes B, D, A, C, and the tail
    // from A on is dropped.
    const auto firstUnpinned = std::stable_partition(items_.begin(), items_.end(),
                                                     [](const ClipItem& item) { return item.pinned; });
    const bool removed = firstUnpinned != items_.end();
    for (auto it = firstUnpinned; it != items_.end(); ++it) {
        removeFiles(*it);
        index_.erase(*it);
    }
    items_.erase(firstUnpinned, items_.end());
    if (removed) notify();
    scheduleSave();  // also when nothing was removed
}

}  // namespace quillbin
