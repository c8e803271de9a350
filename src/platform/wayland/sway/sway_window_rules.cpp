/*
 * Asks sway over its IPC socket to float the panel at the pointer, and logs the outcome.
 * floatPanelNearPointer() builds the command, frames it as an i3-IPC message, and passes it to
 * exchange(), which connects, sends, and reads one reply; the reply's JSON then decides success.
 * The caller is held up meanwhile, though each wait for the socket has a time limit.
 */
#include "platform/wayland/sway/sway_window_rules.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/json.hpp>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/log_messages.h"

namespace quillbin::wayland::sway {

namespace {

constexpr std::string_view kMagic = "i3-ipc";
constexpr std::uint32_t kRunCommand = 0;
// The magic's 6 bytes, then a 4-byte length and a 4-byte type: 14 in all.
constexpr std::size_t kHeaderSize = kMagic.size() + 8;
// Replies to one command are a few dozen bytes; anything far larger is not sway.
constexpr std::uint32_t kMaxReply = 64 * 1024;
// Bounds one wait, not the whole exchange: a peer that sends its reply in pieces gets this long
// for each.
constexpr int kTimeoutMs = 1000;

// Closes the socket however the exchange ends.
struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

bool waitFor(int fd, short events) {
    pollfd watched{fd, events, 0};
    // A timeout gives 0 and an interrupted or failed poll gives -1, so both count as not ready, as
    // does a hang-up without the wanted event.
    return ::poll(&watched, 1, kTimeoutMs) == 1 && (watched.revents & events);
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        if (!waitFor(fd, POLLOUT)) return false;
        // One send may take only part of the bytes, so the rest goes round again. MSG_NOSIGNAL
        // makes a closed peer an error here instead of a SIGPIPE.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(std::size_t(sent));
    }
    return true;
}

bool readExactly(int fd, char* into, std::size_t size) {
    while (size > 0) {
        if (!waitFor(fd, POLLIN)) return false;
        const ssize_t got = ::recv(fd, into, size, 0);
        // Zero means the peer closed before `size` bytes came; `into` may then be partly filled
        // and must not be used. A `size` of 0 succeeds without touching the socket.
        if (got <= 0) return false;
        into += got;
        size -= std::size_t(got);
    }
    return true;
}

// The reply's payload, or nothing if the peer does not answer as sway does.
std::optional<std::string> exchange(const char* socketPath, std::string_view message, std::string& failure) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Using >= keeps room for the terminating NUL, which the strcpy below relies on.
    if (std::strlen(socketPath) >= sizeof address.sun_path) {
        failure = "the socket's path is too long";
        return std::nullopt;
    }
    std::strcpy(address.sun_path, socketPath);
    Socket socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (socket.fd < 0) {
        failure = "no socket";
        return std::nullopt;
    }
    if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        (errno != EINPROGRESS || !waitFor(socket.fd, POLLOUT))) {
        failure = std::string("cannot connect: ") + std::strerror(errno);
        return std::nullopt;
    }
    char header[kHeaderSize];
    // The header is read only after the whole message has gone out, and its magic compared only
    // once all 14 bytes are there.
    if (!sendAll(socket.fd, message) || !readExactly(socket.fd, header, sizeof header) ||
        std::string_view(header, kMagic.size()) != kMagic) {
        failure = "no answer in sway's form";
        return std::nullopt;
    }
    std::uint32_t length = 0;
    std::uint32_t type = 0;
    std::memcpy(&length, header + kMagic.size(), 4);
    std::memcpy(&type, header + kMagic.size() + 4, 4);
    // The length comes from the peer, so it is checked before a buffer of that size is allocated.
    if (type != kRunCommand || length > kMaxReply) {
        failure = "an answer of another kind";
        return std::nullopt;
    }
    std::string payload(length, '\0');
    if (!readExactly(socket.fd, payload.data(), payload.size())) {
        failure = "the answer was cut short";
        return std::nullopt;
    }
    return payload;
}

}  // namespace

std::string panelRuleCommand() {
    // Two rules, as a comma would end the rule and move whatever has the focus now.
    const std::string panel = R"(for_window [app_id="^quillbin$" title="^Quillbin$"] )";
    return panel + "floating enable; " + panel + "move position cursor";
}

// The length counts the command alone, in the machine's own byte order as i3-IPC wants it: "exit"
// gives a length of 4 and a message of 18 bytes.
std::string runCommandMessage(std::string_view command) {
    std::string message(kMagic);
    const auto length = std::uint32_t(command.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&kRunCommand), 4);
    message.append(command);
    return message;
}

bool commandSucceeded(std::string_view payload) {
    boost::json::error_code error;
    // With an error code given, malformed JSON is reported through it rather than thrown.
    const auto reply = boost::json::parse(payload, error);
    const auto* results = error ? nullptr : reply.if_array();
    if (!results || results->empty()) return false;
    // The panel's two rules are separate commands, so one refusal is enough to fail:
    // [{"success":true},{"success":false}] gives false. A missing or non-boolean "success" fails
    // as well.
    for (const auto& result : *results) {
        const auto* object = result.if_object();
        const auto* success = object ? object->if_contains("success") : nullptr;
        if (!success || !success->is_bool() || !success->as_bool()) return false;
    }
    return true;
}

void floatPanelNearPointer(const char* socketPath, Logger& logger) {
    if (!socketPath || !*socketPath) return;
    std::string failure;
    // exchange() only views the message, a temporary that lives until the call returns.
    const auto payload = exchange(socketPath, runCommandMessage(panelRuleCommand()), failure);
    if (payload && commandSucceeded(*payload)) {
        logger.log(LogLevel::Default, log_message::swayPanelRuleSet);
        return;
    }
    // A reply that came but was refused leaves `failure` empty, so it is filled here, with at most
    // 300 bytes of the reply to keep the log line short.
    if (payload) failure = "sway refused it: " + payload->substr(0, 300);
    logger.log(LogLevel::Error, log_message::swayPanelRuleNotSet(failure));
}

}  // namespace quillbin::wayland::sway
