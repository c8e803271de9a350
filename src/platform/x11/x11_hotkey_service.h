#pragma once

#include <memory>

#include "base/lifetime.h"
#include "platform/hotkey_service.h"

namespace quillbin::x11 {

// Global hotkeys as passive key grabs on the root window. Command is Super
// (Mod4), Option is Alt (Mod1); each chord is grabbed with every NumLock and
// CapsLock combination so that those locks do not disable it. Without an X
// connection nothing can be registered.
class X11HotKeyService final : public HotKeyService {
public:
    X11HotKeyService();
    ~X11HotKeyService() override;

    Cancellable installPressedHandler(PressedHandler handler) override;
    std::optional<Cancellable> registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) override;

private:
    struct State;
    class PressFilter;
    std::unique_ptr<State> state_;
    std::unique_ptr<PressFilter> filter_;
    Lifetime lifetime_;  // last, so the grab handles see it end first
};

}  // namespace quillbin::x11
