/*
 * Builds the core objects over one set of services, then publishes them as shared instances and
 * installs Paster.
 */
#include "shell/core_instances.h"

#include "hotkeys/paster.h"

namespace quillbin {

CoreInstances::CoreInstances(const CoreServices& s, const std::filesystem::path& dataDir)
    : store({s.queue, s.pasteboard, s.workspace, s.defaults, &s.logger, s.background}, dataDir),
      hotKeys(s.hotKeyService, s.queue),
      finderImagePaster({s.queue, s.pasteboard, s.workspace, s.defaults, s.accessibility, s.pasteChordTap,
                         s.fileManagerBridge, s.alerts, s.logger}),
      permissionMonitor({s.queue, s.accessibility, s.notifications, s.alerts, s.logger}) {
    // Publishing begins once all four members are built, so their constructors must not count on
    // this body having set a shared instance or installed Paster.
    ClipboardStore::setShared(&store);
    Paster::install({s.queue, s.accessibility, s.keySynth, s.alerts});
    HotKeyManager::setShared(&hotKeys);
    FinderImagePaster::setShared(&finderImagePaster);
    PermissionMonitor::setShared(&permissionMonitor);
}

// Each member withdraws itself as the shared instance when it is destroyed.
CoreInstances::~CoreInstances() { Paster::uninstall(); }

}  // namespace quillbin
