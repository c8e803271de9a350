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

// The focus query into the file manager, asked once the key press is held back;
// past the margin a query that never answered counts as failed.
constexpr std::chrono::duration<double> kFocusQueryTimeout{0.25};
constexpr Seconds kFocusAnswerDeadline{0.35};

constexpr std::string_view kTextEditingRoles[] = {"AXTextField", "AXTextArea", "AXComboBox"};
// Roles a file manager's view of files has (AT-SPI's names for the icon, list and
// tree views and their items, and the Accessibility ones). Any other focused role
// is as good as unknown: a text field may hide behind it.
constexpr std::string_view kFileViewRoles[] = {
    "layered pane", "table", "tree table", "list", "list box", "tree", "table cell", "list item",
    "tree item",    "icon",  "canvas",     "AXList", "AXTable", "AXOutline", "AXBrowser", "AXGrid",
    "AXRow",        "AXCell", "AXImage",
};

template <std::size_t N>
bool isOneOf(const std::string& role, const std::string_view (&roles)[N]) {
    return std::find(std::begin(roles), std::end(roles), role) != std::end(roles);
}

bool isDisabledNotice(KeyEventType type) {
    return type == KeyEventType::disabledByTimeout || type == KeyEventType::disabledByUserInput;
}

}  // namespace

FinderImagePaster::FinderImagePaster(FinderImagePasterServices services)
    : services_(services) {}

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
        if (services_.keyTap.absenceExpected()) {
            services_.logger.log(LogLevel::Default, log_message::eventTapNotOffered);
        } else {
            services_.logger.log(LogLevel::Error, log_message::eventTapFailed);
        }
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

    // Asking the file manager for its focused element may take long (or hang):
    // never while the key press waits. It is held back now and given back later
    // if a text field has the focus.
    services_.queue.async(lifetime_.guard([this, fileManager = *app] { decide(fileManager); }));
    return KeyVerdict::swallow;
}

void FinderImagePaster::decide(const RunningApplication& fileManager) {
    const int id = ++decisionSerial_;
    auto settled = std::make_shared<bool>(false);
    auto answer = lifetime_.guard([this, fileManager, id, settled](const std::optional<std::string>& role) {
        if (*settled) return;  // the answer after the deadline, or the deadline after the answer
        *settled = true;
        decisionDeadlines_.erase(id);
        decided(fileManager, role);
    });
    decisionDeadlines_.emplace(id, services_.queue.asyncAfter(kFocusAnswerDeadline, [answer] { answer(std::nullopt); }));
    services_.accessibility.focusedRoleLater(fileManager.pid, kFocusQueryTimeout,
                                             [answer](std::optional<std::string> role) { answer(role); });
}

void FinderImagePaster::decided(const RunningApplication& fileManager, const std::optional<std::string>& role) {
    const bool editingText = role && isOneOf(*role, kTextEditingRoles);
    const bool inFileView = role && isOneOf(*role, kFileViewRoles);
    // A focus that cannot be known may be a text field: with text to paste, the
    // file manager's own paste is the safe guess.
    if (editingText || (!inFileView && clipboardHasText())) {
        services_.keyTap.giveBack();
        return;
    }
    services_.logger.log(LogLevel::Default, log_message::finderPasteCaught);
    saveClipboardImage(fileManager);
}

bool FinderImagePaster::clipboardHasImageOnly() {
    const auto types = services_.pasteboard.types();
    const bool hasImage = std::any_of(types.begin(), types.end(), [](const std::string& type) {
        return type == pasteboard_type::png || type == pasteboard_type::tiff;
    });
    // Text beside the image is fine; a file beside it means the user copied files.
    return hasImage && !services_.pasteboard.hasFileURLs();
}

bool FinderImagePaster::clipboardHasText() {
    const auto types = services_.pasteboard.types();
    return std::find(types.begin(), types.end(), pasteboard_type::string) != types.end();
}

}  // namespace quillbin
