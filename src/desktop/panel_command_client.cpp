// The caller's side of `quillbin --toggle-panel` / `--show-panel`. A compositor
// runs it on each press of its key binding, so it talks to the bus through
// sd-bus directly: no Qt application and no Qt bus connection to set up and
// tear down, which took most of the time from the press to the panel.
#include <systemd/sd-bus.h>

#include <cstring>
#include <memory>

#include "desktop/panel_commands.h"

namespace quillbin::desktop::panel_commands {

namespace {

constexpr std::uint64_t kAnswerTimeoutUs = 10'000'000;

struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct ErrorFree {
    void operator()(sd_bus_error* error) const { sd_bus_error_free(error); }
};

}  // namespace

std::optional<std::string> send(Command command) {
    sd_bus* rawBus = nullptr;
    if (sd_bus_open_user(&rawBus) < 0) return "Quillbin: the session bus cannot be reached.";
    std::unique_ptr<sd_bus, BusUnref> bus(rawBus);

    sd_bus_message* rawCall = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &rawCall, kService, kPath, kInterface,
                                       command == Command::toggle ? kToggleMember : kShowMember) < 0) {
        return "Quillbin: the command could not be sent.";
    }
    std::unique_ptr<sd_bus_message, MessageUnref> call(rawCall);
    // Nothing is started for the call: only a running Quillbin answers.
    sd_bus_message_set_auto_start(call.get(), 0);

    sd_bus_error error = SD_BUS_ERROR_NULL;
    std::unique_ptr<sd_bus_error, ErrorFree> errorGuard(&error);
    sd_bus_message* rawAnswer = nullptr;
    const int result = sd_bus_call(bus.get(), call.get(), kAnswerTimeoutUs, &error, &rawAnswer);
    std::unique_ptr<sd_bus_message, MessageUnref> answer(rawAnswer);
    if (result >= 0) return std::nullopt;
    if (sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
        sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
        return "Quillbin is not running in this session.";
    }
    const char* why = error.message ? error.message : std::strerror(-result);
    return std::string("Quillbin did not answer: ") + why;
}

}  // namespace quillbin::desktop::panel_commands
