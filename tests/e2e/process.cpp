/*
 * Starts child processes with their output in a log file and makes sure they end. A Process owns
 * one child: spawn creates it, reap collects its exit status once and keeps it, and running, wait,
 * signal and stop all go through reap, so a collected pid is not signalled again. stopDaemon does
 * the same job for a process known only by its pid.
 */
#include "process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "process_tree.h"

namespace quillbin::e2e {

namespace {

// The result borrows the strings' memory, so they must outlive it unchanged. The closing null is
// what exec needs to find the end.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (const auto& s : strings) result.push_back(const_cast<char*>(s.c_str()));
    result.push_back(nullptr);
    return result;
}

}  // namespace

std::optional<Process> Process::spawn(const Options& options) {
    if (options.argv.empty()) return std::nullopt;
    // Output and errors share this descriptor, and appending keeps them in the order written. Both
    // descriptors close on exec, while the copies made by dup2 stay open.
    const int logFd = ::open(options.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (logFd < 0 || nullFd < 0) {
        if (logFd >= 0) ::close(logFd);
        if (nullFd >= 0) ::close(nullFd);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, nullFd, 0);
    posix_spawn_file_actions_adddup2(&actions, logFd, 1);
    posix_spawn_file_actions_adddup2(&actions, logFd, 2);
    for (auto [here, there] : options.fds) posix_spawn_file_actions_adddup2(&actions, here, there);
    // Its own process group, so that a test's signals never reach the test runner.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    // An empty mask, so that the child does not inherit a blocked SIGTERM.
    posix_spawnattr_setsigmask(&attributes, &none);

    auto argv = pointers(options.argv);
    auto env = pointers(options.env);
    pid_t pid = -1;
    // The error comes back as the return value, not through errno.
    const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(logFd);
    ::close(nullFd);
    if (error != 0) return std::nullopt;
    return Process(pid, options.log);
}

// The source is left with -1, so its destructor does not stop the child that has moved.
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(other.status_), log_(std::move(other.log_)) {}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // The child held so far would otherwise be left running with no owner.
        if (pid_ > 0) stop();
        pid_ = std::exchange(other.pid_, -1);
        status_ = other.status_;
        log_ = std::move(other.log_);
    }
    return *this;
}

Process::~Process() {
    if (pid_ > 0) stop();
}

std::string Process::log() const {
    std::ifstream in(log_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Process::reap(int options) {
    if (status_) return true;
    int raw = 0;
    const pid_t reaped = ::waitpid(pid_, &raw, options);
    if (reaped < 0 && errno == ECHILD) {
        // Reaped already, by the session's sweep of what it started.
        status_ = 128 + SIGKILL;
        return true;
    }
    // With WNOHANG waitpid gives 0 while the child still runs.
    if (reaped != pid_) return false;
    // Shell convention: exit code 3 stays 3, and death by SIGTERM, signal 15, becomes 143.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
}

bool Process::running() { return pid_ > 0 && !reap(WNOHANG); }

void Process::signal(int number) {
    if (running()) ::kill(pid_, number);
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return std::nullopt;
    waitFor([&] { return !running(); }, timeout);
    return status_;
}

void Process::stop(std::chrono::milliseconds grace) {
    if (!running()) return;
    ::kill(pid_, SIGTERM);
    if (!wait(grace)) {
        ::kill(pid_, SIGKILL);
        // Blocks until the killed child is collected, which leaves no zombie.
        reap(0);
    }
}

namespace {

// Gone, or a zombie that nobody reaps (no init in some containers).
bool ended(pid_t pid) {
    // Signal 0 only tests whether the pid exists.
    if (::kill(pid, 0) != 0) return true;
    const std::string text = procFileText("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may itself contain ")", so the last one counts: in "12 (a) b) Z" the
    // state follows two characters after it.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

}  // namespace

// The daemon need not be a child, so waitpid cannot be used; its end is polled for instead.
void stopDaemon(pid_t pid, std::chrono::milliseconds grace) {
    if (pid <= 0 || ::kill(pid, SIGTERM) != 0) return;
    if (!waitFor([&] { return ended(pid); }, grace)) ::kill(pid, SIGKILL);
}

}  // namespace quillbin::e2e
