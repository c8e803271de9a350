#include "platform/linux/clipboard/uri_list.h"

#include <glib.h>

#include <cstring>
#include <optional>

namespace quillbin::linux_desktop::clipboard {

namespace {

std::optional<std::string> pathOfFileUri(const char* uri) {
    // A query or a fragment has no place in a local file URI (a '#' in a
    // file's name is written %23). GLib refused a fragment until 2.84, which
    // drops it and gives the path: refused here on every release alike.
    if (std::strpbrk(uri, "?#")) return std::nullopt;
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(uri, &host, nullptr);
    const bool local = !host || g_ascii_strcasecmp(host, "localhost") == 0;
    std::optional<std::string> result;
    if (path && local) result = path;
    g_free(path);
    g_free(host);
    return result;
}

}  // namespace

std::vector<std::string> filePathsFromUriList(std::string_view uriList) {
    // GLib reads the list as a C string: it ends at a NUL byte, which no URI holds.
    const std::string text(uriList);
    gchar** uris = g_uri_list_extract_uris(text.c_str());
    std::vector<std::string> paths;
    for (gchar** uri = uris; *uri; ++uri) {
        if (auto path = pathOfFileUri(*uri)) paths.push_back(std::move(*path));
    }
    g_strfreev(uris);
    return paths;
}

std::string uriListFromFilePaths(const std::vector<std::string>& paths) {
    std::string list;
    for (const auto& path : paths) {
        // No file's path holds a NUL byte; GLib refuses a relative one.
        if (path.find('\0') != std::string::npos) continue;
        gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        if (!uri) continue;
        list += uri;
        list += "\r\n";
        g_free(uri);
    }
    return list;
}

}  // namespace quillbin::linux_desktop::clipboard
