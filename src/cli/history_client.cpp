// The caller's side of the program's bus interfaces. A compositor runs
// `quillbin toggle-panel` on each press of its key binding, so this speaks the
// bus's protocol on its socket itself: no Qt application, no Qt bus connection
// and no bus library to load and set up, which took most of the time from the
// press to the panel.
#include "cli/history_client.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "desktop/bus_names.h"

namespace quillbin::cli {

namespace {

// The running program answers at once; AddEntry may wait up to 10 s for its data.
constexpr int kAnswerTimeoutMs = 30'000;

Failure notRunning() { return {"Quillbin is not running in this session.", true}; }

// `error` is an errno value, and its system text ends the message.
Failure broken(const char* what, int error) { return {std::string("Quillbin: ") + what + ": " + std::strerror(error)}; }

// For answers that arrived but do not have the expected form, where no system call has set errno.
Failure unreadable(const char* what) { return broken(what, EBADMSG); }

}  // namespace

Answer<HistoryClient> HistoryClient::connect() {
    auto bus = BusConnection::openSession();
    // Without a session bus there is no Quillbin to reach.
    if (!bus) return Failure{"Quillbin: the session bus cannot be reached, so no running Quillbin either.", true};
    return HistoryClient(std::move(*bus));
}

// Makes one call and sorts its outcome. `answers` is the exact signature the reply must have,
// empty for a reply without values; the BodyReader calls in the other methods depend on that
// check, since the reader itself does not know the types.
Answer<BusReply> HistoryClient::call(const char* interface, const char* member,
                                     std::vector<bus_wire::Argument> arguments, std::string_view answers) {
    // The last value is noAutoStart: a command must not cause the bus to launch Quillbin, but
    // report that it is not running.
    const bus_wire::MethodCall message{bus_names::kService, bus_names::kPath, interface, member,
                                       std::move(arguments), true};
    BusFailure why;
    auto reply = bus_->call(message, kAnswerTimeoutMs, why);
    if (reply) {
        if (reply->header.signature != answers) return unreadable("the answer could not be read");
        return std::move(*reply);
    }
    Failure failure;
    // list() looks at this to decide whether to try its other method.
    failure.unknownMethod = why.errorName == "org.freedesktop.DBus.Error.UnknownMethod";
    if (why.errorName == "org.freedesktop.DBus.Error.ServiceUnknown" ||
        why.errorName == "org.freedesktop.DBus.Error.NameHasNoOwner") {
        failure = notRunning();
    } else if (why.errorName.rfind(bus_names::kErrorPrefix, 0) == 0 && !why.message.empty()) {
        // An error under the program's own prefix already has a message meant for the user, so it
        // is passed on without "did not answer".
        failure.message = "quillbin: " + why.message;
    } else {
        // Also reached when there is no error name at all, or when the program's own error came
        // without a message.
        failure.message = "Quillbin did not answer: " + why.message;
    }
    return failure;
}

Answer<Done> HistoryClient::callWithoutArguments(const char* interface, const char* member) {
    auto answer = call(interface, member, {}, "");
    if (auto* failure = std::get_if<Failure>(&answer)) return *failure;
    return Done{};
}

Answer<Done> HistoryClient::togglePanel() { return callWithoutArguments(bus_names::kPanelInterface, "TogglePanel"); }
Answer<Done> HistoryClient::showPanel() { return callWithoutArguments(bus_names::kPanelInterface, "ShowPanel"); }

// Gets the entries as a file rather than in the reply's body. The listing's strings are views into
// the mapped file, so they are valid only as long as `backing` is held.
Answer<Listing> HistoryClient::list(std::uint32_t offset, std::uint32_t limit, const std::string& search) {
    auto answer = call(bus_names::kHistoryInterface, "ListEntryRecords", {offset, limit, search}, "uh");
    if (auto* failure = std::get_if<Failure>(&answer)) {
        // The running program does not offer ListEntryRecords, so the same page is asked for
        // through ListEntries. Other failures would not be helped by a second call.
        if (failure->unknownMethod) return listThroughBus(offset, limit, search);
        return *failure;
    }
    auto& reply = std::get<BusReply>(answer);
    bus_wire::BodyReader body(reply.body, reply.header.bigEndian);
    Listing listing;
    const auto total = body.u32();
    const auto index = body.unixFdIndex();
    if (!total || !index) return unreadable("the list could not be read");
    listing.total = *total;
    // From here the descriptor is this method's to close. That happens right after mapping, before
    // the checks that can return, and the mapping stays valid without it.
    const int fd = reply.fds.take(*index);
    if (fd < 0) return unreadable("the list could not be read");
    struct stat status {};
    // Only a regular file has a size to rely on for mapping; a pipe or socket is refused. If fstat
    // fails, `status` keeps its zeros.
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    const auto size = static_cast<std::size_t>(status.st_size);
    void* map = regular && size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : nullptr;
    // Saved now because close() may change errno.
    const int mapError = errno;
    ::close(fd);
    if (!regular) return broken("the list could not be read", EBADF);
    // An empty file is a valid page without entries, and mmap refuses a length of 0. The total is
    // still returned.
    if (size == 0) return listing;
    // Read whole at once (above): page by page, each first touch would be a fault.
    if (map == MAP_FAILED) return broken("the list could not be read", mapError);
    // Owned before the parsing starts, so a return from a malformed record unmaps the file too.
    // The size is captured because munmap needs it.
    listing.backing = std::shared_ptr<const void>(map, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
    // Six fields an entry, each ended by a NUL byte.
    std::string_view rest(static_cast<const char*>(map), size);
    std::string_view fields[6];
    // The total counts what the program reports, not what this file holds: with 600 bytes, room is
    // made for at most 100 entries even if the total is a million.
    listing.entries.reserve(std::min<std::size_t>(listing.total, size / 6));  // six NULs an entry at least
    while (!rest.empty()) {
        for (auto& field : fields) {
            const auto end = rest.find('\0');
            // A file that stops in the middle of an entry fails the whole list rather than giving
            // a shortened one.
            if (end == std::string_view::npos) return unreadable("the list could not be read");
            field = rest.substr(0, end);
            rest.remove_prefix(end + 1);
        }
        // Pinned is text in this format, and anything but exactly "true" counts as not pinned.
        listing.entries.push_back({fields[0], fields[1], fields[2], fields[3] == "true", fields[4], fields[5]});
    }
    return listing;
}

// Gives the same result as list(), with the entries read from the reply's body.
Answer<Listing> HistoryClient::listThroughBus(std::uint32_t offset, std::uint32_t limit, const std::string& search) {
    auto answer = call(bus_names::kHistoryInterface, "ListEntries", {offset, limit, search}, "ua(sssbss)");
    if (auto* failure = std::get_if<Failure>(&answer)) return *failure;
    // The reply moves to shared ownership before the reader is made, so the views refer to the
    // copy that the listing will keep.
    auto reply = std::make_shared<BusReply>(std::move(std::get<BusReply>(answer)));
    bus_wire::BodyReader body(reply->body, reply->header.bigEndian);
    Listing listing;
    const auto total = body.u32();
    const auto end = body.arrayOfStructs();
    if (!total || !end) return unreadable("the list could not be read");
    listing.total = *total;
    while (body.position() < *end) {
        // The result can be ignored: a failed alignment makes the reads below fail as well, and
        // failed() is checked after them.
        body.structStart();
        // Declarators in one declaration are initialized from left to right, so the fields are
        // read in wire order. As arguments of a single function call they would have no such
        // guarantee.
        const auto id = body.string(), kind = body.string(), preview = body.string();
        const auto pinned = body.boolean();
        const auto date = body.string(), application = body.string();
        // Must come before the values are dereferenced below. The second test catches an entry
        // that runs past the array's declared end.
        if (body.failed() || body.position() > *end) return unreadable("the list could not be read");
        listing.entries.push_back({*id, *kind, *preview, *pinned, *date, *application});
    }
    listing.backing = std::move(reply);  // the strings point into it
    return listing;
}

// On success the descriptor is the caller's to close. Others that came with the reply are closed
// when it goes out of scope.
Answer<int> HistoryClient::get(const std::string& id, const std::string& form) {
    auto answer = call(bus_names::kHistoryInterface, "GetEntry", {id, form}, "h");
    if (auto* failure = std::get_if<Failure>(&answer)) return *failure;
    auto& reply = std::get<BusReply>(answer);
    bus_wire::BodyReader body(reply.body, reply.header.bigEndian);
    const auto index = body.unixFdIndex();
    const int fd = index ? reply.fds.take(*index) : -1;
    if (fd < 0) return unreadable("the data could not be received");
    return fd;
}

// For the methods that take just an entry's id and return nothing.
Answer<Done> HistoryClient::callWithId(const char* member, const std::string& id) {
    auto answer = call(bus_names::kHistoryInterface, member, {id}, "");
    if (auto* failure = std::get_if<Failure>(&answer)) return *failure;
    return Done{};
}

Answer<Done> HistoryClient::copy(const std::string& id) { return callWithId("CopyEntry", id); }
Answer<Done> HistoryClient::setPinned(const std::string& id, bool pinned) {
    return callWithId(pinned ? "PinEntry" : "UnpinEntry", id);
}
Answer<Done> HistoryClient::remove(const std::string& id) { return callWithId("DeleteEntry", id); }

// Does not go through callWithId() because the method takes a second argument, making the
// signature "sb".
Answer<Done> HistoryClient::paste(const std::string& id, bool plainText) {
    auto answer = call(bus_names::kHistoryInterface, "PasteEntry", {id, plainText}, "");
    if (auto* failure = std::get_if<Failure>(&answer)) return *failure;
    return Done{};
}

Answer<Done> HistoryClient::clear() { return callWithoutArguments(bus_names::kHistoryInterface, "Clear"); }

// The message carries index 0 for `fd`, and the descriptor itself travels beside the bytes. This
// method does not close it.
Answer<std::string> HistoryClient::add(int fd, const std::string& mimeType) {
    auto answer = call(bus_names::kHistoryInterface, "AddEntry", {bus_wire::UnixFd{fd}, mimeType}, "s");
    if (auto* failure = std::get_if<Failure>(&answer)) return *failure;
    auto& reply = std::get<BusReply>(answer);
    bus_wire::BodyReader body(reply.body, reply.header.bigEndian);
    const auto id = body.string();
    if (!id) return unreadable("the answer could not be read");
    // Copied, because the view points into the reply, which ends with this method.
    return std::string(*id);
}

}  // namespace quillbin::cli
