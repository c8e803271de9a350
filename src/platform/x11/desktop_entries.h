#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbin::x11 {

// One installed application, as its .desktop file names it.
struct DesktopApp {
    std::string id;    // desktop id without ".desktop", e.g. "org.gnome.TextEditor"
    std::string name;  // Name in the user's language, else the plain Name
    bool operator==(const DesktopApp&) const = default;
};

// The Name a .desktop file shows for `languages` (most preferred first, e.g.
// {"ko_KR", "ko"}); nothing when the file has no [Desktop Entry] Name or is
// hidden (Hidden=true marks a deleted entry).
std::optional<std::string> desktopEntryName(std::string_view fileText,
                                            const std::vector<std::string>& languages);
// The StartupWMClass of a .desktop file, if it has one.
std::optional<std::string> desktopEntryWmClass(std::string_view fileText);

// Message-language candidates from LC_ALL / LC_MESSAGES / LANG:
// "ko_KR.UTF-8@x" gives {"ko_KR@x", "ko_KR", "ko@x", "ko"}; "C" and "POSIX" give none.
std::vector<std::string> localeLanguages();
std::vector<std::string> languageCandidates(std::string_view locale);

// Finds installed applications by desktop id or window class, searching the
// applications/ folders of the XDG data directories in precedence order.
// Results (misses included) are cached per key for the life of the object.
class DesktopEntries {
public:
    DesktopEntries(std::vector<std::filesystem::path> dataDirs, std::vector<std::string> languages);

    // `desktopId` with or without ".desktop".
    std::optional<DesktopApp> byDesktopId(std::string_view desktopId);
    // Matches StartupWMClass exactly, then the desktop id (or its last dotted
    // part) against the class ignoring case.
    std::optional<DesktopApp> byWindowClass(std::string_view windowClass);

private:
    struct Entry {
        std::string id;
        std::string name;
        std::optional<std::string> wmClass;
    };
    const std::vector<Entry>& entries();

    std::vector<std::filesystem::path> dataDirs_;
    std::vector<std::string> languages_;
    std::optional<std::vector<Entry>> entries_;
    std::map<std::string, std::optional<DesktopApp>, std::less<>> byId_;
    std::map<std::string, std::optional<DesktopApp>, std::less<>> byClass_;
};

}  // namespace quillbin::x11
