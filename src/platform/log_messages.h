#pragma once

#include <string>
#include <string_view>

#include "platform/platform_texts.h"

// Every line the program writes to its log, exactly as written there. Nothing
// else is logged; the level each one goes out at is noted beside it.
namespace quillbin::log_message {

// Default level. The trust state at start and after each change.
inline std::string startTrusted(bool trusted) {
    return std::string("start: accessibility trusted=") + (trusted ? "true" : "false");
}
inline std::string trustedChanged(bool trusted) {
    return std::string("accessibility trusted changed → ") + (trusted ? "true" : "false");
}

// The file-manager image paste, named as this platform names it.
inline constexpr std::string_view finderPasteActive = platform_texts::shown(platform_texts::kLogFileManagerPasteActive);  // default
inline constexpr std::string_view eventTapFailed = "event tap could not be created";  // error
inline constexpr std::string_view finderPasteStopped =
    platform_texts::shown(platform_texts::kLogFileManagerPasteStopped);  // default
inline constexpr std::string_view finderPasteCaught =
    platform_texts::shown(platform_texts::kLogFileManagerPasteCaught);  // default

// Error level; `description` says what went wrong.
inline std::string folderLookupFailed(std::string_view description) {
    return std::string(platform_texts::shown(platform_texts::kLogFolderLookupFailed)) + std::string(description);
}
// Error level.
inline std::string couldNotSaveImage(std::string_view description) {
    return "could not save image: " + std::string(description);
}
// Default level; `path` is the new file.
inline std::string savedImage(std::string_view path) { return "saved " + std::string(path); }

// The platform chosen at start, once. Default level.
inline std::string platformX11(std::string_view why) { return "platform: X11 (" + std::string(why) + ")"; }
inline std::string platformWayland(std::string_view why, bool capture, bool paste) {
    return "platform: Wayland (" + std::string(why) + "), clipboard capture " + (capture ? "on" : "off") +
           ", paste " + (paste ? "on" : "off");
}
// Error level: the session is Wayland but its compositor cannot be reached;
// Qt's X11 connection (XWayland) is what is left.
inline std::string waylandUnavailable(std::string_view why) {
    return "platform: Wayland session, but " + std::string(why) + "; falling back to X11";
}
// Error level: what the compositor does not offer.
inline constexpr std::string_view waylandNoDataControl =
    "Wayland: the compositor offers no data-control protocol; copies cannot be recorded";
inline constexpr std::string_view waylandNoVirtualKeyboard =
    "Wayland: the compositor offers no virtual keyboard; a chosen entry stays on the clipboard to paste by hand";

}  // namespace quillbin::log_message
