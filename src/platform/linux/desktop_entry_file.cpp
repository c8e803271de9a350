/*
 * Wraps a GLib key file so that its desktop entry group can be read and written with standard
 * strings. Each object owns one GKeyFile: parse fills a fresh one from text, while the setters and
 * text() go the other way. GLib's error details are dropped, so a failed read shows only as
 * nothing or false.
 */
#include "platform/linux/desktop_entry_file.h"

#include <glib.h>

#include <utility>

namespace quillbin::linux_desktop {

namespace {

constexpr const char* group = G_KEY_FILE_DESKTOP_GROUP;

// Takes ownership of a string GLib allocated: it is copied, then released with g_free, which must
// match GLib's allocator.
std::optional<std::string> taken(gchar* value) {
    if (!value) return std::nullopt;
    std::string result(value);
    g_free(value);
    return result;
}

}  // namespace

DesktopEntryFile::DesktopEntryFile() : file_(g_key_file_new()) {}

DesktopEntryFile::~DesktopEntryFile() {
    if (file_) g_key_file_free(file_);
}

// Leaves the other object with a null file, which may only be destroyed or assigned to.
DesktopEntryFile::DesktopEntryFile(DesktopEntryFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}

DesktopEntryFile& DesktopEntryFile::operator=(DesktopEntryFile&& other) noexcept {
    // The old file passes to the other object and is freed by its destructor.
    std::swap(file_, other.file_);
    return *this;
}

std::optional<DesktopEntryFile> DesktopEntryFile::parse(std::string_view text, bool keepAllTranslations) {
    DesktopEntryFile entry;
    const auto flags = keepAllTranslations ? G_KEY_FILE_KEEP_TRANSLATIONS : G_KEY_FILE_NONE;
    if (!g_key_file_load_from_data(entry.file_, text.data(), text.size(), flags, nullptr)) return std::nullopt;
    return entry;
}

std::optional<std::string> DesktopEntryFile::string(const char* key) const {
    return taken(g_key_file_get_string(file_, group, key, nullptr));
}

std::optional<std::string> DesktopEntryFile::localeString(const char* key, const char* locale) const {
    return taken(g_key_file_get_locale_string(file_, group, key, locale, nullptr));
}

bool DesktopEntryFile::isTrue(const char* key) const {
    // GLib also returns false for an absent or malformed value, so an entry without Hidden counts
    // as visible.
    return g_key_file_get_boolean(file_, group, key, nullptr);
}

void DesktopEntryFile::setString(const char* key, const std::string& value) {
    g_key_file_set_string(file_, group, key, value.c_str());
}

void DesktopEntryFile::setBoolean(const char* key, bool value) {
    g_key_file_set_boolean(file_, group, key, value);
}

std::string DesktopEntryFile::text() const {
    gsize length = 0;
    gchar* data = g_key_file_to_data(file_, &length, nullptr);
    std::string result(data, length);
    g_free(data);
    return result;
}

}  // namespace quillbin::linux_desktop
