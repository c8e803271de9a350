#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillbin::e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A child process whose stdout and stderr go to a log file. Stopped (SIGTERM,
// then SIGKILL) when the object goes, unless it has already ended.
class Process {
public:
    struct Options {
        std::vector<std::string> argv;
        std::vector<std::string> env;  // "NAME=value" entries: the whole environment
        std::filesystem::path log;     // appended to
        // Descriptors handed to the child: {descriptor here, number in the child}.
        std::vector<std::pair<int, int>> fds;
    };

    // Nothing when the program cannot be started.
    static std::optional<Process> spawn(const Options& options);

    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    pid_t pid() const { return pid_; }
    const std::filesystem::path& logPath() const { return log_; }
    std::string log() const;

    bool running();
    void signal(int number);
    // The exit status (128 + signal when killed by one), or nothing if it is
    // still running after `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // SIGTERM, up to `grace` to end, then SIGKILL.
    void stop(std::chrono::milliseconds grace = 3s);

private:
    Process(pid_t pid, std::filesystem::path log) : pid_(pid), log_(std::move(log)) {}
    bool reap(int options);

    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path log_;
};

// Polls `condition` every 20 ms until it holds or `timeout` passes; returns its last value.
template <typename Condition>
bool waitFor(Condition&& condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        struct timespec pause {0, 20'000'000};
        nanosleep(&pause, nullptr);
    }
}

// Stops a process that is not our child (a daemon that forked away) by pid.
void stopDaemon(pid_t pid, std::chrono::milliseconds grace = 3s);

}  // namespace quillbin::e2e
