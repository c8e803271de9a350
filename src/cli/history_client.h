#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/bus_connection.h"
#include "cli/listing.h"

namespace quillbin::cli {

// Why a call did not succeed, for the user.
struct Failure {
    std::string message;
    bool notRunning = false;     // no Quillbin owns its name in this session
    bool unknownMethod = false;  // the running Quillbin is older than this command
};

// A page of the history: the entries, and the answer their text lives in.
struct Listing {
    std::uint32_t total = 0;
    std::vector<Entry> entries;
    std::shared_ptr<const void> backing;
};

template <typename T>
using Answer = std::variant<T, Failure>;
struct Done {};

// The running Quillbin's bus interfaces (data/dbus/io.github.quillbin.Quillbin.xml),
// spoken directly on the session bus's socket: a command line loads no toolkit
// and no bus library and opens no display, so a key binding's
// `quillbin toggle-panel` costs little more than starting a process.
// Nothing is started by a call: only a running Quillbin answers.
class HistoryClient {
public:
    static Answer<HistoryClient> connect();

    Answer<Done> togglePanel();
    Answer<Done> showPanel();
    // Through ListEntryRecords (a memory file), or ListEntries from an older program.
    Answer<Listing> list(std::uint32_t offset, std::uint32_t limit, const std::string& search);
    // The read end of a pipe carrying the entry's data; the caller closes it.
    Answer<int> get(const std::string& id, const std::string& form);
    Answer<Done> copy(const std::string& id);
    Answer<Done> paste(const std::string& id, bool plainText);
    Answer<Done> setPinned(const std::string& id, bool pinned);
    Answer<Done> remove(const std::string& id);
    Answer<Done> clear();
    // Adds the data `fd` gives (read by the running program) as `mimeType`; the entry's id.
    Answer<std::string> add(int fd, const std::string& mimeType);

private:
    explicit HistoryClient(BusConnection bus) : bus_(std::make_unique<BusConnection>(std::move(bus))) {}
    // Calls `member` with `arguments`; the answer (of the signature `answers`), or why none.
    Answer<BusReply> call(const char* interface, const char* member, std::vector<bus_wire::Argument> arguments,
                          std::string_view answers);
    Answer<Listing> listThroughBus(std::uint32_t offset, std::uint32_t limit, const std::string& search);
    Answer<Done> callWithId(const char* member, const std::string& id);
    Answer<Done> callWithoutArguments(const char* interface, const char* member);

    std::unique_ptr<BusConnection> bus_;
};

}  // namespace quillbin::cli
