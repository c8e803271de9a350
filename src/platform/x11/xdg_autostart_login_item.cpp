/*
 * Turns starting at login on and off by writing or removing a desktop entry in the autostart
 * directory. registerItem() builds the text with entryText(), which quotes the program's path, and
 * writes it in one step; status() reads the file back and looks for a Hidden key. No state is
 * cached, so a change made to the file by the user or a desktop tool shows in the next status().
 * Registering and unregistering return nothing on success and a message on failure.
 */
#include "platform/x11/xdg_autostart_login_item.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/x11/xdg_paths.h"
#include "files/files.h"

namespace quillbin::x11 {

namespace {

// Strips a trailing carriage return as well, so lines of a file with CRLF endings compare equal to
// the plain text.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string failure(std::string_view what, const std::filesystem::path& path, const std::string& reason) {
    return std::string(what) + " (" + path.string() + ": " + reason + ")";
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path entryFile, std::filesystem::path executable)
    : entryFile_(std::move(entryFile)), executable_(std::move(executable)) {}

XdgAutostartLoginItem XdgAutostartLoginItem::forThisProgram() {
    std::error_code error;
    // On failure the path comes back empty, and registerItem() refuses to write an entry for it.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return {configHome() / "autostart" / "quillbin.desktop", std::move(executable)};
}

// Quotes one argument for the Exec line, or returns nothing if it can't be written there. The path
// /opt/a$b% becomes "/opt/a\\$b%%", quotes included: one backslash escapes the dollar sign, and
// the string level doubles it.
std::optional<std::string> XdgAutostartLoginItem::quoteExecArgument(std::string_view argument) {
    // Inside double quotes the characters " ` $ \ are backslash-escaped; then
    // the whole value is a desktop-entry string, where a backslash is doubled;
    // a percent sign would start a field code.
    std::string quoted = "\"";
    for (const char c : argument) {
        // A line break would end the Exec line and start another key. The cast matters where char
        // is signed: bytes of UTF-8 letters would be negative and be refused as control
        // characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
        switch (c) {
            case '"': quoted += "\\\\\""; break;
            case '`': quoted += "\\\\`"; break;
            case '$': quoted += "\\\\$"; break;
            // Escaping makes two backslashes of one, and the string level doubles both, so four
            // are written.
            case '\\': quoted += "\\\\\\\\"; break;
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
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quillbin\n"
           "Comment=Clipboard history\n"
           "Exec=" + *exec + "\n"
           "Icon=quillbin\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// Looks for Hidden in the main group only; the same key under another group header is passed over.
// The first one found decides, and only the exact value "true" hides the entry, with spaces around
// the equals sign allowed.
bool XdgAutostartLoginItem::isHidden(std::string_view text) {
    bool inMainGroup = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // A last line without a newline leaves an empty rest, which ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.starts_with('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (trimmed(line.substr(0, equals)) == "Hidden") return trimmed(line.substr(equals + 1)) == "true";
    }
    return false;
}

// An entry that can't be opened counts as not registered, and so does one marked hidden. The Exec
// line is not compared with this program's path, so an entry pointing elsewhere still reads as
// enabled.
LoginItemStatus XdgAutostartLoginItem::status() {
    std::ifstream in(entryFile_, std::ios::binary);
    if (!in) return LoginItemStatus::notRegistered;
    std::ostringstream text;
    text << in.rdbuf();
    return isHidden(text.str()) ? LoginItemStatus::notRegistered : LoginItemStatus::enabled;
}

// Replaces the whole file, so a Hidden=true left in an old entry is gone afterwards. The path is
// checked and quoted before the disk is touched: a refusal there leaves an existing entry as it
// was.
std::optional<std::string> XdgAutostartLoginItem::registerItem() {
    constexpr std::string_view what = "로그인 시 자동 실행을 켤 수 없어요";
    if (executable_.empty() || !executable_.is_absolute()) {
        return failure(what, entryFile_, "the program's own path is unknown");
    }
    const auto text = entryText(executable_);
    if (!text) return failure(what, executable_, "the path cannot be written in a desktop entry");
    std::error_code error;
    // A directory that already exists is not an error.
    std::filesystem::create_directories(entryFile_.parent_path(), error);
    if (error) return failure(what, entryFile_.parent_path(), error.message());
    if (!files::writeAtomically(entryFile_, *text)) return failure(what, entryFile_, "the file could not be written");
    return std::nullopt;
}

std::optional<std::string> XdgAutostartLoginItem::unregisterItem() {
    std::error_code error;
    // Removing a file that isn't there sets no error, so turning the item off twice succeeds both
    // times.
    std::filesystem::remove(entryFile_, error);
    if (error) return failure("로그인 시 자동 실행을 끌 수 없어요", entryFile_, error.message());
    return std::nullopt;
}

}  // namespace quillbin::x11
