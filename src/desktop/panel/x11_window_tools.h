#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAbstractNativeEventFilter;
class QWidget;

// Window-manager requests the panel needs beyond what Qt offers. Each does
// nothing on a platform other than X11 (offscreen in tests).
namespace quillbin::desktop::x11_window_tools {

// Puts the window on every workspace (_NET_WM_DESKTOP 0xFFFFFFFF and the sticky state).
void showOnAllWorkspaces(QWidget& window);

// True when a compositing manager runs, so that translucent windows show through.
bool compositingManagerRunning();

// Whether the window manager's active window belongs to the process `pid`;
// nothing when that cannot be told (no X11, no window manager).
std::optional<bool> activeWindowBelongsTo(std::int64_t pid);

// Whether the window manager's active window is `window`; nothing when that
// cannot be told.
std::optional<bool> isActiveWindow(std::uintptr_t window);
// Whether the X input focus is on `window`; nothing without an X server.
std::optional<bool> hasInputFocus(std::uintptr_t window);

// Calls `onChange` after each change of the window manager's active window,
// until the returned watcher goes. Nothing is watched without X11.
std::unique_ptr<QAbstractNativeEventFilter> watchActiveWindow(std::function<void()> onChange);

// Whether a window manager manages `window` now: its WM_STATE is Normal or
// Iconic. After the window is hidden this stays true until the manager has
// finished withdrawing it; nothing when that cannot be told (no X11).
std::optional<bool> isManaged(std::uintptr_t window);

// Calls `onChange` after each change of `window`'s WM_STATE, until the
// returned watcher goes. Nothing is watched without X11.
std::unique_ptr<QAbstractNativeEventFilter> watchManagedState(std::uintptr_t window, std::function<void()> onChange);

// Asks for `window` to be mapped again, bypassing Qt, which takes it as shown
// already. Nothing happens to a window that is mapped.
void mapWindow(std::uintptr_t window);

// Asks the window manager to focus `window` as the user's own request (the
// hotkey was theirs), which focus-stealing prevention lets through.
void activateWindow(std::uintptr_t window);

// Asks the window manager to focus the topmost window of the process `pid`;
// false when it has no window.
bool activateProcessWindow(std::int64_t pid);

}  // namespace quillbin::desktop::x11_window_tools
