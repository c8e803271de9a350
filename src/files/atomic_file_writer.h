#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace quillbin::files {

// Replaces a file so that a reader sees the old or the new content, never a
// mix: the new content goes, piece by piece, into a temporary file (mode 0600)
// beside it; `commit` flushes that to disk, renames it over the file and
// flushes the folder. Without a successful commit the temporary is removed and
// the file is untouched.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::filesystem::path& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Appends and asks the kernel to start putting the piece on disk at once,
    // so the disk works while the caller prepares the next piece and the final
    // flush waits for less. False once anything has failed.
    bool write(std::string_view piece);
    bool commit();

    // The temporary is named `<file name><kTemporarySuffix>` plus six letters
    // or digits.
    static constexpr std::string_view kTemporarySuffix = ".tmp-";
    // True for `<prefix>XXXXXX`, the form above, where `prefix` ends in the suffix.
    static bool isTemporaryName(std::string_view name, std::string_view prefix);

private:
    void discard();

    std::filesystem::path path_;
    std::string tmpPath_;
    int fd_ = -1;
    off_t written_ = 0;
    bool open_ = false;  // the temporary exists and every write so far succeeded
};

}  // namespace quillbin::files
