#include "platform/gnome/extension_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/gnome/shell_extension.h"

extern char** environ;

namespace quillbin::gnome {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The whole check runs before the program's window system starts, so it is
// given this long at most, however slow the shell is to answer: past it the
// program starts without the extension (through XWayland).
constexpr milliseconds kCheckBudget{1000};
// How often the shell is asked again, once it has been told to start the extension.
constexpr milliseconds kEnablePoll{50};

// What is left of the check's time.
class Deadline {
public:
    explicit Deadline(milliseconds budget) : at_(Clock::now() + budget) {}
    bool passed() const { return Clock::now() >= at_; }
    milliseconds left() const {
        return std::max(milliseconds(1), std::chrono::ceil<milliseconds>(at_ - Clock::now()));
    }
    // Each D-Bus call waits no longer than what is left.
    void bound(sd_bus* bus) const {
        sd_bus_set_method_call_timeout(bus, std::uint64_t(left().count()) * 1000);
    }

private:
    Clock::time_point at_;
};

// GNOME's own extension states (org.gnome.Shell.Extensions).
enum ExtensionState { enabled = 1, disabled = 2, error = 3, outOfDate = 4, initialized = 6 };

struct BusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;

// Whether the extension's object answers at all. It refuses any caller but
// Quillbin's bus name owner (this connection is not that), and that refusal
// is the answer of a running extension.
bool answers(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int result = sd_bus_call_method(bus, "org.gnome.Shell", "/io/github/quillbin/Quillbin/Shell",
                                          "io.github.quillbin.Quillbin.Shell1", "GetSelection", &error, &reply, "s",
                                          "clipboard");
    const bool running = result >= 0 || sd_bus_error_has_name(&error, SD_BUS_ERROR_ACCESS_DENIED);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return running;
}

// The shell's state of the extension; -1 when the shell does not know it.
int extensionState(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int state = -1;
    if (sd_bus_call_method(bus, "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions",
                           "GetExtensionInfo", &error, &reply, "s", ShellExtension::kUuid) >= 0 &&
        sd_bus_message_enter_container(reply, 'a', "{sv}") > 0) {
        while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
            const char* key = nullptr;
            if (sd_bus_message_read(reply, "s", &key) < 0) break;
            double value = 0;
            if (std::strcmp(key, "state") == 0 && sd_bus_message_read(reply, "v", "d", &value) >= 0) {
                state = int(value);
            } else if (sd_bus_message_skip(reply, "v") < 0) {
                break;
            }
            sd_bus_message_exit_container(reply);
        }
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return state;
}

bool enableInShell(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int enabledNow = 0;
    if (sd_bus_call_method(bus, "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions",
                           "EnableExtension", &error, &reply, "s", ShellExtension::kUuid) >= 0) {
        sd_bus_message_read(reply, "b", &enabledNow);
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return enabledNow != 0;
}

// Runs gsettings (GNOME's own settings tool) to its end, or ends it at the
// deadline; its output.
std::optional<std::string> gsettings(const std::vector<std::string>& args, const Deadline& deadline) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char*> argv{const_cast<char*>("gsettings")};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "gsettings", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string output;
    bool ended = false;
    while (!deadline.passed()) {
        pollfd readable{fds[0], POLLIN, 0};
        if (::poll(&readable, 1, int(deadline.left().count())) <= 0) continue;
        char chunk[512];
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n <= 0) {
            ended = true;
            break;
        }
        output.append(chunk, std::size_t(n));
    }
    ::close(fds[0]);
    if (!ended) ::kill(pid, SIGKILL);  // out of time: it is ended, not waited for
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
}

// Adds the extension to the shell's list of enabled extensions, which the
// shell reads at the next login.
bool enableForNextLogin(const Deadline& deadline) {
    auto list = gsettings({"get", "org.gnome.shell", "enabled-extensions"}, deadline);
    if (!list) return false;
    while (!list->empty() && (list->back() == '\n' || list->back() == ' ')) list->pop_back();
    if (list->find(ShellExtension::kUuid) != std::string::npos) return true;
    if (list->starts_with("@as")) *list = "[]";  // "@as []": the empty list
    if (!list->starts_with('[') || !list->ends_with(']')) return false;
    const std::string entry = std::string("'") + ShellExtension::kUuid + "'";
    list->pop_back();
    *list += (*list == "[" ? "" : ", ") + entry + "]";
    return gsettings({"set", "org.gnome.shell", "enabled-extensions", *list}, deadline).has_value();
}

}  // namespace

ExtensionProbe probeExtension() {
    const Deadline deadline(kCheckBudget);
    ExtensionProbe probe;
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) < 0) {
        probe.failure = "no session bus";
        return probe;
    }
    Bus bus(raw);
    deadline.bound(bus.get());
    probe.answering = answers(bus.get());
    if (probe.answering) return probe;
    if (deadline.passed()) {
        probe.failure = "the shell did not answer within " + std::to_string(kCheckBudget.count()) + " ms";
        return probe;
    }

    deadline.bound(bus.get());
    const int state = extensionState(bus.get());
    if (state == -1 && deadline.passed()) {
        probe.failure = "the shell did not answer within " + std::to_string(kCheckBudget.count()) + " ms";
        return probe;
    }
    deadline.bound(bus.get());
    if ((state == disabled || state == initialized) && enableInShell(bus.get())) {
        while (!probe.answering && !deadline.passed()) {
            const auto pause = std::min(kEnablePoll, deadline.left());
            struct timespec sleep {0, long(std::chrono::nanoseconds(pause).count())};
            nanosleep(&sleep, nullptr);
            deadline.bound(bus.get());
            probe.answering = answers(bus.get());
        }
        if (!probe.answering) {
            probe.failure = "the shell did not start it within " + std::to_string(kCheckBudget.count()) + " ms";
        }
    } else if (state == -1) {
        // Installed after this login began: the shell reads extensions at login.
        probe.reloginNeeded = true;
        probe.failure = "the shell has not loaded it since it was installed";
        if (!enableForNextLogin(deadline)) probe.failure += "; it could not be turned on for the next login";
    } else if (state == error || state == outOfDate) {
        probe.failure = state == error ? "the shell reports an error in it" : "the shell finds it out of date";
    } else {
        probe.failure = "it does not answer";
    }
    return probe;
}

}  // namespace quillbin::gnome
