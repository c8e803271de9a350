#pragma once

#include <filesystem>
#include <optional>

namespace quillbin {

// One running program per data folder: an exclusive lock on baseDir/.lock, held
// until the handle goes (normally for the life of the process).
class InstanceLock {
public:
    // Nothing when another process holds the lock or the lock file cannot be made.
    static std::optional<InstanceLock> acquire(const std::filesystem::path& baseDir);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace quillbin
