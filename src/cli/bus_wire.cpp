/*
 * Turns a method call into the bytes and descriptors to send, and received bytes back into a
 * checked header and a body. On the way out, marshal fills one Writer with the arguments and
 * another with the header, then joins them at an 8-byte boundary. On the way in, messageSize works
 * out a message's length from its fixed start, parse relies on that length and has HeaderReader
 * walk the fields, and BodyReader then reads the values in signature order. The body and the
 * strings read from it are views, so the received bytes must outlive them. Both readers keep their
 * position at or before their end, so subtracting the two cannot wrap around.
 */
#include "cli/bus_wire.h"

#include <cstring>

namespace quillbin::cli::bus_wire {

namespace {

// Header field codes and the types the bus gives them.
enum FieldCode : std::uint8_t {
    kPath = 1,
    kInterface = 2,
    kMember = 3,
    kErrorName = 4,
    kReplySerial = 5,
    kDestination = 6,
    kSender = 7,
    kSignature = 8,
    kUnixFds = 9,
};

// Header flag asking the bus not to launch a program that could own the destination name.
constexpr std::uint8_t kNoAutoStart = 0x2;
// Four single bytes (byte order, type, flags, version) and three 32-bit numbers (body size,
// serial, fields' length) come before the first field: 4 + 12 = 16.
constexpr std::size_t kFixedStart = 16;

// Little-endian, as the bus and every program on this machine write it.
class Writer {
public:
    std::string bytes;

    // Rounds the length up to a multiple of `to` with zero bytes: 13 bytes padded to 8 become (13
    // + 7) / 8 * 8 = 16. Offsets count from this writer's own start, so its bytes must end up at
    // an 8-byte boundary of the message.
    void pad(std::size_t to) { bytes.resize((bytes.size() + to - 1) / to * to, '\0'); }
    void byte(std::uint8_t value) { bytes.push_back(static_cast<char>(value)); }
    void u32(std::uint32_t value) {
        pad(4);
        for (int shift = 0; shift < 32; shift += 8) byte(static_cast<std::uint8_t>(value >> shift));
    }
    // Overwrites four bytes already written, without padding or growing; `at + 4` must not pass
    // the end.
    void putU32At(std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = static_cast<char>(value >> (8 * i));
    }
    // The length leaves out the closing NUL, which is still written.
    void string(std::string_view text) {
        u32(static_cast<std::uint32_t>(text.size()));
        bytes.append(text);
        byte(0);
    }
    // Unlike a string, a signature has a one-byte length and no padding, so `text` can have at
    // most 255 characters.
    void signature(std::string_view text) {
        byte(static_cast<std::uint8_t>(text.size()));
        bytes.append(text);
        byte(0);
    }
};

// Writes a field as a struct of its code and a variant. For kMember with "Clear", the code and the
// signature "s" take 1 + 3 bytes, so the length lands on a 4-byte boundary without padding; with 4
// bytes of length and 6 of text the field takes 14. The next field's pad(8) fills the gap.
void headerField(Writer& out, FieldCode code, char type, std::string_view text) {
    out.pad(8);
    out.byte(code);
    out.signature(std::string_view(&type, 1));
    if (type == 'g') {
        out.signature(text);
    } else {
        out.string(text);
    }
}

// The caller must have checked that four bytes are there. Big-endian bytes 00 00 01 02 give 2 + (1
// << 8) = 258.
std::uint32_t readU32(const char* at, bool bigEndian) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // Without the unsigned cast, a byte of 0x80 or more could be sign-extended and set the
        // higher bits too.
        const auto byte = static_cast<std::uint8_t>(at[bigEndian ? 3 - i : i]);
        value |= std::uint32_t{byte} << (8 * i);
    }
    return value;
}

// The fixed alignment of a basic type, or 0 for one this reader does not skip.
std::size_t basicAlignment(char type) {
    switch (type) {
        case 'y':
        case 'g': return 1;
        case 'n':
        case 'q': return 2;
        case 'b':
        case 'i':
        case 'u':
        case 'h':
        case 's':
        case 'o': return 4;
        case 'x':
        case 't':
        case 'd': return 8;
        default: return 0;
    }
}

// Walks the header fields of a message whose fixed start has been checked.
class HeaderReader {
public:
    HeaderReader(std::string_view bytes, bool bigEndian, std::size_t end)
        : bytes_(bytes), bigEndian_(bigEndian), at_(kFixedStart), end_(end) {}

