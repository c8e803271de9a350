/*
 * Speaks the D-Bus wire protocol over a Unix stream socket, one call at a time. openSession() only
 * connects; the first call() signs in and says Hello before its own message, and later calls send
 * just theirs. Incoming bytes and descriptors gather in buffer_ and fds_, which receiveMore()
 * fills and nextMessage() cuts into whole messages, so descriptors are matched to messages purely
 * by order of arrival. call() then drops what is not the answer to its own serial until that
 * answer comes, the connection fails or the deadline passes.
 */
#include "cli/bus_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace quillbin::cli {

namespace {

// More descriptors than any answer of the program carries; a message with more
// is refused as a whole.
constexpr std::size_t kMaxFdsPerRead = 16;
// The bus's sign-in answers are a few short lines.
constexpr std::size_t kMaxSignInAnswer = 4096;
// Hello takes this serial. While nextSerial_ still equals it, call() knows that the sign-in has
// yet to be sent.
constexpr std::uint32_t kHelloSerial = 1;

// The monotonic clock keeps deadlines right when the system's time is changed during a wait.
long long nowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Skips the -1 that take() leaves in place of a descriptor it gave away. The list ends up empty,
// so a second call closes nothing twice.
void closeFds(std::vector<int>& fds) {
    for (const int fd : fds) {
        if (fd >= 0) ::close(fd);
    }
    fds.clear();
}

// Decodes the escapes of a bus address: "%2f" gives 2 * 16 + 15 = 47, a slash. An escape that is
// cut short or not hexadecimal makes the whole value unusable, so nothing is returned.
std::optional<std::string> percentDecoded(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        const auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        if (i + 2 >= value.size()) return std::nullopt;
        const int high = hex(value[i + 1]), low = hex(value[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Returns a connected descriptor that the caller must close, or -1. A name that begins with a zero
// byte is an abstract socket, one without a file.
int connectTo(const std::string& socketName) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path needs room for its closing zero, which the zeroed structure supplies.
    if (socketName.empty() || socketName.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, socketName.data(), socketName.size());
    // The length is part of an abstract name, so a counted closing zero would name another socket.
    // The path "/tmp/bus" counts 8 + 1 bytes, while a zero byte followed by "bus" counts exactly
    // 4.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketName.size() +
                                               (socketName[0] == '\0' ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The sign-in, as the bus's EXTERNAL mechanism wants it: our user id in
// decimal, each digit as two hex digits. Descriptor passing is asked for, and
// the messages follow straight after.
std::string signIn() {
    // User id 1000 becomes "31303030": the digit '1' is 0x31 in ASCII and '0' is 0x30.
    const std::string uid = std::to_string(::getuid());
    std::string hex;
    for (const char digit : uid) {
        static constexpr char kHex[] = "0123456789abcdef";
        hex += kHex[static_cast<unsigned char>(digit) >> 4];
        hex += kHex[static_cast<unsigned char>(digit) & 0xf];
    }
    // The protocol wants one zero byte ahead of the first command. It is built by count, as a
    // literal that starts with a zero would convert to an empty string.
    return std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\nNEGOTIATE_UNIX_FD\r\nBEGIN\r\n";
}

// The bus expects this as a connection's first message. The unique name in its reply is not used
// here.
bus_wire::MethodCall hello() {
    return {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", {}, false};
}

// An error reply's message: its first argument when that is a string.
std::string errorText(const BusReply& reply) {
    // Without a leading string argument, or when it cannot be read, the error's name stands in for
    // the message.
    if (reply.header.signature.empty() || reply.header.signature[0] != 's') return reply.header.errorName;
    bus_wire::BodyReader body(reply.body, reply.header.bigEndian);
    const auto text = body.string();
    return text ? std::string(*text) : reply.header.errorName;
}

}  // namespace

// Closes what this object held before taking over the other's descriptors, and empties the other,
// so each descriptor keeps one owner.
ReceivedFds& ReceivedFds::operator=(ReceivedFds&& other) noexcept {
    if (this != &other) {
        closeAll();
        fds_ = std::move(other.fds_);
        other.fds_.clear();
    }
    return *this;
}

// Hands the descriptor over: the caller must close it. The slot stays as -1, so other indexes do
// not shift and a second take() of the same index gives -1, as does one out of range.
int ReceivedFds::take(std::uint32_t index) {
    if (index >= fds_.size()) return -1;
    const int fd = fds_[index];
    fds_[index] = -1;
    return fd;
}

void ReceivedFds::closeAll() { closeFds(fds_); }

// Lists the sockets to try, in the order of the address. The runtime directory counts only when no
// address is set. "tcp:host=x;unix:path=/run/bus,guid=ab" gives just "/run/bus": other transports
// and keys are passed over.
std::vector<std::string> sessionBusSockets(const char* address, const char* runtimeDir) {
    std::vector<std::string> sockets;
    if (!address || !*address) {
        if (runtimeDir && *runtimeDir) sockets.push_back(std::string(runtimeDir) + "/bus");
        return sockets;
    }
    std::string_view rest(address);
    while (!rest.empty()) {
        const auto end = rest.find(';');
        const std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (entry.substr(0, 5) != "unix:") continue;
        std::string_view keys = entry.substr(5);
        while (!keys.empty()) {
            const auto comma = keys.find(',');
            const std::string_view pair = keys.substr(0, comma);
            keys = comma == std::string_view::npos ? std::string_view{} : keys.substr(comma + 1);
            const auto equals = pair.find('=');
            if (equals == std::string_view::npos) continue;
            const auto key = pair.substr(0, equals);
            const auto value = percentDecoded(pair.substr(equals + 1));
            // A value that cannot be decoded drops only this key; the rest of the address is still
            // read.
            if (!value || value->empty()) continue;
            if (key == "path") sockets.push_back(*value);
            if (key == "abstract") sockets.push_back(std::string(1, '\0') + *value);
        }
    }
    return sockets;
}

// The first socket that accepts a connection is used. Being let in is settled later, in the first
// call().
std::optional<BusConnection> BusConnection::openSession() {
    for (const auto& socketName : sessionBusSockets(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                                    std::getenv("XDG_RUNTIME_DIR"))) {
        if (const int fd = connectTo(socketName); fd >= 0) return BusConnection(fd);
    }
    return std::nullopt;
}

// Also closes descriptors that arrived but were not yet handed out with a message.
BusConnection::~BusConnection() {
    if (fd_ >= 0) ::close(fd_);
    closeFds(fds_);
}

// Loops because the socket may take only part of the bytes at a time. The descriptors in `fds` are
// borrowed: they stay open here, and the receiver gets its own duplicates.
bool BusConnection::send(const std::string& bytes, const std::vector<int>& fds) {
    std::size_t sent = 0;
    bool fdsSent = fds.empty();
    while (sent < bytes.size()) {
        iovec part{const_cast<char*>(bytes.data() + sent), bytes.size() - sent};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFdsPerRead)]{};
        if (!fdsSent) {
            if (fds.size() > kMaxFdsPerRead) return false;
            message.msg_control = control;
            message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
            std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
        }
        // With MSG_NOSIGNAL a bus that has gone away makes this fail instead of ending the program
        // with SIGPIPE.
        const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += std::size_t(n);
        // The descriptors travel with the first bytes accepted. Attaching them to a later part as
        // well would deliver them twice.
        fdsSent = true;
    }
    return true;
}

// Waits for at least one byte and appends what came. False means the deadline, a closed connection
// or an error; nextMessage() tells the first from the others by the clock.
bool BusConnection::receiveMore(long long deadlineMs) {
    while (true) {
        // Worked out anew on each pass, so interrupted waits do not add up to more than the
        // deadline.
        const long long left = deadlineMs - nowMs();
        if (left <= 0) return false;
        pollfd ready{fd_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;

        char chunk[65536];
        iovec part{chunk, sizeof chunk};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFdsPerRead)];
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // Received descriptors are closed on exec, so child programs do not inherit them.
        // MSG_DONTWAIT keeps a wake-up without data from blocking past the deadline.
        const ssize_t n = ::recvmsg(fd_, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
            // cmsg_len includes the header, which CMSG_LEN(0) takes off: with 4-byte ints, 8 bytes
            // left are two descriptors.
            const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
                // Stored before the truncation check below, so that those which did arrive are
                // owned by fds_ and get closed.
                fds_.push_back(fd);
            }
        }
        // Descriptors cut off on the way: the messages they belong to cannot be read.
        if (message.msg_flags & MSG_CTRUNC) return false;
        if (n <= 0) return false;
        buffer_.append(chunk, std::size_t(n));
        return true;
    }
}

// Takes exactly the two lines that signIn() asks for. Bytes after them stay in buffer_, as they
// may already be the start of a message.
bool BusConnection::readSignInAnswer(long long deadlineMs, BusFailure& failure) {
    // "OK <guid>", then the answer to NEGOTIATE_UNIX_FD; messages follow.
    std::string lines[2];
    for (auto& line : lines) {
        std::size_t end;
        while ((end = buffer_.find("\r\n")) == std::string::npos) {
            // The size limit is tested only while a line is incomplete, and stops a peer that
            // never ends its line.
            if (buffer_.size() > kMaxSignInAnswer || !receiveMore(deadlineMs)) {
                failure.message = "the session bus did not let this program in";
                return false;
            }
        }
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
    }
    if (lines[0].rfind("OK ", 0) != 0) {
        failure.message = "the session bus did not let this program in";
        return false;
    }
    // Without descriptor passing, calls that carry one fail on their own.
    return true;
}

// Returns the oldest whole message and leaves later bytes for the next call. While the size is
// unknown or the message incomplete it reads on; a size of zero marks bytes that cannot be a
// message.
std::optional<BusReply> BusConnection::nextMessage(long long deadlineMs, BusFailure& failure) {
    while (true) {
        if (const auto size = bus_wire::messageSize(buffer_)) {
            if (*size == 0) {
                failure.message = "the session bus sent what is not a message";
                return std::nullopt;
            }
            if (buffer_.size() >= *size) {
                BusReply reply;
                reply.bytes = buffer_.substr(0, *size);
                buffer_.erase(0, *size);
                const auto parsed = bus_wire::parse(reply.bytes);
                // A message may not claim more descriptors than have arrived.
                if (!parsed || parsed->header.unixFds > fds_.size()) {
                    failure.message = "the session bus sent what is not a message";
                    return std::nullopt;
                }
                reply.header = parsed->header;
                reply.body = parsed->body;
                // The oldest descriptors belong to this message: with three waiting and a count of
                // 2, the reply owns the first two and the third stays for a later message.
                const auto taken = static_cast<std::ptrdiff_t>(parsed->header.unixFds);
                reply.fds = ReceivedFds(std::vector<int>(fds_.begin(), fds_.begin() + taken));
                fds_.erase(fds_.begin(), fds_.begin() + taken);
                return reply;
            }
        }
        if (!receiveMore(deadlineMs)) {
            failure.message = nowMs() >= deadlineMs ? "no answer in time" : "the session bus closed the connection";
            return std::nullopt;
        }
    }
}

// One deadline covers all the waiting for answers, sign-in included. failure.errorName is set only
// when the call itself was answered with an error; other failures fill just the message.
std::optional<BusReply> BusConnection::call(const bus_wire::MethodCall& call, int timeoutMs, BusFailure& failure) {
    const long long deadline = nowMs() + timeoutMs;
    const bool first = nextSerial_ == kHelloSerial;
    std::string opening;
    if (first) {
        opening = signIn() + bus_wire::marshal(hello(), kHelloSerial).bytes;
        nextSerial_ = kHelloSerial + 1;
    }
    // On a new connection Hello has serial 1, this call 2 and the next one 3.
    const std::uint32_t serial = nextSerial_++;
    auto marshalled = bus_wire::marshal(call, serial);
    bool helloAnswered = !first;
    // A call without descriptors skips this wait: sign-in, Hello and the call go out together,
    // which saves round trips.
    if (first && !marshalled.fds.empty()) {
        // Descriptors go with a message only once the bus reads messages: after
        // the sign-in has been answered and Hello too.
        if (!send(opening, {}) || !readSignInAnswer(deadline, failure)) {
            // readSignInAnswer() gives its own reason, so this fills in only for a failed send().
            if (failure.message.empty()) failure.message = "the session bus cannot be reached";
            return std::nullopt;
        }
        while (!helloAnswered) {
            auto reply = nextMessage(deadline, failure);
            if (!reply) return std::nullopt;
            if (reply->header.replySerial == kHelloSerial) {
                if (reply->header.type == bus_wire::MessageType::error) {
                    failure.message = "the session bus did not let this program in";
                    return std::nullopt;
                }
                helloAnswered = true;
            }
        }
        // Already sent; emptied so that the send below carries the call alone.
        opening.clear();
    }
    if (!send(opening + marshalled.bytes, marshalled.fds)) {
        failure.message = "the session bus closed the connection";
        return std::nullopt;
    }
    // On the joined path the sign-in's answer is still unread, and its text lines must be taken
    // off before nextMessage() reads binary messages.
    if (first && marshalled.fds.empty() && !readSignInAnswer(deadline, failure)) return std::nullopt;
    while (true) {
        auto reply = nextMessage(deadline, failure);
        if (!reply) return std::nullopt;
        const bool answer = reply->header.type == bus_wire::MessageType::methodReturn ||
                            reply->header.type == bus_wire::MessageType::error;
        if (!answer) continue;  // the bus's NameAcquired and other signals
        // On the joined path Hello's answer turns up here. An error ends the call; a success is
        // dropped by the serial check below.
        if (reply->header.replySerial == kHelloSerial && reply->header.type == bus_wire::MessageType::error) {
            failure.message = "the session bus did not let this program in";
            return std::nullopt;
        }
        // Also drops late answers: if serial 2 timed out earlier, its reply may arrive while
        // serial 3 is awaited.
        if (reply->header.replySerial != serial) continue;
        if (reply->header.type == bus_wire::MessageType::error) {
            failure.errorName = reply->header.errorName;
            failure.message = errorText(*reply);
            return std::nullopt;
        }
        return reply;
    }
}

}  // namespace quillbin::cli
