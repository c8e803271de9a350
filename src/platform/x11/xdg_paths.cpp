/*
 * Works out the user's base directories from the environment, with fixed defaults under the home
 * directory. Data and config paths start from homeDir() unless their own variable holds an
 * absolute path, and the program's own directories hang below them. desktopDir() also reads
 * user-dirs.dirs through parseUserDir(). Nothing is cached or created: each call reads the
 * environment again.
 */
#include "platform/x11/xdg_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quillbin::x11 {
namespace fs = std::filesystem;

namespace {

// An empty or relative value counts as unset, so the callers fall back to their defaults.
std::optional<fs::path> absoluteFromEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    fs::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

fs::path homeDir() {
    if (auto home = absoluteFromEnv("HOME")) return *home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

fs::path dataHome() { return absoluteFromEnv("XDG_DATA_HOME").value_or(homeDir() / ".local/share"); }

fs::path configHome() { return absoluteFromEnv("XDG_CONFIG_HOME").value_or(homeDir() / ".config"); }

std::vector<fs::path> dataDirs() {
    // The user's own directory comes first, ahead of the system's. With XDG_DATA_DIRS set to
    // "/a::b:/c" the result is that directory, /a and /c: empty and relative items are skipped.
    std::vector<fs::path> dirs{dataHome()};
    const char* value = std::getenv("XDG_DATA_DIRS");
    std::string list = value && *value ? value : "/usr/local/share:/usr/share";
    std::stringstream stream(list);
    for (std::string item; std::getline(stream, item, ':');) {
        if (fs::path(item).is_absolute()) dirs.emplace_back(item);
    }
    return dirs;
}

fs::path quillbinDataDir() { return dataHome() / "Quillbin"; }

fs::path quillbinConfigDir() { return configHome() / "Quillbin"; }

// Reads one key from shell-style lines such as XDG_DESKTOP_DIR="$HOME/Desk", which gives Desk
// below `home`. When the key appears more than once, the last usable line wins; a relative value
// is ignored and leaves an earlier result in place.
std::optional<fs::path> parseUserDir(std::string_view fileText, std::string_view key,
                                     const fs::path& home) {
    std::optional<fs::path> found;
    std::istringstream stream{std::string(fileText)};
    for (std::string line; std::getline(stream, line);) {
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        std::string_view rest = std::string_view(line).substr(start);
        if (!rest.starts_with(key)) continue;
        rest.remove_prefix(key.size());
        // Requiring the equals sign and quote right after the key also rules out longer keys that
        // merely begin with it.
        if (!rest.starts_with("=\"")) continue;
        rest.remove_prefix(2);
        auto end = rest.rfind('"');
        if (end == std::string_view::npos) continue;
        std::string value;
        for (std::size_t i = 0; i < end; ++i) {
            // The character after a backslash is taken as it is, so \" yields a plain quote; a
            // backslash right before the closing quote has nothing to escape and stays.
            if (rest[i] == '\\' && i + 1 < end) ++i;  // shell-style escapes
            value += rest[i];
        }
        if (value == "$HOME") {
            found = home;
        } else if (value.starts_with("$HOME/")) {
            // The six characters include the slash: joining "/Desk" to `home` would replace it
            // instead of extending it.
            found = home / value.substr(6);
        } else if (fs::path(value).is_absolute()) {
            found = fs::path(value);
        }
    }
    return found;
}

fs::path desktopDir() {
    const fs::path home = homeDir();
    std::ifstream file(configHome() / "user-dirs.dirs");
    if (file) {
        std::stringstream text;
        text << file.rdbuf();
        if (auto dir = parseUserDir(text.str(), "XDG_DESKTOP_DIR", home)) return *dir;
    }
    // Reached when the file can't be opened as well as when it has no usable line for the key.
    return home / "Desktop";
}

}  // namespace quillbin::x11
