#pragma once

// The session bus's message format, as far as the command line speaks it:
// method calls with arguments of the types its commands send (u, b, s, h), and
// the replies and errors that come back, read defensively: whatever is on the
// socket may be malformed, and nothing here trusts a length it has not checked.
//
// The command line talks to the bus itself rather than through a client
// library: loading one (and what it pulls in) took about half of the time of a
// key binding's `quillbin toggle-panel`.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillbin::cli::bus_wire {

// The bus refuses larger messages, and so does this reader.
inline constexpr std::uint32_t kMaxMessageSize = 128u << 20;
inline constexpr std::uint32_t kMaxArraySize = 64u << 20;

enum class MessageType : std::uint8_t { methodCall = 1, methodReturn = 2, error = 3, signal = 4 };

// A Unix file descriptor argument: an index into the descriptors sent with the message.
struct UnixFd {
    int fd;
};
using Argument = std::variant<std::uint32_t, bool, std::string, UnixFd>;

struct MethodCall {
    std::string destination, path, interface, member;
    std::vector<Argument> arguments;
    bool noAutoStart = true;
};

// The bytes of `call` with the given serial (little-endian), and the
// descriptors to send with them, in the order of their indices.
struct Marshalled {
    std::string bytes;
    std::vector<int> fds;
};
Marshalled marshal(const MethodCall& call, std::uint32_t serial);

// A message's header, as read off the wire.
struct Header {
    MessageType type{};
    std::uint32_t serial = 0;
    std::optional<std::uint32_t> replySerial;
    std::string errorName;
    std::string signature;
    std::uint32_t unixFds = 0;
    bool bigEndian = false;
};

// How many bytes the message starting at `data` takes, once its fixed 16-byte
// start is there: nullopt while fewer than 16 bytes are there; 0 when the
// start is not a message's (or declares more than the bus allows).
std::optional<std::size_t> messageSize(std::string_view data);

// A whole message (exactly messageSize bytes): its header and its body.
struct Message {
    Header header;
    std::string_view body;
};
std::optional<Message> parse(std::string_view bytes);

// Reads a body of a known signature, in order; each read fails (nullopt) on a
// value the body does not hold, and every later read fails too.
class BodyReader {
public:
    BodyReader(std::string_view body, bool bigEndian) : body_(body), bigEndian_(bigEndian) {}

    std::optional<std::uint32_t> u32();
    std::optional<bool> boolean();
    std::optional<std::string_view> string();
    // The index of a descriptor among those that came with the message.
    std::optional<std::uint32_t> unixFdIndex() { return u32(); }
    // An array of structs: its end, after which the reader is back outside it.
    // Each element starts with structStart().
    std::optional<std::size_t> arrayOfStructs();
    bool structStart() { return align(8); }
    std::size_t position() const { return at_; }
    bool failed() const { return failed_; }

private:
    bool align(std::size_t to);
    std::optional<std::uint32_t> rawU32();

    std::string_view body_;
    bool bigEndian_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

}  // namespace quillbin::cli::bus_wire
