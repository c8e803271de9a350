#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes.h"

// File operations of the program. Everything they write is private to the user:
// folders mode 0700, files mode 0600.
namespace quillbin::files {

// notRegular: a FIFO, device, folder or socket (after following a symlink);
// it is never read, so opening one cannot wait for a writer.
enum class ReadResult { ok, missing, failed, notRegular };

// Reads the whole file into `out` (reusing its capacity).
ReadResult readFile(const std::filesystem::path& path, std::string& out);

// The whole file in memory that is not cleared first (large files load faster).
struct FileContents {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};
ReadResult readFile(const std::filesystem::path& path, FileContents& out);
std::optional<Bytes> readBytes(const std::filesystem::path& path);

// Creates the folder (and missing parents) and makes it mode 0700.
bool makePrivateDirectory(const std::filesystem::path& path);

// Replaces `path` so that a reader sees the old or the new content, never a mix:
// writes a temporary file beside it, flushes it to disk, renames it over `path`
// and flushes the folder. On failure `path` is untouched and the temporary is gone.
bool writeAtomically(const std::filesystem::path& path, std::string_view data);

// Writes a file that must not exist yet; a partial file is removed on failure.
bool writeNewFile(const std::filesystem::path& path, ByteView data);

// Renames `from` to `to` without replacing anything at `to`.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes what an interrupted atomic write of `path` left beside it: regular
// files named like the temporaries AtomicFileWriter makes for it, nothing else.
// Only safe while no write of `path` can be under way. Returns how many went.
int removeStaleTemporaries(const std::filesystem::path& path);

// True for a name that stays inside its folder: not empty, no '/' or NUL, not
// "." and not starting with "..".
bool isBareFileName(std::string_view name);

}  // namespace quillbin::files
