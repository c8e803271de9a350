/*
 * Works out the base folders from the environment, with fixed defaults under the home folder. Each
 * call reads the environment afresh and nothing is created on disk, so callers make the folders
 * they need.
 */
#include "platform/linux/xdg_paths.h"

#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>

namespace quillbin::linux_desktop {
namespace fs = std::filesystem;

namespace {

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
    // The account's passwd entry stands in when HOME gives no absolute path; the root folder is
    // the last resort.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

fs::path dataHome() { return absoluteFromEnv("XDG_DATA_HOME").value_or(homeDir() / ".local/share"); }

fs::path configHome() { return absoluteFromEnv("XDG_CONFIG_HOME").value_or(homeDir() / ".config"); }

std::vector<fs::path> dataDirs() {
    std::vector<fs::path> dirs{dataHome()};
    const char* value = std::getenv("XDG_DATA_DIRS");
    std::string list = value && *value ? value : "/usr/local/share:/usr/share";
    std::stringstream stream(list);
    for (std::string item; std::getline(stream, item, ':');) {
        // Empty and relative items are dropped and duplicates kept: "/opt/share::rel" adds just
        // /opt/share. The defaults do not return if every item is dropped.
        if (fs::path(item).is_absolute()) dirs.emplace_back(item);
    }
    return dirs;
}

fs::path quillbinDataDir() { return dataHome() / "Quillbin"; }

fs::path quillbinConfigDir() { return configHome() / "Quillbin"; }

fs::path desktopDir() {
    // GLib keeps the folders for the life of the process unless told to read
    // them again (a folder that changed leaves its old string behind).
    g_reload_user_special_dirs_cache();
    const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
    // Returning copies the string into a path, so the result does not depend on GLib's memory
    // after a later reload.
    if (desktop && desktop[0] == '/') return desktop;
    return homeDir() / "Desktop";
}

}  // namespace quillbin::linux_desktop
