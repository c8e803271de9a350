/*
 * Recognises file managers by app id or window class, and works out which local folder the active
 * window shows. chooseFolder selects one window's list of URIs, and folderOf turns the first of
 * them into a path or a reason for the log. Nothing is kept between calls.
 */
#include "platform/linux/file_manager_identity.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>

namespace quillbin::linux_desktop {

namespace {

// Desktop ids and window classes, lower case.
constexpr std::array<std::string_view, 12> kFileManagers = {
    "org.gnome.nautilus", "nautilus",   "org.kde.dolphin", "dolphin",  "nemo",  "thunar",
    "org.xfce.thunar",    "pcmanfm",    "pcmanfm-qt",      "caja",     "caja-browser", "org.mate.caja",
};

std::string lower(std::string_view text) {
    std::string result(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return result;
}

FolderChoice folderOf(const std::vector<std::string>& uris) {
    if (uris.empty()) return {std::nullopt, "the active window has no location"};
    const QUrl url(QString::fromStdString(uris.front()), QUrl::TolerantMode);
    if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty()) {
        return {std::nullopt, "the active window shows no local folder: " + uris.front()};
    }
    return {url.toLocalFile().toStdString(), {}};
}

}  // namespace

bool isKnownFileManager(std::string_view identifier) {
    std::string id = lower(identifier);
    // Eight is the length of ".desktop": "org.gnome.Nautilus.desktop" shrinks from 26 to 18
    // characters and matches the table. A bare ".desktop" stays whole.
    if (id.size() > 8 && id.ends_with(".desktop")) id.resize(id.size() - 8);
    return std::find(kFileManagers.begin(), kFileManagers.end(), id) != kFileManagers.end();
}

FolderChoice chooseFolder(const WindowLocations& locations, std::uint32_t activeXid) {
    if (auto it = locations.byXid.find(activeXid); activeXid != 0 && it != locations.byXid.end()) {
        return folderOf(it->second);
    }
    // Once any window is published by X id, a miss is final; the names are not tried as a
    // fallback.
    if (!locations.byXid.empty()) return {std::nullopt, "no location is published for the active window"};
    if (locations.byName.size() == 1) return folderOf(locations.byName.begin()->second);
    if (locations.byName.empty()) return {std::nullopt, "the file manager publishes no window locations"};
    return {std::nullopt, "the file manager shows several windows and does not say which is active"};
}

}  // namespace quillbin::linux_desktop
