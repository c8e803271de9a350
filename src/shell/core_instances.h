#pragma once

#include <filesystem>

#include "finder_paste/finder_image_paster.h"
#include "hotkeys/hot_key_manager.h"
#include "permissions/permission_monitor.h"
#include "platform/key_synth.h"
#include "store/clipboard_store.h"

namespace quillbin {

// Every service the core's single instances reach the system through; owned by
// the composition root.
struct CoreServices {
    MainQueue& queue;
    Pasteboard& pasteboard;
    Workspace& workspace;
    UserDefaults& defaults;
    Accessibility& accessibility;
    Alerts& alerts;
    Logger& logger;
    KeySynth& keySynth;
    HotKeyService& hotKeyService;
    KeyTap& pasteChordTap;
    FileManagerBridge& fileManagerBridge;
    Notifications& notifications;
    // Where offered pictures are checked off the main thread (see StoreServices).
    BackgroundWork* background = nullptr;
};

// The core's single instances in launch order: the store (which loads the
// history first), Paster, the hotkey manager, the file-manager image paster and
// the permission monitor. Each is the shared instance, and Paster stays
// installed, for as long as this object lives, so there is one at a time; the
// AppDelegate, which takes them through shared(), must be made after it and be
// gone before it.
class CoreInstances {
public:
    CoreInstances(const CoreServices& services, const std::filesystem::path& dataDir);
    ~CoreInstances();
    CoreInstances(const CoreInstances&) = delete;
    CoreInstances& operator=(const CoreInstances&) = delete;

    ClipboardStore store;
    HotKeyManager hotKeys;
    FinderImagePaster finderImagePaster;
    PermissionMonitor permissionMonitor;
};

}  // namespace quillbin
