#pragma once

#include <filesystem>
#include <string_view>

namespace quillbin::x11 {

// Replaces `path` with `contents` so that a reader sees the old file or the new
// one, never a mix: a temporary file in the same folder (mode 0600), flushed to
// disk, then renamed over the target. False, with the old file untouched, on failure.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents);

}  // namespace quillbin::x11
