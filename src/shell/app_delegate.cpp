// Launch, the status icon and quitting.
#include "shell/app_delegate.h"

#include "finder_paste/finder_image_paster.h"
#include "hotkeys/hot_key_manager.h"
#include "hotkeys/hot_key_preset.h"
#include "permissions/permission_monitor.h"
#include "shell/status_icon.h"
#include "shell/status_menu.h"

namespace quillbin {

namespace {

constexpr std::string_view kDidFirstLaunchKey = "didFirstLaunch";

}  // namespace

// store_ is a reference bound here, so the shared store has to be set before the delegate is made
// and must outlive it.
AppDelegate::AppDelegate(AppServices services)
    : services_(std::move(services)), store_(ClipboardStore::shared()) {}

AppDelegate::~AppDelegate() = default;

// Wires everything in order: the store runs first because the panel is made over it, then come the
// tray, the hotkey, the permission monitor and the login item. Having no tray item skips only the
// steps that need one.
void AppDelegate::applicationDidFinishLaunching() {
    store_.start();
    panel_ = services_.makePanel(store_);

    statusItem_ = services_.statusBar.addStatusItem();
    if (statusItem_) statusItem_->setImage(statusImage());
    updateStatusIcon(services_.accessibility.trusted());
    if (statusItem_) {
        // Kept in a member declared after statusItem_, so the handle is destroyed before the item
        // it came from.
        menuAttachment_ = statusItem_->attachMenu(
            lifetime_.guard([this] { return menuNeedsUpdate(); }),
            lifetime_.guard([this](const MenuChoice& choice) { perform(choice); }));
    }

    auto& hotKeys = HotKeyManager::shared();
    // Set before registering, so a press cannot arrive while no handler is in place.
    hotKeys.onPress = lifetime_.guard([this] { hotKeyPressed(); });
    hotKeys.registerHotKey(HotKeyPreset::current(services_.defaults));

    auto& monitor = PermissionMonitor::shared();
    monitor.onChange = lifetime_.guard([this](bool trusted) { updateStatusIcon(trusted); });
    // Without a tray to show the warning mark, a warning is told in a notification.
    monitor.start(statusItem_ && services_.statusBar.itemsShown());

    registerLoginItemOnFirstLaunch();
}

void AppDelegate::registerLoginItemOnFirstLaunch() {
    const auto stored = services_.defaults.value(kDidFirstLaunchKey);
    // The flag counts as set when it is true or a nonzero integer: a stored 1 means done, while 0,
    // an absent value or another type means first launch.
    const bool done = (std::holds_alternative<bool>(stored) && std::get<bool>(stored)) ||
                      (std::holds_alternative<std::int64_t>(stored) && std::get<std::int64_t>(stored) != 0);
    if (done) return;
    // Set first, so that a failing registration is never tried again.
    services_.defaults.setBool(kDidFirstLaunchKey, true);
    (void)services_.loginItem.registerItem();
}

void AppDelegate::hotKeyPressed() {
    auto* controller = panelController();
    if (!controller) return;
    if (controller->isVisible()) {
        controller->hide();
    } else {
        controller->show();
    }
}

void AppDelegate::updateStatusIcon(bool trusted) {
    if (!statusItem_) return;
    std::optional<std::string> whatStopped;
    if (auto summary = services_.accessibility.untrustedSummary()) whatStopped = std::move(summary->title);
    statusItem_->setAppearance(statusAppearance(trusted, whatStopped));
}

void AppDelegate::applicationWillTerminate() {
    // Nothing copied before the quit is lost: the last copy is recorded first.
    store_.captureBeforeExit();
    // Has to follow the capture, or the save would not include that last copy.
    store_.saveNow();
}

MenuModel AppDelegate::menuNeedsUpdate() const {
    // Gathered afresh on each call, so the menu shows settings and history as they are now.
    // imagePath captures this without the lifetime guard and must not be kept beyond the
    // delegate's life.
    const StatusMenuState state{
        .items = store_.items(),
        .imagePath = [this](const ClipItem& item) { return store_.imagePath(item); },
        .hotKey = HotKeyPreset::current(services_.defaults),
        .maxItems = store_.maxItems(),
        .loginItemEnabled = services_.loginItem.status() == LoginItemStatus::enabled,
        .finderPasteEnabled = FinderImagePaster::shared().isEnabled(),
        .finderPasteActive = FinderImagePaster::shared().isActive(),
        .trusted = PermissionMonitor::shared().isTrusted(),
    };
    return buildStatusMenu(state);
}

}  // namespace quillbin
