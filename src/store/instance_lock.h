#pragma once

#include <filesystem>
#include <variant>

namespace quillbin {

// One running program per data folder: an exclusive lock on baseDir/.lock, held
// until the handle goes (normally for the life of the process).
class InstanceLock {
public:
    enum class Refusal {
        heldByAnother,  // another Quillbin runs on this data folder
        unavailable,    // the lock file cannot be made (the folder is not writable)
    };
    // The lock, or why there is none.
    static std::variant<InstanceLock, Refusal> acquire(const std::filesystem::path& baseDir);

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
