/*
 * Finds the processes below this one by reading /proc, and ends them. One pass over /proc gives
 * the parent links, and a walk follows them down from an ancestor. Ending repeats that walk before
 * acting again, because the tree changes while its processes die. No state is kept between calls.
 * A daemon that forked away shows up in the walk only if becomeSubreaper() succeeded before it
 * lost its parent.
 */
#include "process_tree.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "process.h"

namespace quillbin::e2e {
namespace fs = std::filesystem;

std::string procFileText(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, std::size_t(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            // A failed read drops what was already gathered, so callers get the whole text or
            // none.
            if (got < 0) text.clear();
            break;
        }
    }
    ::close(fd);
    return text;
}

namespace {

// Fields of /proc/<pid>/stat after the command name, which may hold spaces and ')'.
bool readStat(pid_t pid, ProcessInfo& info) {
    const std::string stat = procFileText("/proc/" + std::to_string(pid) + "/stat");
    // The last ')' ends the name: in "42 (a) b) S 1" the fields start at " S 1".
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(stat.substr(close + 1));
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
    // values[0] is field 3 (state); parent is field 4, start time field 22.
    if (values.size() < 20) return false;
    info.pid = pid;
    info.parent = pid_t(std::stol(values[1]));
    // Field n sits at values[n - 3], so field 22 is values[19] and at least 20 values are needed.
    info.startTicks = std::stoull(values[19]);
    std::string command = procFileText("/proc/" + std::to_string(pid) + "/cmdline");
    while (!command.empty() && command.back() == '\0') command.pop_back();
    // Arguments are separated by NUL bytes. With the trailing ones gone, "ls\0-l\0" becomes "ls
    // -l" without a space at the end.
    std::replace(command.begin(), command.end(), '\0', ' ');
    // Kernel threads and zombies have an empty cmdline, so they are shown by their name in
    // brackets.
    if (command.empty()) command = "[" + stat.substr(stat.find('(') + 1, close - stat.find('(') - 1) + "]";
    info.command = command;
    return true;
}

// Signal 0 only tests that the pid exists, which holds for a zombie too. The state letter two
// places after the last ')' tells them apart; if stat cannot be read or is cut short, the process
// counts as alive.
bool alive(pid_t pid) {
    if (::kill(pid, 0) != 0) return false;
    const std::string stat = procFileText("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

}  // namespace

std::vector<ProcessInfo> listProcesses() {
    std::vector<ProcessInfo> result;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        ProcessInfo info;
        if (readStat(pid_t(std::stol(name)), info)) result.push_back(std::move(info));
    }
    return result;
}

// Walks one snapshot with a stack, leaving out `ancestor` itself. If 10 has children 11 and 12,
// and 12 has child 13, the result is 11, 12, 13.
std::vector<ProcessInfo> descendantsOf(pid_t ancestor) {
    std::multimap<pid_t, ProcessInfo> byParent;
    for (auto& info : listProcesses()) byParent.emplace(info.parent, std::move(info));
    std::vector<ProcessInfo> result;
    std::vector<pid_t> parents{ancestor};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        auto [first, last] = byParent.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            result.push_back(it->second);
            parents.push_back(it->second.pid);
        }
    }
    return result;
}

bool becomeSubreaper() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0; }

std::vector<ProcessInfo> endDescendants(std::chrono::milliseconds grace) {
    const pid_t self = ::getpid();
    auto found = descendantsOf(self);
    // Zombies need no signal and must not be reported as still running.
    std::erase_if(found, [](const ProcessInfo& info) { return !alive(info.pid); });
    for (const auto& info : found) ::kill(info.pid, SIGTERM);
    // Children that end become zombies until reaped here; reap ours as they go.
    auto reapChildren = [&] {
        // Walks afresh each time, since orphans may have become our children. waitpid works only
        // on direct children, and WNOHANG keeps it from blocking on a live one.
        for (const auto& info : descendantsOf(self)) {
            if (info.parent == self) ::waitpid(info.pid, nullptr, WNOHANG);
        }
    };
    waitFor(
        [&] {
            reapChildren();
            return std::none_of(found.begin(), found.end(), [](const ProcessInfo& info) { return alive(info.pid); });
        },
        grace);
    // What ignored SIGTERM, and whatever was started meanwhile.
    for (int round = 0; round < 5; ++round) {
        bool any = false;
        // Each round looks again, so children started since the last walk are caught. The round
        // limit keeps a process that goes on forking from holding us here forever.
        for (const auto& info : descendantsOf(self)) {
            if (alive(info.pid)) {
                ::kill(info.pid, SIGKILL);
                any = true;
            }
        }
        waitFor(
            [&] {
                reapChildren();
                return descendantsOf(self).empty();
            },
            1s);
        // Nothing was left to kill in this round, so another would find no more work.
        if (!any) break;
    }
    return found;
}

}  // namespace quillbin::e2e
