#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/key_tap.h"

namespace quillbin::x11 {

// The key rules' modifier bits for an X key event's modifier state: Control is
// Command, Shift is Shift, Alt (Mod1) is Option, Super (Mod4) is Control; Lock
// and NumLock are left out.
std::uint64_t keyFlagsFromX(std::uint16_t state);

// The paste chord (Ctrl+V, any lock state) caught with a synchronous passive grab
// on the root window while a file manager's window is active. Each caught press
// is shown to the filter and answered at once: replayed to the focused window
// (pass) or dropped (swallow). Other keys, and the chord elsewhere, never reach
// this program. Without an X connection nothing can be installed.
class X11KeyTap final : public KeyTap, private QAbstractNativeEventFilter {
public:
    // `frontIsFileManager` says whether the active window belongs to a file manager.
    explicit X11KeyTap(std::function<bool()> frontIsFileManager);
    ~X11KeyTap() override;

    bool install(Filter filter) override;
    // X never switches a grab off; this looks at the active window again.
    void reenable() override;
    void remove() override;

private:
    struct State;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void followActiveWindow();
    void grab();
    void ungrab();

    std::function<bool()> frontIsFileManager_;
    std::unique_ptr<State> state_;
    Filter filter_;
};

}  // namespace quillbin::x11
