#include "files/atomic_file_writer.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <utility>

#include "files/fd_io.h"

namespace quillbin::files {

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& path)
    : path_(path), tmpPath_(path.string() + std::string(kTemporarySuffix) + "XXXXXX") {
    fd_ = ::mkostemp(tmpPath_.data(), O_CLOEXEC);  // created mode 0600
    open_ = fd_ >= 0;
}

AtomicFileWriter::~AtomicFileWriter() {
    if (open_) discard();
}

bool AtomicFileWriter::write(std::string_view piece) {
    if (!open_) return false;
    if (!writeAll(fd_, piece.data(), piece.size())) {
        discard();
        return false;
    }
    ::sync_file_range(fd_, written_, static_cast<off_t>(piece.size()), SYNC_FILE_RANGE_WRITE);
    written_ += static_cast<off_t>(piece.size());
    return true;
}

bool AtomicFileWriter::commit() {
    if (!open_) return false;
    // The data (and the size that reaches it) must be on disk before the rename
    // makes it the file; its times need not be, so fdatasync suffices.
    const bool flushed = ::fdatasync(fd_) == 0;
    const bool closed = ::close(std::exchange(fd_, -1)) == 0;
    if (!flushed || !closed || ::rename(tmpPath_.c_str(), path_.c_str()) != 0) {
        discard();
        return false;
    }
    // The rename itself must reach the disk too.
    const std::filesystem::path folder = path_.parent_path().empty() ? "." : path_.parent_path();
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    open_ = false;
    return true;
}

bool AtomicFileWriter::isTemporaryName(std::string_view name, std::string_view prefix) {
    // mkostemp fills in letters and digits only.
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
    for (const char c : name.substr(prefix.size())) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

void AtomicFileWriter::discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    ::unlink(tmpPath_.c_str());
    open_ = false;
}

}  // namespace quillbin::files
