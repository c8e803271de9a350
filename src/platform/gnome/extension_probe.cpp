#include "platform/gnome/extension_probe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <time.h>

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

constexpr std::uint64_t kCallTimeoutUs = 2'000'000;
constexpr int kEnableWaitMs = 3000;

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

// Runs gsettings (GNOME's own settings tool) to its end; its output.
std::optional<std::string> gsettings(const std::vector<std::string>& args) {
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
    std::string output;
    if (spawned == 0) {
        char chunk[512];
        for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) output.append(chunk, std::size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
}

// Adds the extension to the shell's list of enabled extensions, which the
// shell reads at the next login.
bool enableForNextLogin() {
    auto list = gsettings({"get", "org.gnome.shell", "enabled-extensions"});
    if (!list) return false;
    while (!list->empty() && (list->back() == '\n' || list->back() == ' ')) list->pop_back();
    if (list->find(ShellExtension::kUuid) != std::string::npos) return true;
    if (list->starts_with("@as")) *list = "[]";  // "@as []": the empty list
    if (!list->starts_with('[') || !list->ends_with(']')) return false;
    const std::string entry = std::string("'") + ShellExtension::kUuid + "'";
    list->pop_back();
    *list += (*list == "[" ? "" : ", ") + entry + "]";
    return gsettings({"set", "org.gnome.shell", "enabled-extensions", *list}).has_value();
}

}  // namespace

ExtensionProbe probeExtension() {
    ExtensionProbe probe;
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) < 0) {
        probe.failure = "no session bus";
        return probe;
    }
    Bus bus(raw);
    sd_bus_set_method_call_timeout(bus.get(), kCallTimeoutUs);
    probe.answering = answers(bus.get());
    if (probe.answering) return probe;

    const int state = extensionState(bus.get());
    if ((state == disabled || state == initialized) && enableInShell(bus.get())) {
        for (int waited = 0; !probe.answering && waited < kEnableWaitMs; waited += 100) {
            struct timespec pause {0, 100'000'000};
            nanosleep(&pause, nullptr);
            probe.answering = answers(bus.get());
        }
        if (!probe.answering) probe.failure = "the shell did not start it when asked";
    } else if (state == -1) {
        // Installed after this login began: the shell reads extensions at login.
        probe.reloginNeeded = true;
        probe.failure = "the shell has not loaded it since it was installed";
        if (!enableForNextLogin()) probe.failure += "; it could not be turned on for the next login";
    } else if (state == error || state == outOfDate) {
        probe.failure = state == error ? "the shell reports an error in it" : "the shell finds it out of date";
    } else {
        probe.failure = "it does not answer";
    }
    return probe;
}

}  // namespace quillbin::gnome
