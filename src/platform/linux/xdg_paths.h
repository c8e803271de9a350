#pragma once

#include <filesystem>
#include <vector>

namespace quillbin::linux_desktop {

// Where the program keeps its files, following the XDG base directory rules:
// an unset, empty or relative variable falls back to its default under $HOME.
std::filesystem::path homeDir();
std::filesystem::path dataHome();                 // $XDG_DATA_HOME or ~/.local/share
std::filesystem::path configHome();               // $XDG_CONFIG_HOME or ~/.config
std::vector<std::filesystem::path> dataDirs();    // $XDG_DATA_HOME first, then $XDG_DATA_DIRS

std::filesystem::path quillbinDataDir();          // dataHome()/Quillbin
std::filesystem::path quillbinConfigDir();        // configHome()/Quillbin

// The user's Desktop folder: XDG_DESKTOP_DIR of user-dirs.dirs as GLib reads
// it (read again on each call, so a folder moved meanwhile is followed), else
// ~/Desktop.
std::filesystem::path desktopDir();

}  // namespace quillbin::linux_desktop
