#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbin::x11 {

// Where the program keeps its files, following the XDG base directory rules:
// an unset, empty or relative variable falls back to its default under $HOME.
std::filesystem::path homeDir();
std::filesystem::path dataHome();                 // $XDG_DATA_HOME or ~/.local/share
std::filesystem::path configHome();               // $XDG_CONFIG_HOME or ~/.config
std::vector<std::filesystem::path> dataDirs();    // $XDG_DATA_HOME first, then $XDG_DATA_DIRS

std::filesystem::path quillbinDataDir();          // dataHome()/Quillbin
std::filesystem::path quillbinConfigDir();        // configHome()/Quillbin

// The user's Desktop folder: XDG_DESKTOP_DIR from user-dirs.dirs, else ~/Desktop.
std::filesystem::path desktopDir();

// The value of `key` in the text of a user-dirs.dirs file, with "$HOME/" expanded;
// nothing when the key is absent or its value is not an absolute path.
std::optional<std::filesystem::path> parseUserDir(std::string_view fileText, std::string_view key,
                                                  const std::filesystem::path& home);

}  // namespace quillbin::x11
