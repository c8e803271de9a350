#pragma once

#include <QRect>

#include <functional>
#include <optional>

class QSystemTrayIcon;

namespace quillbin::desktop {

// Calls `ready` once the tray icon is on screen: with its rectangle in root
// coordinates once an XEmbed tray has taken the icon in, or with nothing when
// the icon went to a StatusNotifierItem host (no window of ours to look at).
// Checks every few milliseconds, only until then (or `give up` after 10 s).
void whenTrayIconShown(QSystemTrayIcon& icon, std::function<void(std::optional<QRect>)> ready);
// The same, once the icon's rectangle has also stayed put for `settle`: a tray
// may take the icon in before it has moved its own window into place.
void whenTrayIconSettled(QSystemTrayIcon& icon, int settleMilliseconds,
                         std::function<void(std::optional<QRect>)> ready);

}  // namespace quillbin::desktop
