// The caller's side of the program's bus interfaces. A compositor runs
// `quillbin toggle-panel` on each press of its key binding, so this talks to
// the bus through sd-bus directly: no Qt application and no Qt bus connection
// to set up and tear down, which took most of the time from the press to the panel.
#include "cli/history_client.h"

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "desktop/bus_names.h"

namespace quillbin::cli {

namespace {

// The running program answers at once; AddEntry may wait up to 10 s for its data.
constexpr std::uint64_t kAnswerTimeoutUs = 30'000'000;

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

Failure notRunning() { return {"Quillbin is not running in this session.", true}; }

Failure broken(const char* what, int result) { return {std::string("Quillbin: ") + what + ": " + std::strerror(-result)}; }

}  // namespace

void HistoryClient::BusUnref::operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }

Answer<HistoryClient> HistoryClient::connect() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) {
        // Without a session bus there is no Quillbin to reach.
        return Failure{"Quillbin: the session bus cannot be reached, so no running Quillbin either.", true};
    }
    return HistoryClient(bus);
}

template <typename... Args>
Answer<std::shared_ptr<sd_bus_message>> HistoryClient::call(const char* interface, const char* member,
                                                            const char* signature, Args... args) {
    sd_bus_message* rawCall = nullptr;
    if (sd_bus_message_new_method_call(bus_.get(), &rawCall, bus_names::kService, bus_names::kPath, interface,
                                       member) < 0) {
        return Failure{"Quillbin: the command could not be sent."};
    }
    std::unique_ptr<sd_bus_message, MessageUnref> message(rawCall);
    sd_bus_message_set_auto_start(message.get(), 0);
    if (signature && *signature) {
        if (const int r = sd_bus_message_append(message.get(), signature, args...); r < 0) {
            return broken("the command could not be sent", r);
        }
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* rawAnswer = nullptr;
    const int result = sd_bus_call(bus_.get(), message.get(), kAnswerTimeoutUs, &error, &rawAnswer);
    std::shared_ptr<sd_bus_message> answer(rawAnswer, MessageUnref{});
    if (result >= 0) {
        sd_bus_error_free(&error);
        return answer;
    }
    Failure failure;
    failure.unknownMethod = sd_bus_error_has_name(&error, SD_BUS_ERROR_UNKNOWN_METHOD);
    if (sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
        sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
        failure = notRunning();
    } else if (error.name && std::strncmp(error.name, bus_names::kErrorPrefix, std::strlen(bus_names::kErrorPrefix)) == 0 &&
               error.message) {
        failure.message = std::string("quillbin: ") + error.message;
    } else {
        const char* why = error.message ? error.message : std::strerror(-result);
        failure.message = std::string("Quillbin did not answer: ") + why;
    }
    sd_bus_error_free(&error);
    return failure;
}

Answer<Done> HistoryClient::callWithoutArguments(const char* interface, const char* member) {
    auto answer = call(interface, member, "");
    if (auto* failure = std::get_if<Failure>(&answer)) return *failure;
    return Done{};
}

Answer<Done> HistoryClient::togglePanel() { return callWithoutArguments(bus_names::kPanelInterface, "TogglePanel"); }
Answer<Done> HistoryClient::showPanel() { return callWithoutArguments(bus_names::kPanelInterface, "ShowPanel"); }

Answer<Listing> HistoryClient::list(std::uint32_t offset, std::uint32_t limit, const std::string& search) {
    auto answer = call(bus_names::kHistoryInterface, "ListEntryRecords", "uus", offset, limit, search.c_str());
    if (auto* failure = std::get_if<Failure>(&answer)) {
        if (failure->unknownMethod) return listThroughBus(offset, limit, search);
        return *failure;
    }
    Listing listing;
    int fd = -1;
    if (const int r = sd_bus_message_read(std::get<std::shared_ptr<sd_bus_message>>(answer).get(), "uh",
                                          &listing.total, &fd);
        r < 0) {
        return broken("the list could not be read", r);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return broken("the list could not be read", -EBADF);
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size == 0) return listing;
    // Read whole at once: page by page, each first touch would be a fault.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map == MAP_FAILED) return broken("the list could not be read", -errno);
    listing.backing = std::shared_ptr<const void>(map, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
    // Six fields an entry, each ended by a NUL byte.
    std::string_view rest(static_cast<const char*>(map), size);
    std::string_view fields[6];
    listing.entries.reserve(std::min<std::size_t>(listing.total, size / 6));  // six NULs an entry at least
    while (!rest.empty()) {
        for (auto& field : fields) {
            const auto end = rest.find('\0');
            if (end == std::string_view::npos) return broken("the list could not be read", -EBADMSG);
            field = rest.substr(0, end);
            rest.remove_prefix(end + 1);
        }
        listing.entries.push_back({fields[0], fields[1], fields[2], fields[3] == "true", fields[4], fields[5]});
    }
    return listing;
}

Answer<Listing> HistoryClient::listThroughBus(std::uint32_t offset, std::uint32_t limit, const std::string& search) {
    auto answer = call(bus_names::kHistoryInterface, "ListEntries", "uus", offset, limit, search.c_str());
    if (auto* failure = std::get_if<Failure>(&answer)) return *failure;
    auto message = std::get<std::shared_ptr<sd_bus_message>>(answer);
    Listing listing;
    int r = sd_bus_message_read(message.get(), "u", &listing.total);
    if (r >= 0) r = sd_bus_message_enter_container(message.get(), 'a', "(sssbss)");
    while (r > 0) {
        const char *id, *kind, *preview, *date, *application;
        int pinned = 0;
        r = sd_bus_message_read(message.get(), "(sssbss)", &id, &kind, &preview, &pinned, &date, &application);
        if (r > 0) listing.entries.push_back({id, kind, preview, pinned != 0, date, application});
    }
    if (r >= 0) r = sd_bus_message_exit_container(message.get());
    if (r < 0) return broken("the list could not be read", r);
    listing.backing = std::move(message);  // the strings point into it
    return listing;
}

Answer<int> HistoryClient::get(const std::string& id, const std::string& form) {
    auto answer = call(bus_names::kHistoryInterface, "GetEntry", "ss", id.c_str(), form.c_str());
    if (auto* failure = std::get_if<Failure>(&answer)) return *failure;
    int fd = -1;
    if (const int r = sd_bus_message_read(std::get<std::shared_ptr<sd_bus_message>>(answer).get(), "h", &fd); r < 0) {
        return broken("the data could not be received", r);
    }
    // The message owns the descriptor it carried.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own < 0) return broken("the data could not be received", -errno);
    return own;
}

Answer<Done> HistoryClient::callWithId(const char* member, const std::string& id) {
    auto answer = call(bus_names::kHistoryInterface, member, "s", id.c_str());
    if (auto* failure = std::get_if<Failure>(&answer)) return *failure;
    return Done{};
}

Answer<Done> HistoryClient::copy(const std::string& id) { return callWithId("CopyEntry", id); }
Answer<Done> HistoryClient::setPinned(const std::string& id, bool pinned) {
    return callWithId(pinned ? "PinEntry" : "UnpinEntry", id);
}
Answer<Done> HistoryClient::remove(const std::string& id) { return callWithId("DeleteEntry", id); }

Answer<Done> HistoryClient::paste(const std::string& id, bool plainText) {
    auto answer = call(bus_names::kHistoryInterface, "PasteEntry", "sb", id.c_str(), int(plainText));
    if (auto* failure = std::get_if<Failure>(&answer)) return *failure;
    return Done{};
}

Answer<Done> HistoryClient::clear() { return callWithoutArguments(bus_names::kHistoryInterface, "Clear"); }

Answer<std::string> HistoryClient::add(int fd, const std::string& mimeType) {
    auto answer = call(bus_names::kHistoryInterface, "AddEntry", "hs", fd, mimeType.c_str());
    if (auto* failure = std::get_if<Failure>(&answer)) return *failure;
    const char* id = nullptr;
    if (const int r = sd_bus_message_read(std::get<std::shared_ptr<sd_bus_message>>(answer).get(), "s", &id); r < 0) {
        return broken("the answer could not be read", r);
    }
    return std::string(id);
}

}  // namespace quillbin::cli
