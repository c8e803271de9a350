#include "finder_paste/finder_image_paster.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/shared_instance.h"
#include "platform/log_messages.h"

namespace quillbin {

namespace {

FinderImagePaster* gShared = nullptr;

// Command alone among Shift, Control, Option and Command; Caps Lock and the rest
// are not looked at.
constexpr std::uint64_t kModifierMask = key_flag::shift | key_flag::control | key_flag::option | key_flag::command;
constexpr std::uint64_t kRequiredModifiers = key_flag::command;

// The focus query into the file manager runs while the key press waits.
constexpr std::chrono::duration<double> kFocusQueryTimeout{0.25};

constexpr std::string_view kTextEditingRoles[] = {"AXTextField", "AXTextArea", "AXComboBox"};

bool isDisabledNotice(KeyEventType type) {
    return type == KeyEventType::disabledByTimeout || type == KeyEventType::disabledByUserInput;
}

}  // namespace

FinderImagePaster::FinderImagePaster(FinderImagePasterServices services)
    : services_(services), self_(std::make_shared<FinderImagePaster*>(this)) {}

FinderImagePaster::~FinderImagePaster() {
    stop();
    if (gShared == this) gShared = nullptr;
}

FinderImagePaster& FinderImagePaster::shared() {
    return requireShared(gShared, "FinderImagePaster");
}

void FinderImagePaster::setShared(FinderImagePaster* paster) { gShared = paster; }

bool FinderImagePaster::isEnabled() const { return services_.defaults.boolean(kEnabledKey).value_or(true); }

void FinderImagePaster::sync(bool trusted) {
    if (trusted && !tapInstalled_) {
        installTap();
    } else if (!trusted && tapInstalled_) {
        stop();
        services_.logger.log(LogLevel::Default, log_message::finderPasteStopped);
    }
}

bool FinderImagePaster::installTap() {
    if (!services_.accessibility.trusted()) return false;
    if (!services_.keyTap.install([this](const KeyEvent& event) { return handle(event); })) {
        services_.logger.log(LogLevel::Error, log_message::eventTapFailed);
        return false;
    }
    tapInstalled_ = true;
    services_.logger.log(LogLevel::Default, log_message::finderPasteActive);
    return true;
}

void FinderImagePaster::stop() {
    if (tapInstalled_) services_.keyTap.remove();
    tapInstalled_ = false;
}

KeyVerdict FinderImagePaster::handle(const KeyEvent& event) {
    if (isDisabledNotice(event.type)) {
        if (tapInstalled_) services_.keyTap.reenable();
        return KeyVerdict::pass;
    }
    // Cheap tests on the event itself first: they end nearly every key press.
    if (event.type != KeyEventType::keyDown) return KeyVerdict::pass;
    if (!isEnabled()) return KeyVerdict::pass;
    if (event.keyCode != key_code::v) return KeyVerdict::pass;
    if (event.autorepeat) return KeyVerdict::pass;
    if ((event.flags & kModifierMask) != kRequiredModifiers) return KeyVerdict::pass;

    auto app = services_.workspace.frontmostApplication();
    if (!app || app->identifier.empty() || !services_.fileManager.isFileManager(*app)) return KeyVerdict::pass;
    if (!clipboardHasImageOnly()) return KeyVerdict::pass;
    if (isEditingText(app->pid)) return KeyVerdict::pass;

    services_.logger.log(LogLevel::Default, log_message::finderPasteCaught);
    // The save talks to the file manager and writes a file: never while the key waits.
    services_.queue.async([weak = std::weak_ptr(self_), fileManager = *app] {
        if (auto self = weak.lock()) (*self)->saveClipboardImage(fileManager);
    });
    return KeyVerdict::swallow;
}

bool FinderImagePaster::clipboardHasImageOnly() {
    const auto types = services_.pasteboard.types();
    const bool hasImage = std::any_of(types.begin(), types.end(), [](const std::string& type) {
        return type == pasteboard_type::png || type == pasteboard_type::tiff;
    });
    // Text beside the image is fine; a file beside it means the user copied files.
    return hasImage && !services_.pasteboard.hasFileURLs();
}

bool FinderImagePaster::isEditingText(std::int64_t pid) {
    const auto role = services_.accessibility.focusedRole(pid, kFocusQueryTimeout);
    if (!role) return false;
    return std::find(std::begin(kTextEditingRoles), std::end(kTextEditingRoles), *role) != std::end(kTextEditingRoles);
}

}  // namespace quillbin
