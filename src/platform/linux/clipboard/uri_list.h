#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillbin::linux_desktop::clipboard {

// The local paths of a text/uri-list, read by GLib: file: URIs only (no host,
// or "localhost"), percent-decoded, absolute; comments, other schemes, URIs
// with a query and malformed lines are skipped; the list ends at a NUL byte.
std::vector<std::string> filePathsFromUriList(std::string_view uriList);

// A text/uri-list of file:// URIs (GLib's percent-encoding) for absolute paths,
// CRLF-terminated lines; other paths are left out.
std::string uriListFromFilePaths(const std::vector<std::string>& paths);

}  // namespace quillbin::linux_desktop::clipboard
