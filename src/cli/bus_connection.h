#pragma once

// One connection to the session bus for one method call: the command line's
// whole conversation with the running program. The sign-in, the bus's Hello
// and the call go out in one write, so a call costs one round trip.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/bus_wire.h"

namespace quillbin::cli {

// Descriptors that came with a reply; those not taken are closed with it.
class ReceivedFds {
public:
    ReceivedFds() = default;
    explicit ReceivedFds(std::vector<int> fds) : fds_(std::move(fds)) {}
    ReceivedFds(ReceivedFds&& other) noexcept : fds_(std::move(other.fds_)) { other.fds_.clear(); }
    ReceivedFds& operator=(ReceivedFds&& other) noexcept;
    ReceivedFds(const ReceivedFds&) = delete;
    ReceivedFds& operator=(const ReceivedFds&) = delete;
    ~ReceivedFds() { closeAll(); }

    // The descriptor at `index`, now the caller's to close; -1 if none is there.
    int take(std::uint32_t index);
    std::size_t size() const { return fds_.size(); }

private:
    void closeAll();
    std::vector<int> fds_;
};

struct BusReply {
    bus_wire::Header header;
    std::string bytes;  // the whole message: `body` points into it
    std::string_view body;
    ReceivedFds fds;
};

struct BusFailure {
    std::string message;
    std::string errorName;  // the bus's error name, when it answered with one
};

// The session bus's addresses (`DBUS_SESSION_BUS_ADDRESS`, else the runtime
// folder's `bus`) as sockets to try in order: a path, or an abstract name
// starting with a NUL byte. Transports other than Unix sockets are left out.
std::vector<std::string> sessionBusSockets(const char* address, const char* runtimeDir);

class BusConnection {
public:
    static std::optional<BusConnection> openSession();
    BusConnection(BusConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    BusConnection& operator=(BusConnection&&) = delete;
    BusConnection(const BusConnection&) = delete;
    ~BusConnection();

    // Sends `call` and waits up to `timeoutMs` for its reply (an error reply
    // included: its name is in the failure).
    std::optional<BusReply> call(const bus_wire::MethodCall& call, int timeoutMs, BusFailure& failure);

private:
    explicit BusConnection(int fd) : fd_(fd) {}
    bool send(const std::string& bytes, const std::vector<int>& fds);
    // Reads more into `buffer_` (and descriptors into `fds_`) until the deadline.
    bool receiveMore(long long deadlineMs);
    bool readSignInAnswer(long long deadlineMs, BusFailure& failure);
    std::optional<BusReply> nextMessage(long long deadlineMs, BusFailure& failure);

    int fd_ = -1;
    std::string buffer_;
    std::vector<int> fds_;
    std::uint32_t nextSerial_ = 1;
};

}  // namespace quillbin::cli
