/*
 * Finds the display name of an installed program from its desktop id or its window class, by
 * reading the .desktop files below each data folder. The free functions work on plain text and
 * locale strings; DesktopEntries walks the folders on the first lookup that needs them and keeps
 * the parsed list. Both lookups search that list and remember their answer, misses included, so an
 * object does not notice programs installed after its walk. These caches are filled without a
 * lock, so one object must not serve two threads at once.
 */
#include "platform/x11/desktop_entries.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <system_error>

namespace quillbin::x11 {
namespace fs = std::filesystem;

namespace {

// Key/value pairs of the [Desktop Entry] group, later duplicates ignored.
std::map<std::string, std::string, std::less<>> mainGroup(std::string_view text) {
    // Values stay escaped here; the callers unescape what they return.
    std::map<std::string, std::string, std::less<>> values;
    bool inMain = false;
    std::istringstream stream{std::string(text)};
    for (std::string line; std::getline(stream, line);) {
        // getline leaves the '\r' of a CRLF file, and with it the group header below would not
        // match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Any other group header ends the main one, so the Name of a [Desktop Action ...]
            // group is not taken for the program's.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain) continue;
        // Only the first '=' splits: "Exec=env A=1 app" gives the value "env A=1 app".
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        std::string_view value = std::string_view(line).substr(eq + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        values.emplace(std::move(key), std::string(value));
    }
    return values;
}

// An unknown escape loses only its backslash, so "\\;" style pairs reduce to their second
// character; a lone backslash at the end is kept.
std::string unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            default: out += value[i]; break;
        }
    }
    return out;
}

// Folds ASCII letters only, whatever the process locale; bytes of other UTF-8 letters must match
// exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string withoutSuffix(std::string_view id) {
    constexpr std::string_view suffix = ".desktop";
    if (id.ends_with(suffix)) id.remove_suffix(suffix.size());
    return std::string(id);
}

}  // namespace

std::optional<std::string> desktopEntryName(std::string_view fileText,
                                            const std::vector<std::string>& languages) {
    auto values = mainGroup(fileText);
    // A hidden entry counts as having no name, which makes entries() leave it out.
    if (auto hidden = values.find("Hidden"); hidden != values.end() && hidden->second == "true") {
        return std::nullopt;
    }
    for (const auto& language : languages) {
        auto it = values.find("Name[" + language + "]");
        // An empty translation falls through to the next language, and in the end to the plain
        // Name.
        if (it != values.end() && !it->second.empty()) return unescape(it->second);
    }
    auto it = values.find("Name");
    if (it == values.end() || it->second.empty()) return std::nullopt;
    return unescape(it->second);
}

std::optional<std::string> desktopEntryWmClass(std::string_view fileText) {
    auto values = mainGroup(fileText);
    auto it = values.find("StartupWMClass");
    if (it == values.end() || it->second.empty()) return std::nullopt;
    return unescape(it->second);
}

// Most specific first: "sr_RS.UTF-8@latin" gives sr_RS@latin, sr_RS, sr@latin, sr.
std::vector<std::string> languageCandidates(std::string_view locale) {
    std::string_view modifier;
    if (auto at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at);
        locale = locale.substr(0, at);
    }
    if (auto dot = locale.find('.'); dot != std::string_view::npos) locale = locale.substr(0, dot);
    // Tested after the codeset is cut, so "C.UTF-8" also yields no languages.
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    std::string_view language = locale.substr(0, locale.find('_'));
    std::vector<std::string> result;
    auto add = [&](std::string candidate) {
        // Without a territory both forms are equal: "de" is listed once.
        if (std::ranges::find(result, candidate) == result.end()) result.push_back(std::move(candidate));
    };
    if (!modifier.empty()) add(std::string(locale) + std::string(modifier));
    add(std::string(locale));
    if (!modifier.empty()) add(std::string(language) + std::string(modifier));
    add(std::string(language));
    return result;
}

std::vector<std::string> localeLanguages() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // The first non-empty variable decides alone: LC_ALL=C gives no languages even when LANG
        // is de_DE.
        if (value && *value) return languageCandidates(value);
    }
    return {};
}

DesktopEntries::DesktopEntries(std::vector<fs::path> dataDirs, std::vector<std::string> languages)
    : dataDirs_(std::move(dataDirs)), languages_(std::move(languages)) {}

const std::vector<DesktopEntries::Entry>& DesktopEntries::entries() {
    if (entries_) return *entries_;
    entries_.emplace();
    std::set<std::string> seen;  // an id found earlier in the search path hides later ones
    for (const auto& dir : dataDirs_) {
        const fs::path root = dir / "applications";
        // With an error code nothing throws: a missing folder yields no files, and an error midway
        // ends the walk but keeps the files found so far.
        std::error_code ec;
        std::vector<fs::path> files;
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            if (it->path().extension() == ".desktop") files.push_back(it->path());
        }
        // Directory order is unspecified; sorting makes it repeatable which file wins a shared id
        // and which entry a class search meets first.
        std::ranges::sort(files);
        for (const auto& file : files) {
            // Subfolders become dash-separated prefixes: kde4/foo.desktop is kde4-foo.
            std::string id = withoutSuffix(file.lexically_relative(root).generic_string());
            std::ranges::replace(id, '/', '-');
            // The id is claimed before the file is read, so a hidden or nameless entry still masks
            // the same id in later folders.
            if (!seen.insert(id).second) continue;
            std::ifstream in(file, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            auto name = desktopEntryName(text.str(), languages_);
            if (!name) continue;
            entries_->push_back({id, *name, desktopEntryWmClass(text.str())});
        }
    }
    return *entries_;
}

std::optional<DesktopApp> DesktopEntries::byDesktopId(std::string_view desktopId) {
    const std::string id = withoutSuffix(desktopId);
    // The key has no suffix, so "foo" and "foo.desktop" share one cached answer.
    if (auto cached = byId_.find(id); cached != byId_.end()) return cached->second;
    std::optional<DesktopApp> found;
    for (const auto& entry : entries()) {
        if (entry.id == id) {
            found = DesktopApp{entry.id, entry.name};
            break;
        }
    }
    byId_.emplace(id, found);
    return found;
}

std::optional<DesktopApp> DesktopEntries::byWindowClass(std::string_view windowClass) {
    if (auto cached = byClass_.find(windowClass); cached != byClass_.end()) return cached->second;
    std::optional<DesktopApp> found;
    const auto& all = entries();
    auto lastPart = [](std::string_view id) {
        auto dot = id.rfind('.');
        return dot == std::string_view::npos ? id : id.substr(dot + 1);
    };
    // Each rule runs over the whole list before the next is tried, so an exact StartupWMClass
    // beats an id match on an earlier entry. The last rule lets class "nautilus" find
    // org.gnome.Nautilus.
    for (auto matches : std::initializer_list<std::function<bool(const Entry&)>>{
             [&](const Entry& e) { return e.wmClass && *e.wmClass == windowClass; },
             [&](const Entry& e) { return equalsIgnoringCase(e.id, windowClass); },
             [&](const Entry& e) { return equalsIgnoringCase(lastPart(e.id), windowClass); },
         }) {
        auto it = std::ranges::find_if(all, matches);
        if (it != all.end()) {
            found = DesktopApp{it->id, it->name};
            break;
        }
    }
    byClass_.emplace(std::string(windowClass), found);
    return found;
}

}  // namespace quillbin::x11
