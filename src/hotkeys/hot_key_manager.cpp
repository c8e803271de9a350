#include "hotkeys/hot_key_manager.h"

#include "base/shared_instance.h"

namespace quillbin {

namespace {
HotKeyManager* sharedManager = nullptr;

// The press is handled on a later turn so the platform's event dispatch returns
// first; the manager is reached through `shared` at that time, not captured.
void runOnPress() {
    if (!sharedManager || !sharedManager->onPress) return;
    auto onPress = sharedManager->onPress;  // the callback may replace itself
    onPress();
}
}  // namespace

HotKeyManager::HotKeyManager(HotKeyService& service, MainQueue& queue) : service_(service), queue_(queue) {}

HotKeyManager::~HotKeyManager() {
    if (sharedManager == this) sharedManager = nullptr;
}

HotKeyManager& HotKeyManager::shared() {
    return requireShared(sharedManager, "HotKeyManager");
}

void HotKeyManager::setShared(HotKeyManager* manager) { sharedManager = manager; }

bool HotKeyManager::registerHotKey(HotKeyPreset preset) {
    hotKeyRef_.reset();  // releases the previous chord
    if (!handlerInstalled_) {
        pressedHandler_ = service_.installPressedHandler([&queue = queue_] { queue.async(runOnPress); });
        handlerInstalled_ = true;
    }
    hotKeyRef_ = service_.registerHotKey(preset.keyCode(), preset.carbonModifiers());
    return hotKeyRef_.has_value();
}

}  // namespace quillbin
