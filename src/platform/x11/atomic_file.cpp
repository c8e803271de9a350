/*
 * Replaces a file by way of a hidden sibling, carrying one flag, `ok`, through write, flush, close
 * and rename, so that a failure skips what follows except the close and the removal of the
 * sibling.
 */
#include "platform/x11/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace quillbin::x11 {

bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents) {
    std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = mkostemp(temp.data(), O_CLOEXEC);  // created with mode 0600
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t written = 0; ok && written < contents.size();) {
        // write() may take fewer bytes than asked, so the next turn goes on from `written`; a
        // result of 0 ends the loop as a failure instead of spinning.
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) written += std::size_t(n);
    }
    // Flushed before the rename, or a crash could leave the new name on data that never reached
    // the disk.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    if (int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace quillbin::x11
