/*
 * Creates a file and writes all the bytes through one descriptor, turning the first error into a
 * message. A failure after the file was created removes it again.
 */
#include "finder_paste/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quillbin {

namespace {

std::string failure(const std::filesystem::path& file, int error) {
    return file.string() + ": " + std::generic_category().message(error);
}

}  // namespace

std::optional<std::string> writeNewFile(const std::filesystem::path& file, ByteView bytes) {
    // O_EXCL: a file (or link) that appeared since the name was chosen stays untouched.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Returns ahead of the unlink below, since the path may hold a file that was there before.
    if (fd < 0) return failure(file, errno);

    int error = 0;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        // A write may take fewer bytes than asked, so the next one goes on from here.
        written += std::size_t(n);
    }
    // Closing can report a delayed write error, so it counts too, but an earlier error is kept.
    if (::close(fd) != 0 && errno != EINTR && error == 0) error = errno;
    if (error == 0) return std::nullopt;
    ::unlink(file.c_str());
    return failure(file, error);
}

}  // namespace quillbin
