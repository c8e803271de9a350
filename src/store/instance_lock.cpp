/*
 * Takes a non-blocking flock on a file in the data folder and ties it to a movable handle that
 * closes the descriptor, and so drops the lock, when destroyed. The file itself stays behind; only
 * the lock on it counts.
 */
#include "store/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/files.h"

namespace quillbin {

std::variant<InstanceLock, InstanceLock::Refusal> InstanceLock::acquire(const std::filesystem::path& baseDir) {
    files::makePrivateDirectory(baseDir);
    const std::filesystem::path path = baseDir / ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Refusal::unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read errno before close, which may overwrite it.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Refusal::heldByAnother : Refusal::unavailable;
    }
    return InstanceLock(fd);
}

// The source is left with -1, so its destructor closes nothing.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace quillbin
