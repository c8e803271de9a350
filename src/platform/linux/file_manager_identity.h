#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbin::linux_desktop {

// True when `identifier` (a desktop app id, with or without ".desktop", or a
// window class; any case) names one of the common Linux file managers:
// Nautilus, Dolphin, Nemo, Thunar, PCManFM, PCManFM-Qt or Caja.
bool isKnownFileManager(std::string_view identifier);

// What a file manager publishes about its windows: each window's locations
// (URIs), keyed by X window id or by an opaque window name.
struct WindowLocations {
    std::map<std::uint32_t, std::vector<std::string>> byXid;
    std::map<std::string, std::vector<std::string>> byName;
};

// The folder for new items in the window `activeXid`: its first location when
// that is a local folder URI. Otherwise why not, for the log. A file manager
// that names its windows only is believed when it shows a single window.
struct FolderChoice {
    std::optional<std::string> path;
    std::string failure;
};
FolderChoice chooseFolder(const WindowLocations& locations, std::uint32_t activeXid);

}  // namespace quillbin::linux_desktop
