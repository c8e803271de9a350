#pragma once

// Outline of the store's public face, fixed so that the other subsystems can be
// written against it; the implementation may add private members freely.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "platform/cancellable.h"
#include "platform/main_queue.h"
#include "platform/pasteboard.h"
#include "platform/user_defaults.h"
#include "platform/workspace.h"
#include "store/clip_item.h"

namespace quillbin {

// The services the store reaches the system through; owned by the shell.
struct StoreServices {
    MainQueue& queue;
    Pasteboard& pasteboard;
    Workspace& workspace;
    UserDefaults& defaults;
};

class ClipboardStore {
public:
    // Creates the data folder with its images folder and loads history.json.
    ClipboardStore(StoreServices services, std::filesystem::path baseDir);
    ~ClipboardStore();
    ClipboardStore(const ClipboardStore&) = delete;
    ClipboardStore& operator=(const ClipboardStore&) = delete;

    // The process's store, installed by the composition root (tests install their own).
    static ClipboardStore& shared();
    static void setShared(ClipboardStore* store);

    const std::vector<ClipItem>& items() const;
    const std::filesystem::path& baseDir() const;
    const std::filesystem::path& imagesDir() const;

    // Tells `onChange` after every change of items(); stops when the handle goes.
    [[nodiscard]] Cancellable observe(std::function<void()> onChange);

    void start();
    void saveNow();
    void scheduleSave();
    void trim();

    void deleteItem(const Uuid& id);
    void togglePin(const Uuid& id);
    void clearUnpinned();

    // Puts the entry back on the clipboard; false when it cannot (clipboard untouched).
    bool copyToPasteboard(const ClipItem& item, bool plainText);
};

}  // namespace quillbin
