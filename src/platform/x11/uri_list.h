#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillbin::x11 {

// The local paths of a text/uri-list: file: URIs only (no host, or "localhost"),
// percent-decoded, absolute; comments, other schemes and malformed lines are skipped.
std::vector<std::string> filePathsFromUriList(std::string_view uriList);

// A text/uri-list of file:// URIs for absolute paths, CRLF-terminated lines.
std::string uriListFromFilePaths(const std::vector<std::string>& paths);

}  // namespace quillbin::x11
