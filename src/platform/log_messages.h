#pragma once

#include <string>
#include <string_view>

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

// The file-manager image paste.
inline constexpr std::string_view finderPasteActive = "Finder image paste is active";  // default
inline constexpr std::string_view eventTapFailed = "event tap could not be created";   // error
inline constexpr std::string_view finderPasteStopped =
    "Finder image paste stopped: Accessibility permission was removed";  // default
inline constexpr std::string_view finderPasteCaught =
    "⌘V in Finder with image on clipboard → saving file";  // default

// Error level; `description` says what went wrong.
inline std::string folderLookupFailed(std::string_view description) {
    return "Finder folder lookup failed: " + std::string(description);
}
// Error level.
inline std::string couldNotSaveImage(std::string_view description) {
    return "could not save image: " + std::string(description);
}
// Default level; `path` is the new file.
inline std::string savedImage(std::string_view path) { return "saved " + std::string(path); }

}  // namespace quillbin::log_message
