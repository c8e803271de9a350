#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbin::linux_desktop {

// One installed application, as its .desktop file names it.
struct DesktopApp {
    std::string id;    // desktop id without ".desktop", e.g. "org.gnome.TextEditor"
    std::string name;  // Name in the user's language, else the plain Name
    bool operator==(const DesktopApp&) const = default;
};

// What the application list keeps of one .desktop file.
struct DesktopEntryFacts {
    std::string name;                     // Name for the locale, else the plain Name
    std::optional<std::string> wmClass;  // StartupWMClass
    bool operator==(const DesktopEntryFacts&) const = default;
};

// The facts of a .desktop file for `locale` (e.g. "ko_KR.UTF-8"; nothing: the
// user's languages from LANGUAGE, LC_ALL, LC_MESSAGES and LANG). Nothing when
// the file is not a well-formed desktop entry, has no [Desktop Entry] Name, or
// is hidden (Hidden=true marks a deleted entry). An empty translation counts
// as missing.
std::optional<DesktopEntryFacts> readDesktopEntry(std::string_view fileText,
                                                  const std::optional<std::string>& locale);

// Finds installed applications by desktop id or window class, searching the
// applications/ folders of the XDG data directories in precedence order.
// Results (misses included) are cached per key for the life of the object.
class DesktopEntries {
public:
    DesktopEntries(std::vector<std::filesystem::path> dataDirs, std::optional<std::string> locale = std::nullopt);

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
    std::optional<std::string> locale_;
    std::optional<std::vector<Entry>> entries_;
    std::map<std::string, std::optional<DesktopApp>, std::less<>> byId_;
    std::map<std::string, std::optional<DesktopApp>, std::less<>> byClass_;
};

}  // namespace quillbin::linux_desktop
