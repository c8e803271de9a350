/*
 * Turns environment switches into extra stderr lines and one changed behaviour, by wrapping or
 * observing the objects it is handed. Two sets of the same functions stand here, picked by
 * QUILLBIN_TEST_HOOKS, so callers need no conditions of their own. A switch is read when a hook is
 * installed or asked for, except for alerts, where it is read at each message. Functions that
 * return a Cancellable give an empty one when their switch is off.
 */
#include "desktop/test_hooks.h"

#include <utility>

#if QUILLBIN_TEST_HOOKS
#include <QSystemTrayIcon>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "desktop/tray/tray_readiness.h"
#include "hotkeys/hot_key_preset.h"
#include "hotkeys/paster.h"
#include "store/clipboard_store.h"
#endif

namespace quillbin::desktop {

#if QUILLBIN_TEST_HOOKS

namespace {
// Exactly "1" counts: an unset variable, "0", "true" and "01" all leave the switch off.
bool testFlag(const char* name) {
    const char* value = std::getenv(name);
    return value && std::string_view(value) == "1";
}
}  // namespace

bool dumpMenusRequested() { return testFlag("QUILLBIN_TEST_DUMP_MENU"); }

// The switch is read once, here, so a later change of the environment has no effect on this
// wrapper. `inner` is held by reference and must outlive it.
HotKeyServiceHooks::HotKeyServiceHooks(HotKeyService& inner)
    : inner_(inner), log_(testFlag("QUILLBIN_TEST_LOG_HOTKEY")) {}

Cancellable HotKeyServiceHooks::installPressedHandler(PressedHandler handler) {
    return inner_.installPressedHandler(std::move(handler));
}

std::optional<Cancellable> HotKeyServiceHooks::registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) {
    auto grab = inner_.registerHotKey(keyCode, carbonModifiers);
    if (log_) {
        // The name stays "unknown" unless both the key code and the modifiers equal those of a
        // preset; the same key with other modifiers does not count.
        std::string_view name = "unknown";
        for (auto preset : HotKeyPreset::allCases()) {
            if (preset.keyCode() == keyCode && preset.carbonModifiers() == carbonModifiers) name = preset.rawValue();
        }
        // An empty `grab` means the registration failed. It is reported as false and still handed
        // back, so the caller sees the same result as without the hook.
        std::cerr << "test-hook: hotkey " << name << " registered=" << (grab ? "true" : "false") << std::endl;
    }
    return grab;
}

// Call this after `onPress` has been set: a later assignment would throw the wrapper away. With
// both switches off the callback is left untouched.
void installHotKeyPressHooks(HotKeyManager& hotKeys) {
    const bool log = testFlag("QUILLBIN_TEST_LOG_HOTKEY");
    const bool paste = testFlag("QUILLBIN_TEST_PASTE_ON_HOTKEY");
    if (!log && !paste) return;
    // The old callback moves into the new one before the assignment replaces it. With logging
    // alone it still runs after the line is written; with pasting on it is not called, even when
    // the history is empty and nothing is pasted.
    hotKeys.onPress = [log, paste, previous = std::move(hotKeys.onPress)] {
        if (log) std::cerr << "test-hook: hotkey pressed" << std::endl;
        if (paste) {
            const auto& items = ClipboardStore::shared().items();
            if (!items.empty()) Paster::paste(items.front(), false, 0.1);
        } else if (previous) {
            previous();
        }
    };
}

Cancellable reportHistoryChanges(ClipboardStore& store) {
    if (!testFlag("QUILLBIN_TEST_LOG_HISTORY")) return {};
    return store.observe([] { std::cerr << "test-hook: history changed" << std::endl; });
}

Cancellable reportPanelQueries(PanelController& panel) {
    if (!testFlag("QUILLBIN_TEST_LOG_PANEL")) return {};
    // `shown` lives in the observer from one call to the next, so a notification that leaves the
    // query alone prints nothing. It starts empty: going from "" to "a" prints "a", and clearing
    // the text again prints an empty query. `panel` is captured by reference and must outlive the
    // handle.
    return panel.observe([&panel, shown = std::string()]() mutable {
        if (panel.query() == shown) return;
        shown = panel.query();
        std::cerr << "test-hook: panel query=" << shown << std::endl;
    });
}

void reportReadiness(QtStatusBar& statusBar) {
    if (!testFlag("QUILLBIN_TEST_REPORT_READY")) return;
    // Items made before this assignment are not reported, so it has to come before the bar makes
    // its first one.
    statusBar.onItemAdded = [](QtStatusItem& item) {
        // Where the tests click: once the tray has also moved itself into place.
        whenTrayIconSettled(item.trayIcon(), 150, [](std::optional<QRect> rect) {
            std::cerr << "quillbin: ready tray=";
            // With a rectangle the line reads like "tray=1200,4,22,22" (x, y, width, height);
            // without one it says "notifier" in place of a position.
            if (rect) {
                std::cerr << rect->x() << ',' << rect->y() << ',' << rect->width() << ',' << rect->height();
            } else {
                std::cerr << "notifier";
            }
            std::cerr << std::endl;
        });
    };
}

void reportAlert(const std::string& message) {
    if (testFlag("QUILLBIN_TEST_LOG_ALERTS")) std::cerr << "test-hook: alert " << message << std::endl;
}

// The returned function captures nothing, so it shares no state between the threads that call it.
// A held time of 850 microseconds gives "answered in 850 us"; an empty value stands for a chord
// typed again.
std::function<void(std::optional<std::chrono::microseconds>)> grabAnswerReporter() {
    if (!testFlag("QUILLBIN_TEST_REPORT_GRAB")) return {};
    return [](std::optional<std::chrono::microseconds> held) {
        // One write per line: the tap's thread and the main thread both write here.
        const std::string line = held ? "test-hook: paste chord answered in " + std::to_string(held->count()) + " us\n"
                                      : std::string("test-hook: paste chord typed again\n");
        std::fwrite(line.data(), 1, line.size(), stderr);
    };
}

#else  // The program as installed: no switch is read, nothing changes.

bool dumpMenusRequested() { return false; }

// `log_` is a member in both builds, so it is set here too although this branch doesn't read it.
HotKeyServiceHooks::HotKeyServiceHooks(HotKeyService& inner) : inner_(inner), log_(false) {}

Cancellable HotKeyServiceHooks::installPressedHandler(PressedHandler handler) {
    return inner_.installPressedHandler(std::move(handler));
}

std::optional<Cancellable> HotKeyServiceHooks::registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) {
    return inner_.registerHotKey(keyCode, carbonModifiers);
}

void installHotKeyPressHooks(HotKeyManager&) {}

Cancellable reportHistoryChanges(ClipboardStore&) { return {}; }

Cancellable reportPanelQueries(PanelController&) { return {}; }

void reportReadiness(QtStatusBar&) {}

void reportAlert(const std::string&) {}

std::function<void(std::optional<std::chrono::microseconds>)> grabAnswerReporter() { return {}; }

#endif

}  // namespace quillbin::desktop