    // Succeeds only if the last field stops exactly at `end_`. Fields that are absent leave the
    // header's defaults in place.
    bool read(Header& header) {
        while (at_ < end_) {
            // Padding after the last field is not part of the declared length, so reaching `end_`
            // here means that the length is wrong.
            if (!align(8) || at_ >= end_) return false;
            const auto code = static_cast<std::uint8_t>(bytes_[at_++]);
            const auto type = signatureOfVariant();
            if (!type) return false;
            if (!readField(code, *type, header)) return false;
        }
        return at_ == end_;
    }

private:
    bool align(std::size_t to) {
        const std::size_t aligned = (at_ + to - 1) / to * to;
        if (aligned > end_) return false;
        // Padding has to be zero; other bytes there make the message invalid.
        for (; at_ < aligned; ++at_) {
            if (bytes_[at_] != '\0') return false;
        }
        return true;
    }
    std::optional<std::uint32_t> u32() {
        if (!align(4) || end_ - at_ < 4) return std::nullopt;
        const auto value = readU32(bytes_.data() + at_, bigEndian_);
        at_ += 4;
        return value;
    }
    std::optional<std::string_view> text(std::uint32_t size) {
        // Uses <= because the NUL needs a byte of its own: a size of 3 needs 4 bytes left.
        // Checking this first also keeps the index below in range.
        if (end_ - at_ <= size || bytes_[at_ + size] != '\0') return std::nullopt;
        const auto value = bytes_.substr(at_, size);
        if (value.find('\0') != std::string_view::npos) return std::nullopt;
        at_ += std::size_t{size} + 1;
        return value;
    }
    std::optional<std::string_view> signatureValue() {
        if (at_ >= end_) return std::nullopt;
        const auto size = static_cast<std::uint8_t>(bytes_[at_++]);
        return text(size);
    }
    std::optional<std::string_view> stringValue() {
        const auto size = u32();
        if (!size) return std::nullopt;
        return text(*size);
    }
    // A variant's signature: one basic type.
    std::optional<char> signatureOfVariant() {
        const auto signature = signatureValue();
        // Containers have alignment 0 and are refused here, so skip() never divides by zero when
        // it aligns.
        if (!signature || signature->size() != 1 || basicAlignment((*signature)[0]) == 0) return std::nullopt;
        return (*signature)[0];
    }
    // Strings and signatures carry their own length. For the other accepted types the size equals
    // the alignment, so one number serves for both.
    bool skip(char type) {
        if (type == 's' || type == 'o') return stringValue().has_value();
        if (type == 'g') return signatureValue().has_value();
        const std::size_t size = basicAlignment(type);
        if (!align(size) || end_ - at_ < size) return false;
        at_ += size;
        return true;
    }
    // The type must be the one the bus defines for the code, even for fields whose value is then
    // dropped.
    bool readField(std::uint8_t code, char type, Header& header) {
        const auto expect = [&](char wanted) { return type == wanted; };
        switch (code) {
            case kReplySerial:
            case kUnixFds: {
                if (!expect('u')) return false;
                const auto value = u32();
                if (!value) return false;
                if (code == kReplySerial) {
                    header.replySerial = *value;
                } else {
                    header.unixFds = *value;
                }
                return true;
            }
            case kErrorName: {
                if (!expect('s')) return false;
                const auto value = stringValue();
                if (!value) return false;
                header.errorName = std::string(*value);
                return true;
            }
            case kSignature: {
                if (!expect('g')) return false;
                const auto value = signatureValue();
                if (!value) return false;
                header.signature = std::string(*value);
                return true;
            }
            case kPath: return expect('o') && stringValue().has_value();
            case kInterface:
            case kMember:
            case kDestination:
            case kSender: return expect('s') && stringValue().has_value();
            default: return skip(type);  // a field this program does not use
        }
    }

    std::string_view bytes_;
    bool bigEndian_;
    std::size_t at_;
    std::size_t end_;
};

}  // namespace

// Each argument adds its type letter and its value together, so signature and body cannot get out
// of step: the numbers 0 and 50 and an empty string give "uus" and 4 + 4 + 5 = 13 body bytes.
// `serial` must not be 0, which parse() refuses as well. The descriptors are only listed, neither
// duplicated nor closed.
Marshalled marshal(const MethodCall& call, std::uint32_t serial) {
    Marshalled result;
    Writer body;
    std::string signature;
    for (const auto& argument : call.arguments) {
        if (const auto* number = std::get_if<std::uint32_t>(&argument)) {
            signature += 'u';
            body.u32(*number);
        } else if (const auto* flag = std::get_if<bool>(&argument)) {
            signature += 'b';
            body.u32(*flag ? 1 : 0);
        } else if (const auto* text = std::get_if<std::string>(&argument)) {
            signature += 's';
            body.string(*text);
        } else {
            signature += 'h';
            // The body holds the position in `fds`, not the descriptor's own number, so the first
            // one is written as 0. The size has to be read before the push.
            body.u32(static_cast<std::uint32_t>(result.fds.size()));
            result.fds.push_back(std::get<UnixFd>(argument).fd);
        }
    }

    Writer out;
    out.byte('l');
    out.byte(static_cast<std::uint8_t>(MessageType::methodCall));
    out.byte(call.noAutoStart ? kNoAutoStart : 0);
    out.byte(1);  // protocol version
    out.u32(static_cast<std::uint32_t>(body.bytes.size()));
    out.u32(serial);
    out.u32(0);  // the fields' length, known once they are written
    headerField(out, kPath, 'o', call.path);
    if (!call.interface.empty()) headerField(out, kInterface, 's', call.interface);
    headerField(out, kMember, 's', call.member);
    if (!call.destination.empty()) headerField(out, kDestination, 's', call.destination);
    if (!signature.empty()) headerField(out, kSignature, 'g', signature);
    // Written by hand because headerField() takes only text values.
    if (!result.fds.empty()) {
        out.pad(8);
        out.byte(kUnixFds);
        out.signature("u");
        out.u32(static_cast<std::uint32_t>(result.fds.size()));
    }
    // Has to come before the padding below, which the fields' length does not count. Offset 12 is
    // where the placeholder 0 was written.
    out.putU32At(12, static_cast<std::uint32_t>(out.bytes.size() - kFixedStart));
    // The body starts at a multiple of 8 even when it is empty, which keeps the alignment done in
    // its own writer valid.
    out.pad(8);
    out.bytes += body.bytes;
    result.bytes = std::move(out.bytes);
    return result;
}

