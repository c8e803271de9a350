#pragma once

#include <string>
#include <string_view>
#include <vector>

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
// Default level: where the session may well have none (Wayland without XWayland).
inline constexpr std::string_view eventTapNotOffered = "event tap not offered in this session";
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
// `dataControl` names the clipboard protocol bound; empty when none.
inline std::string platformWayland(std::string_view why, bool capture, bool paste, std::string_view dataControl = {}) {
    return "platform: Wayland (" + std::string(why) + "), clipboard capture " + (capture ? "on" : "off") +
           ", paste " + (paste ? "on" : "off") +
           (dataControl.empty() ? std::string() : " (clipboard through " + std::string(dataControl) + ")");
}
// Default level: GNOME Shell on Wayland, through this program's shell extension.
inline std::string platformGnome(std::string_view why) {
    return "platform: GNOME Shell on Wayland (" + std::string(why) + "), through Quillbin's shell extension";
}
// Error level: GNOME Shell, but its extension does not answer (`failure` says why).
inline std::string gnomeWithoutExtension(std::string_view why, std::string_view failure) {
    return "platform: GNOME Shell on Wayland (" + std::string(why) + ") without Quillbin's shell extension (" +
           std::string(failure) + "); X11 through XWayland: copies are recorded, pasting is by hand";
}
// Default level, once on Wayland: what no Wayland protocol lets a client do is
// done through XWayland, for the programs it runs.
inline constexpr std::string_view waylandThroughXWayland =
    "platform: the frontmost program, the hotkey's fallback grab and the paste-chord tap go through XWayland";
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
// Default level: what of another program's copy was not kept, one line per copy.
// `forms` are MIME types with the reason, as "text/html (over 2000000 bytes)".
inline std::string clipboardFormsDropped(const std::vector<std::string>& forms) {
    std::string line = "clipboard: left out of the copy: ";
    for (std::size_t i = 0; i < forms.size(); ++i) line += (i ? ", " : "") + forms[i];
    return line;
}
// Default level: the clipboard's owner went, and its copy is not one to serve
// again (secret, marked, or not read in full).
inline constexpr std::string_view clipboardLeftEmpty =
    "clipboard: the program that owned it has gone; its copy is not kept, so the clipboard stays empty";
// Default level: a copy offered more types than are looked at.
inline std::string clipboardTypesSkipped(std::size_t offered, std::size_t skipped) {
    return "clipboard: a copy offered " + std::to_string(offered) + " types; " + std::to_string(skipped) +
           " of them were not looked at (past the first 500 unknown ones, or names over 255 bytes)";
}
// Error level, once per loss: this program's own connection to the compositor
// was lost (`why`); it is made again. Default level: it has held again for a while.
inline std::string waylandConnectionLost(std::string_view why) {
    return "Wayland: the connection to the compositor was lost (" + std::string(why) +
           "); clipboard capture and paste are off until it is made again";
}
inline constexpr std::string_view waylandConnectedAgain =
    "Wayland: connected to the compositor again; clipboard capture and paste are back";
// On sway: the panel's window rule was set (default level), or why not (error level).
inline constexpr std::string_view swayPanelRuleSet = "sway: the panel floats and opens at the pointer";
inline std::string swayPanelRuleNotSet(std::string_view why) {
    return "sway: the panel's window rule was not set (" + std::string(why) + "); it opens tiled";
}
// The hotkey on Wayland: bound through the desktop's GlobalShortcuts portal
// (default level; `shown` is the key the desktop reports, empty when none), or
// why that is not possible (error level, once).
inline std::string hotkeyPortalBound(std::string_view id, std::string_view preferred, std::string_view shown) {
    return "hotkey: bound through the GlobalShortcuts portal as " + std::string(id) + " (asked for " +
           std::string(preferred) + ", the desktop shows " + (shown.empty() ? "no key" : std::string(shown)) + ")";
}
// Paste on Wayland without a virtual keyboard: the RemoteDesktop portal gave
// a keyboard (default level), or why not (error level, once).
inline constexpr std::string_view pastePortalReady = "paste: through the RemoteDesktop portal's keyboard";
inline std::string pastePortalRefused(std::string_view why) {
    return "paste: no RemoteDesktop portal keyboard (" + std::string(why) + "); a chosen entry stays on the clipboard";
}
inline std::string hotkeyPortalUnavailable(std::string_view why) {
    return "hotkey: no GlobalShortcuts portal binding (" + std::string(why) +
           "); a key of the desktop's own settings can run `quillbin --toggle-panel`";
}

// The history file. Error level: it could not be read (`why`: "not a regular
// file", "read error" or "undecodable") and was kept aside under `keptAs`, or could not be
// moved and is left in place while saving stays off.
inline std::string historyKeptAside(std::string_view why, std::string_view keptAs) {
    return "history.json unreadable (" + std::string(why) + "); kept aside as " + std::string(keptAs);
}
inline std::string historyLeftInPlace(std::string_view why) {
    return "history.json unreadable (" + std::string(why) + ") and could not be moved; history will not be saved";
}
// Default level: entries whose id an earlier entry already had got fresh ids.
inline std::string repeatedIdsRenewed(std::size_t count) {
    return "history.json: " + std::to_string(count) + " entries with a repeated id got fresh ids";
}
// Default level: pictures still waiting to be checked when the program quit,
// after its wait for them ran out; the copies after them were recorded.
inline std::string picturesNotKeptAtExit(std::size_t count) {
    return "quit: " + std::to_string(count) + " picture(s) still being checked were not kept";
}
// Default level: temporaries an interrupted save left in the data folder.
inline std::string staleTemporariesRemoved(int count) {
    return "removed " + std::to_string(count) + " temporary files left by an interrupted save";
}

}  // namespace quillbin::log_message
