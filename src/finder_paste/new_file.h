#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/bytes.h"

namespace quillbin {

// Writes `bytes` to a file that must not exist yet (mode 0644 before the umask).
// Nothing on success; otherwise what went wrong, naming the file. A file left
// half-written is removed; nothing that was already there is ever replaced.
std::optional<std::string> writeNewFile(const std::filesystem::path& file, ByteView bytes);

}  // namespace quillbin