std::optional<std::size_t> messageSize(std::string_view data) {
    if (data.size() < kFixedStart) return std::nullopt;
    const char order = data[0];
    if ((order != 'l' && order != 'B') || data[3] != 1) return 0;
    const bool bigEndian = order == 'B';
    // 64-bit sums, because two 32-bit lengths added together could wrap to a small total and pass
    // the limit.
    const std::uint64_t bodySize = readU32(data.data() + 4, bigEndian);
    const std::uint64_t fieldsSize = readU32(data.data() + 12, bigEndian);
    if (fieldsSize > kMaxArraySize) return 0;
    // With 61 bytes of fields the header is (16 + 61 + 7) / 8 * 8 = 80 bytes, and the body starts
    // there.
    const std::uint64_t headerSize = (kFixedStart + fieldsSize + 7) / 8 * 8;
    const std::uint64_t total = headerSize + bodySize;
    if (total > kMaxMessageSize) return 0;
    return static_cast<std::size_t>(total);
}

std::optional<Message> parse(std::string_view bytes) {
    const auto size = messageSize(bytes);
    // The exact match is what makes the reads below stay inside `bytes`, so it has to come first.
    if (!size || *size == 0 || *size != bytes.size()) return std::nullopt;
    Message message;
    auto& header = message.header;
    header.bigEndian = bytes[0] == 'B';
    const auto type = static_cast<std::uint8_t>(bytes[1]);
    // Type 0 is invalid, but numbers above the named ones pass, so a caller can meet a MessageType
    // without a name.
    if (type == 0) return std::nullopt;
    header.type = static_cast<MessageType>(type);
    header.serial = readU32(bytes.data() + 8, header.bigEndian);
    if (header.serial == 0) return std::nullopt;
    const std::size_t fieldsEnd = kFixedStart + readU32(bytes.data() + 12, header.bigEndian);
    if (!HeaderReader(bytes, header.bigEndian, fieldsEnd).read(header)) return std::nullopt;
    const std::size_t bodyStart = (fieldsEnd + 7) / 8 * 8;
    for (std::size_t i = fieldsEnd; i < bodyStart; ++i) {
        if (bytes[i] != '\0') return std::nullopt;
    }
    message.body = bytes.substr(bodyStart);
    // A body without a signature could not be interpreted; an empty body needs none.
    if (!message.body.empty() && header.signature.empty()) return std::nullopt;
    return message;
}

// Counts from the body's start, which parse() puts at a multiple of 8, so the result matches the
// alignment within the message. A failure sticks, which lets a caller do several reads and check
// failed() once.
bool BodyReader::align(std::size_t to) {
    if (failed_) return false;
    const std::size_t aligned = (at_ + to - 1) / to * to;
    if (aligned > body_.size()) {
        failed_ = true;
        return false;
    }
    at_ = aligned;
    return true;
}

std::optional<std::uint32_t> BodyReader::rawU32() {
    if (!align(4) || body_.size() - at_ < 4) {
        failed_ = true;
        return std::nullopt;
    }
    const auto value = readU32(body_.data() + at_, bigEndian_);
    at_ += 4;
    return value;
}

std::optional<std::uint32_t> BodyReader::u32() { return rawU32(); }

std::optional<bool> BodyReader::boolean() {
    const auto value = rawU32();
    if (!value) return std::nullopt;
    // A boolean takes four bytes on the wire, and only 0 and 1 are valid.
    if (*value > 1) {
        failed_ = true;
        return std::nullopt;
    }
    return *value == 1;
}

std::optional<std::string_view> BodyReader::string() {
    const auto size = rawU32();
    if (!size) return std::nullopt;
    // At least one byte must remain beyond the text, for its NUL.
    if (body_.size() - at_ <= *size || body_[at_ + *size] != '\0') {
        failed_ = true;
        return std::nullopt;
    }
    const auto value = body_.substr(at_, *size);
    at_ += std::size_t{*size} + 1;
    return value;
}

std::optional<std::size_t> BodyReader::arrayOfStructs() {
    const auto size = rawU32();
    if (!size) return std::nullopt;
    // The padding before the first struct is there even for an empty array and is not counted in
    // `size`. If the length field ends at offset 8 and says 40, the array ends at 48.
    if (*size > kMaxArraySize || !align(8) || body_.size() - at_ < *size) {
        failed_ = true;
        return std::nullopt;
    }
    return at_ + *size;
}

}  // namespace quillbin::cli::bus_wire
