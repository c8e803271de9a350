/*
 * Turns starting at login on and off through one desktop entry file in the autostart folder. The
 * object holds just two paths, the entry's and the program's, and reads the file again for each
 * status query, so changes made by the desktop are seen. Registering checks the program path,
 * builds the whole text with the Exec value quoted, creates the folder and then writes the file;
 * unregistering deletes it. Both hand back nothing on success and a readable text on failure.
 */
#include "platform/linux/xdg_autostart_login_item.h"

#include <system_error>

#include "files/files.h"
#include "platform/linux/desktop_entry_file.h"
#include "platform/linux/xdg_paths.h"

namespace quillbin::linux_desktop {

namespace {

std::string failure(std::string_view what, const std::filesystem::path& path, const std::string& reason) {
    return std::string(what) + " (" + path.string() + ": " + reason + ")";
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path entryFile, std::filesystem::path executable)
    : entryFile_(std::move(entryFile)), executable_(std::move(executable)) {}

XdgAutostartLoginItem XdgAutostartLoginItem::forThisProgram() {
    std::error_code error;
    // On failure this yields an empty path, which registerItem() later refuses, so no entry with a
    // blank Exec is written.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // The desktop program is started through the `quillbin` command (beside it
    // in a build folder, in the binaries folder once installed): the session
    // starts that too.
    if (!error && executable.filename() == "quillbin-desktop") {
        // This build-time path stays in use when neither candidate below exists.
        std::filesystem::path front = QUILLBIN_FRONT_PROGRAM;
        for (auto candidate : {executable.parent_path() / "quillbin",
                               executable.parent_path() / QUILLBIN_FRONT_FROM_DESKTOP}) {
            if (std::filesystem::exists(candidate, error)) {
                // Folds any ".." by text alone, so the entry holds a plain path while symlinks in
                // it stay unresolved.
                front = candidate.lexically_normal();
                break;
            }
        }
        executable = std::move(front);
    }
    return {configHome() / "autostart" / "quillbin.desktop", std::move(executable)};
}

// For example, /opt/a$b/50% becomes "/opt/a\$b/50%%", with the double quotes part of the result.
std::optional<std::string> XdgAutostartLoginItem::quoteExecArgument(std::string_view argument) {
    // Inside double quotes the characters " ` $ \ are backslash-escaped; a
    // percent sign would start a field code.
    std::string quoted = "\"";
    for (const char c : argument) {
        // The cast matters where char is signed: bytes of UTF-8 names above 0x7F would be negative
        // there, compare below 0x20 and get the path refused.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
        switch (c) {
            case '"':
            case '`':
            case '$':
            case '\\': quoted += '\\'; quoted += c; break;
            case '%': quoted += "%%"; break;
            default: quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

std::optional<std::string> XdgAutostartLoginItem::entryText(const std::filesystem::path& executable) {
    const auto exec = quoteExecArgument(executable.string());
    if (!exec) return std::nullopt;
    DesktopEntryFile entry;
    entry.setString("Type", "Application");
    entry.setString("Name", "Quillbin");
    entry.setString("Comment", "Clipboard history");
    entry.setString("Exec", *exec);  // the key file adds the string escapes
    // Once the program is removed, the session skips the entry instead of
    // failing to start it at every login.
    entry.setString("TryExec", executable.string());
    entry.setString("Icon", "quillbin");
    entry.setBoolean("Terminal", false);
    entry.setBoolean("X-GNOME-Autostart-enabled", true);
    return entry.text();
}

bool XdgAutostartLoginItem::startsAtLogin(std::string_view text) {
    const auto entry = DesktopEntryFile::parse(text, false);
    return entry && !entry->isTrue("Hidden");
}

LoginItemStatus XdgAutostartLoginItem::status() {
    std::string text;
    // A file that cannot be read counts as not registered, just like a missing one.
    if (files::readFile(entryFile_, text) != files::ReadResult::ok) return LoginItemStatus::notRegistered;
    return startsAtLogin(text) ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
}
std::optional<std::string> XdgAutostartLoginItem::registerItem() {
    constexpr std::string_view what = "로그인 시 자동 실행을 켤 수 없어요";
    if (executable_.empty() || !executable_.is_absolute()) {
        return failure(what, entryFile_, "the program's own path is unknown");
    }
    // The text is built without looking at the old file, so a Hidden=true set there is not carried
    // over and registering enables the item again.
    const auto text = entryText(executable_);
    if (!text) return failure(what, executable_, "the path cannot be written in a desktop entry");
    std::error_code error;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(entryFile_.parent_path(), error);
    if (error) return failure(what, entryFile_.parent_path(), error.message());
    if (!files::writeAtomically(entryFile_, *text)) return failure(what, entryFile_, "the file could not be written");
    return std::nullopt;
}

std::optional<std::string> XdgAutostartLoginItem::unregisterItem() {
    std::error_code error;
    // Removing a file that is not there sets no error, so unregistering twice succeeds.
    std::filesystem::remove(entryFile_, error);
    if (error) return failure("로그인 시 자동 실행을 끌 수 없어요", entryFile_, error.message());
    return std::nullopt;
}

}  // namespace quillbin::linux_desktop
