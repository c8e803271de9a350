/*
 * Builds a list of applications from the .desktop files below each data directory and answers
 * lookups by id or window class from it. Both lookups go through entries(), which scans the disk
 * on first use and keeps the result, so an application installed later is not seen by the same
 * object. readDesktopEntry decides which files count and what is kept of them. The list and both
 * caches are filled without locking, so threads must not share an object unguarded.
 */
#include "platform/linux/desktop_entries.h"

#include <algorithm>
#include <functional>
#include <set>
#include <system_error>

#include "files/files.h"
#include "platform/linux/desktop_entry_file.h"

namespace quillbin::linux_desktop {
namespace fs = std::filesystem;

namespace {

// Folds only A to Z, whatever the C locale; other bytes, such as those of UTF-8 letters, must
// match exactly.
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

std::optional<DesktopEntryFacts> readDesktopEntry(std::string_view fileText,
                                                  const std::optional<std::string>& locale) {
    // Every translation is kept only when a locale other than the user's is asked for.
    const auto entry = DesktopEntryFile::parse(fileText, locale.has_value());
    if (!entry || entry->isTrue("Hidden")) return std::nullopt;
    auto name = entry->localeString("Name", locale ? locale->c_str() : nullptr);
    // An empty translation comes back as an empty string rather than as nothing, so the plain Name
    // is asked for separately.
    if (!name || name->empty()) name = entry->string("Name");
    if (!name || name->empty()) return std::nullopt;
    auto wmClass = entry->string("StartupWMClass");
    // Kept as empty, it would equal an empty window class in byWindowClass.
    if (wmClass && wmClass->empty()) wmClass.reset();
    return DesktopEntryFacts{std::move(*name), std::move(wmClass)};
}

DesktopEntries::DesktopEntries(std::vector<fs::path> dataDirs, std::optional<std::string> locale)
    : dataDirs_(std::move(dataDirs)), locale_(std::move(locale)) {}

const std::vector<DesktopEntries::Entry>& DesktopEntries::entries() {
    if (entries_) return *entries_;
    entries_.emplace();
    std::set<std::string> seen;  // an id found earlier in the search path hides later ones
    std::string text;
    for (const auto& dir : dataDirs_) {
        const fs::path root = dir / "applications";
        std::error_code ec;
        std::vector<fs::path> found;
        // A missing applications folder sets ec, so the loop does not run and nothing is thrown.
        // An error further in ends the walk of this folder, but the files found so far are still
        // used.
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            if (it->path().extension() == ".desktop") found.push_back(it->path());
        }
        // Directory order is unspecified; sorting fixes which file wins when two in one folder
        // give the same id, such as kde4/foo.desktop and kde4-foo.desktop.
        std::ranges::sort(found);
        for (const auto& file : found) {
            // Subfolders become dash-separated prefixes: kde4/foo.desktop is kde4-foo.
            std::string id = withoutSuffix(file.lexically_relative(root).generic_string());
            std::ranges::replace(id, '/', '-');
            // The id is claimed before the file is read, so a hidden or unreadable file still
            // masks the same id in later directories.
            if (!seen.insert(id).second) continue;
            if (files::readFile(file, text) != files::ReadResult::ok) continue;
            auto facts = readDesktopEntry(text, locale_);
            if (!facts) continue;
            entries_->push_back({id, std::move(facts->name), std::move(facts->wmClass)});
        }
    }
    return *entries_;
}

std::optional<DesktopApp> DesktopEntries::byDesktopId(std::string_view desktopId) {
    const std::string id = withoutSuffix(desktopId);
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
    // Each rule runs over the whole list before the next, weaker one, so an exact StartupWMClass
    // late in the list beats an id match near its start. The class "nautilus" reaches the id
    // "org.gnome.Nautilus" only in the third pass, through its last part "Nautilus".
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

}  // namespace quillbin::linux_desktop
