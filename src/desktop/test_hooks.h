#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "desktop/tray/qt_status_bar.h"
#include "hotkeys/hot_key_manager.h"
#include "panel/panel_controller.h"
#include "base/cancellable.h"
#include "platform/hotkey_service.h"

// Switches for the end-to-end tests and the whole-process figures. They exist
// only in a build configured with QUILLBIN_TEST_HOOKS=ON (never the installed
// program: there every function here passes through or does nothing). Each is
// off unless its environment variable is "1":
//   QUILLBIN_TEST_LOG_HOTKEY       every hotkey registration and press on stderr
//   QUILLBIN_TEST_PASTE_ON_HOTKEY  a press pastes the newest entry instead
//   QUILLBIN_TEST_DUMP_MENU        each status menu shown, read back from its entries
//   QUILLBIN_TEST_REPORT_READY     "quillbin: ready …" once the tray icon is on screen
//   QUILLBIN_TEST_LOG_HISTORY      "test-hook: history changed" after each change of the list
//   QUILLBIN_TEST_LOG_CLIPBOARD    what the clipboard manager did when an owner went away
//                                  (read by the X11 clipboard adapter)
//   QUILLBIN_TEST_LOG_PANEL        each change of the panel's search text on stderr
//   QUILLBIN_TEST_REPORT_GRAB      "test-hook: paste chord answered in <µs> us" per caught press,
//                                  "test-hook: paste chord typed again" per press given back late
//   QUILLBIN_TEST_LOG_ALERTS       "test-hook: alert <message>" for each alert shown
namespace quillbin {
class ClipboardStore;
}

namespace quillbin::desktop {

// Whether each shown status menu is to be printed (QUILLBIN_TEST_DUMP_MENU).
bool dumpMenusRequested();

// Passes everything to `inner`; with QUILLBIN_TEST_LOG_HOTKEY, reports each
// registration as "test-hook: hotkey <preset> registered=<true|false>".
class HotKeyServiceHooks final : public HotKeyService {
public:
    explicit HotKeyServiceHooks(HotKeyService& inner);
    Cancellable installPressedHandler(PressedHandler handler) override;
    std::optional<Cancellable> registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) override;

private:
    HotKeyService& inner_;
    bool log_;
};

// Wraps the hotkey callback set at launch with the press hooks.
void installHotKeyPressHooks(HotKeyManager& hotKeys);

// Reports each change of the history (never its texts) until the handle goes.
[[nodiscard]] Cancellable reportHistoryChanges(ClipboardStore& store);

// With QUILLBIN_TEST_LOG_PANEL, reports each change of the panel's search text
// as "test-hook: panel query=<text>" until the result goes.
[[nodiscard]] Cancellable reportPanelQueries(PanelController& panel);

// With QUILLBIN_TEST_REPORT_GRAB, the paste-chord tap's observer of how long
// each press held the keyboard, nothing for a press typed again (called on the
// tap's thread); otherwise empty.
std::function<void(std::optional<std::chrono::microseconds>)> grabAnswerReporter();

// With QUILLBIN_TEST_LOG_ALERTS, reports an alert about to be shown.
void reportAlert(const std::string& message);

// Reports readiness for every status item the bar makes.
void reportReadiness(QtStatusBar& statusBar);

}  // namespace quillbin::desktop
