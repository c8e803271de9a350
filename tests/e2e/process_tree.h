#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace quillbin::e2e {

// What a process is, as the kernel lists it.
struct ProcessInfo {
    pid_t pid = -1;
    pid_t parent = -1;
    unsigned long long startTicks = 0;  // since boot, in clock ticks
    std::string command;                // its command line, spaces between the arguments
};

// The whole text of a file under /proc, empty when it cannot be read. A process
// that ends between the open and the read makes the read fail with ESRCH, which
// a stream buffer reports by throwing: plain reads instead.
std::string procFileText(const std::string& path);

// Every process the kernel lists (those that vanish while being read are left out).
std::vector<ProcessInfo> listProcesses();
// The processes below `ancestor`, parents before their children.
std::vector<ProcessInfo> descendantsOf(pid_t ancestor);

// Makes this process the child subreaper of everything it starts: a daemon that
// forks away (dbus-daemon --fork, what the bus activates) is reparented here, not
// to PID 1, so that it can be found and ended. False when the kernel refuses.
bool becomeSubreaper();

// Ends every process below this one: SIGTERM, up to `grace` to go, then SIGKILL;
// reaps those that are this process's children. Returns what was still running.
std::vector<ProcessInfo> endDescendants(std::chrono::milliseconds grace);

}  // namespace quillbin::e2e
