// Runs the test command as the child subreaper of everything it starts, then
// says what it left behind and fails on it: processes still running (below this
// one, or reparented to PID 1 since the start and running from a watched
// folder, such as the build folder or the run's temporary folder) and entries
// left in the run's temporary folder. Everything found is ended and removed.
// Usage: quillbin_leftover_check --tmp DIR [--watch DIR]... -- command [args...]
// The command's exit status is returned when it failed; otherwise 1 on leftovers.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "process_tree.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace quillbin::e2e;
using namespace std::chrono_literals;

namespace {

// Whether the process runs from, was started in or points its environment into
// one of `folders`.
bool belongsTo(const ProcessInfo& info, const std::vector<std::string>& folders) {
    const fs::path proc = "/proc/" + std::to_string(info.pid);
    std::error_code ec;
    const std::string exe = fs::read_symlink(proc / "exe", ec).string();
    const std::string cwd = fs::read_symlink(proc / "cwd", ec).string();
    const std::string environment = procFileText(proc / "environ");
    for (const auto& folder : folders) {
        if (exe.starts_with(folder) || cwd.starts_with(folder) || info.command.find(folder) != std::string::npos ||
            environment.find(folder) != std::string::npos) {
            return true;
        }
    }
    return false;
}

unsigned long long startTicksOfSelf() {
    for (const auto& info : listProcesses()) {
        if (info.pid == ::getpid()) return info.startTicks;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> watched;
    fs::path tmp;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        if (arg == "--") {
            ++first;
            break;
        }
        if ((arg == "--tmp" || arg == "--watch") && first + 1 < argc) {
            const std::string folder = fs::weakly_canonical(argv[++first]).string();
            watched.push_back(folder);
            if (arg == "--tmp") tmp = folder;
        } else {
            std::cerr << "usage: quillbin_leftover_check --tmp DIR [--watch DIR]... -- command [args...]\n";
            return 2;
        }
    }
    if (first >= argc || tmp.empty()) {
        std::cerr << "usage: quillbin_leftover_check --tmp DIR [--watch DIR]... -- command [args...]\n";
        return 2;
    }
    if (!becomeSubreaper()) {
        std::cerr << "leftover check: cannot become a subreaper: " << std::strerror(errno) << "\n";
        return 2;
    }
    const unsigned long long started = startTicksOfSelf();

    pid_t child = -1;
    if (const int error = posix_spawnp(&child, argv[first], nullptr, nullptr, argv + first, environ); error != 0) {
        std::cerr << "leftover check: cannot start " << argv[first] << ": " << std::strerror(error) << "\n";
        return 2;
    }
    // The command's own interrupt reaches it through the shared process group.
    ::signal(SIGINT, SIG_IGN);
    int status = 0;
    // Orphans of the run are reparented here; reap them as they end.
    while (true) {
        int raw = 0;
        const pid_t ended = ::waitpid(-1, &raw, 0);
        if (ended == child) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        if (ended < 0 && errno != EINTR) break;
    }

    int leftovers = 0;
    for (const auto& info : endDescendants(3s)) {
        std::cerr << "leftover check: process " << info.pid << " was still running: " << info.command << "\n";
        ++leftovers;
    }
    // Whatever escaped to PID 1 since the start from the watched folders.
    for (const auto& info : listProcesses()) {
        if (info.parent == 1 && info.startTicks >= started && belongsTo(info, watched)) {
            std::cerr << "leftover check: process " << info.pid << " was left to PID 1: " << info.command << "\n";
            ::kill(info.pid, SIGKILL);
            ++leftovers;
        }
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tmp, ec)) {
        std::cerr << "leftover check: " << entry.path().string() << " was left in the temporary folder\n";
        ++leftovers;
        fs::remove_all(entry.path(), ec);
    }
    if (leftovers > 0) std::cerr << "leftover check: the run left " << leftovers << " things behind\n";
    if (status != 0) return status;
    return leftovers > 0 ? 1 : 0;
}
