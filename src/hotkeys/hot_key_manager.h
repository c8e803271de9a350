#pragma once

#include <functional>
#include <optional>

#include "hotkeys/hot_key_preset.h"
#include "base/cancellable.h"
#include "platform/hotkey_service.h"
#include "platform/main_queue.h"

namespace quillbin {

// Holds the one registered global hotkey and calls `onPress` when it is pressed.
class HotKeyManager {
public:
    HotKeyManager(HotKeyService& service, MainQueue& queue);
    ~HotKeyManager();
    HotKeyManager(const HotKeyManager&) = delete;
    HotKeyManager& operator=(const HotKeyManager&) = delete;

    // The process's manager, installed by the composition root (tests install their own).
    static HotKeyManager& shared();
    static void setShared(HotKeyManager* manager);

    // Run on a later turn of the main queue after each press; looked up when that
    // turn comes, so a press while it is empty does nothing.
    std::function<void()> onPress;

    // Makes `preset` the one registered hotkey. The previous one is released first,
    // so after false no hotkey is registered at all. (`register` is a C++ keyword.)
    bool registerHotKey(HotKeyPreset preset);

private:
    HotKeyService& service_;
    MainQueue& queue_;
    // Installed on the first registration and kept for the manager's lifetime.
    Cancellable pressedHandler_;
    bool handlerInstalled_ = false;
    std::optional<Cancellable> hotKeyRef_;
};

}  // namespace quillbin
