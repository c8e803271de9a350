#pragma once

#include <optional>
#include <string>
#include <string_view>

typedef struct _GKeyFile GKeyFile;

namespace quillbin::linux_desktop {

// The [Desktop Entry] group of a .desktop file, read and written by GLib's
// key-file parser: groups, comments, string escapes and localized keys as the
// desktop itself reads them.
class DesktopEntryFile {
public:
    DesktopEntryFile();  // empty, to be filled and written
    ~DesktopEntryFile();
    DesktopEntryFile(DesktopEntryFile&& other) noexcept;
    DesktopEntryFile& operator=(DesktopEntryFile&& other) noexcept;
    DesktopEntryFile(const DesktopEntryFile&) = delete;
    DesktopEntryFile& operator=(const DesktopEntryFile&) = delete;

    // Nothing when `text` is not a well-formed key file. Translations for
    // languages other than the user's are dropped unless `keepAllTranslations`.
    static std::optional<DesktopEntryFile> parse(std::string_view text, bool keepAllTranslations);

    // The unescaped value; nothing when the key is absent or not UTF-8.
    std::optional<std::string> string(const char* key) const;
    // The value translated for `locale` (e.g. "ko_KR.UTF-8", tried as ko_KR,
    // ko, ...), or for the user's languages when `locale` is null; else the
    // untranslated value.
    std::optional<std::string> localeString(const char* key, const char* locale) const;
    // Whether the key holds the boolean true.
    bool isTrue(const char* key) const;

    void setString(const char* key, const std::string& value);
    void setBoolean(const char* key, bool value);
    // The file's text, group header first.
    std::string text() const;

private:
    GKeyFile* file_;
};

}  // namespace quillbin::linux_desktop
