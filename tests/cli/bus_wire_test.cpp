// The command line's own bus messages, checked against libdbus (the reference
// implementation the session bus itself is built on): what it writes, libdbus
// reads as meant; what libdbus writes, it reads; what no bus would send, it refuses.
#include "cli/bus_wire.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "cli/bus_connection.h"

namespace quillbin::cli {
namespace {

using namespace bus_wire;

struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using LibdbusMessage = std::unique_ptr<DBusMessage, MessageUnref>;

// Gives an empty pointer, with a test failure recorded, when libdbus refuses the bytes; callers
// must check it before use.
LibdbusMessage demarshalled(const std::string& bytes) {
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* message = dbus_message_demarshal(bytes.data(), static_cast<int>(bytes.size()), &error);
    EXPECT_FALSE(dbus_error_is_set(&error)) << error.message;
    dbus_error_free(&error);
    return LibdbusMessage(message);
}

std::string marshalled(DBusMessage* message) {
    char* bytes = nullptr;
    int size = 0;
    EXPECT_TRUE(dbus_message_marshal(message, &bytes, &size));
    // Copied with its size because the message contains NUL bytes, and before libdbus's own buffer
    // is freed with dbus_free.
    std::string result(bytes, std::size_t(size));
    dbus_free(bytes);
    return result;
}

TEST(BusWire, CallsAreReadByLibdbusAsMeant) {
    // 0xfffffffe would turn negative if it passed through a signed type, and the non-ASCII string
    // makes the byte count differ from the character count.
    const MethodCall call{"io.github.quillbin.Quillbin", "/io/github/quillbin/Quillbin",
                          "io.github.quillbin.Quillbin.History", "ListEntryRecords",
                          {std::uint32_t{7}, std::uint32_t{0xfffffffe}, std::string("café \"x\"")}, true};
    const auto bytes = marshal(call, 42);
    EXPECT_TRUE(bytes.fds.empty());
    const auto message = demarshalled(bytes.bytes);
    ASSERT_TRUE(message);
    EXPECT_EQ(dbus_message_get_type(message.get()), DBUS_MESSAGE_TYPE_METHOD_CALL);
    EXPECT_EQ(dbus_message_get_serial(message.get()), 42u);
    EXPECT_STREQ(dbus_message_get_destination(message.get()), "io.github.quillbin.Quillbin");
    EXPECT_STREQ(dbus_message_get_path(message.get()), "/io/github/quillbin/Quillbin");
    EXPECT_STREQ(dbus_message_get_interface(message.get()), "io.github.quillbin.Quillbin.History");
    EXPECT_STREQ(dbus_message_get_member(message.get()), "ListEntryRecords");
    EXPECT_STREQ(dbus_message_get_signature(message.get()), "uus");
    // Auto-start off means the bus must not launch the program when nothing owns the destination
    // name.
    EXPECT_TRUE(dbus_message_get_auto_start(message.get()) == FALSE);
    dbus_uint32_t offset = 0, limit = 0;
    const char* search = nullptr;
    DBusError error;
    dbus_error_init(&error);
    // The string comes back as a pointer into the message, so it is not freed and is good only
    // while the message lives.
    ASSERT_TRUE(dbus_message_get_args(message.get(), &error, DBUS_TYPE_UINT32, &offset, DBUS_TYPE_UINT32, &limit,
                                      DBUS_TYPE_STRING, &search, DBUS_TYPE_INVALID));
    EXPECT_EQ(offset, 7u);
    EXPECT_EQ(limit, 0xfffffffeu);
    EXPECT_STREQ(search, "café \"x\"");

    // No arguments at all, and a string then a Boolean (padding between them).
    const auto toggle = demarshalled(marshal({"d.e", "/p", "d.e.Panel", "TogglePanel", {}, true}, 2).bytes);
    ASSERT_TRUE(toggle);
    EXPECT_STREQ(dbus_message_get_signature(toggle.get()), "");
    // The string takes 4 length bytes, 2 characters and a NUL, 7 in all; the Boolean must start at
    // a multiple of 4, so one padding byte puts it at 8.
    const auto paste = demarshalled(marshal({"d.e", "/p", "d.e.History", "PasteEntry", {std::string("ab"), true}, true}, 3).bytes);
    ASSERT_TRUE(paste);
    const char* id = nullptr;
    dbus_bool_t plain = FALSE;
    ASSERT_TRUE(dbus_message_get_args(paste.get(), &error, DBUS_TYPE_STRING, &id, DBUS_TYPE_BOOLEAN, &plain,
                                      DBUS_TYPE_INVALID));
    EXPECT_STREQ(id, "ab");
    EXPECT_TRUE(plain);
    dbus_error_free(&error);
}

TEST(BusWire, ADescriptorArgumentIsAnIndexAndIsCountedInTheHeader) {
    // No descriptor 9 is opened here; marshal() only records the number. The body holds 0, the
    // descriptor's place in the fds list, and the header says how many go with the message.
    const auto bytes = marshal({"d.e", "/p", "d.e.History", "AddEntry", {UnixFd{9}, std::string("text/plain")}, true}, 5);
    EXPECT_EQ(bytes.fds, std::vector<int>{9});
    // libdbus will not take a message that lists descriptors without them; read it back here.
    const auto message = parse(bytes.bytes);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->header.unixFds, 1u);
    EXPECT_EQ(message->header.signature, "hs");
    // Values must be read in the order of the signature. marshal() writes little-endian, hence
    // false.
    BodyReader body(message->body, false);
    EXPECT_EQ(body.unixFdIndex(), 0u);
    EXPECT_EQ(body.string(), "text/plain");
}

TEST(BusWire, RepliesWrittenByLibdbusAreRead) {
    LibdbusMessage call(dbus_message_new_method_call("d.e", "/p", "d.e.History", "ListEntries"));
    // This call is never sent; it only gives the replies a serial to refer to. No connection
    // assigns one here, and a reply to serial 0 cannot be built, so it is set by hand.
    dbus_message_set_serial(call.get(), 77);

    LibdbusMessage listing(dbus_message_new_method_return(call.get()));
    dbus_message_set_serial(listing.get(), 3);
    DBusMessageIter iter, array, entry;
    dbus_message_iter_init_append(listing.get(), &iter);
    const dbus_uint32_t total = 3500;
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_UINT32, &total);
    // Each container has its own iterator and must be closed before its parent is appended to
    // again. The array takes its element signature up front, while a struct takes none.
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(sssbss)", &array);
    for (const char* preview : {"첫째", "", "line\nbreak"}) {
        dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &entry);
        const char* id = "ID-1";
        const char* kind = "text";
        // Only the empty preview is pinned, which gives the false, true, false checked below.
        const dbus_bool_t pinned = preview[0] == '\0';
        const char* date = "2024-04-29T19:36:56Z";
        const char* application = "";
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &id);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &kind);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &preview);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_BOOLEAN, &pinned);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &date);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &application);
        dbus_message_iter_close_container(&array, &entry);
    }
    dbus_message_iter_close_container(&iter, &array);

    const auto bytes = marshalled(listing.get());
    // messageSize() works out the whole length from the start of the message, so a reader can know
    // how many bytes to wait for.
    ASSERT_EQ(messageSize(bytes), bytes.size());
    const auto message = parse(bytes);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->header.type, MessageType::methodReturn);
    EXPECT_EQ(message->header.replySerial, 77u);
    EXPECT_EQ(message->header.signature, "ua(sssbss)");
    BodyReader body(message->body, message->header.bigEndian);
    EXPECT_EQ(body.u32(), 3500u);
    // The position where the array ends, not a count of entries.
    const auto end = body.arrayOfStructs();
    ASSERT_TRUE(end);
    std::vector<std::string> previews;
    std::vector<bool> pins;
    while (body.position() < *end) {
        // Structs start on an 8-byte boundary, so padding is skipped here. It is an assertion
        // because a failed reader stays failed: with a mere expectation the position might never
        // reach the end and the loop would not stop.
        ASSERT_TRUE(body.structStart());
        EXPECT_EQ(body.string(), "ID-1");
        EXPECT_EQ(body.string(), "text");
        previews.emplace_back(body.string().value_or("?"));
        pins.push_back(body.boolean().value_or(false));
        EXPECT_EQ(body.string(), "2024-04-29T19:36:56Z");
        EXPECT_EQ(body.string(), "");
    }
    EXPECT_FALSE(body.failed());
    EXPECT_EQ(previews, (std::vector<std::string>{"첫째", "", "line\nbreak"}));
    EXPECT_EQ(pins, (std::vector<bool>{false, true, false}));

    LibdbusMessage refusal(dbus_message_new_error(call.get(), "io.github.quillbin.Quillbin.Error.UnknownEntry",
                                                  "\"x\" is not an entry id"));
    dbus_message_set_serial(refusal.get(), 4);
    const auto errorBytes = marshalled(refusal.get());
    const auto error = parse(errorBytes);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->header.type, MessageType::error);
    EXPECT_EQ(error->header.errorName, "io.github.quillbin.Quillbin.Error.UnknownEntry");
    EXPECT_EQ(BodyReader(error->body, false).string(), "\"x\" is not an entry id");
}

// A reply written big-endian, as a program on another kind of machine may send it.
TEST(BusWire, BigEndianRepliesAreRead) {
    // Built from a list of characters so that the zero bytes are kept. The fields start at byte
    // 16: 8 bytes for the reply serial and 7 for the signature make 15, and one byte of padding
    // brings the body to 32.
    const std::string bytes{
        'B', 2, 0, 1, 0, 0, 0, 4,                          // reply, body of 4 bytes
        0, 0, 0, 9, 0, 0, 0, 15,                           // serial 9, fields of 15 bytes
        5, 1, 'u', 0, 0, 0, 0, 7,                          // REPLY_SERIAL 7
        8, 1, 'g', 0, 1, 'u', 0,                           // SIGNATURE "u"
        0,                                                 // padding to the body
        0x12, 0x34, 0x56, 0x78,
    };
    const auto message = parse(bytes);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->header.bigEndian);
    EXPECT_EQ(message->header.serial, 9u);
    EXPECT_EQ(message->header.replySerial, 7u);
    EXPECT_EQ(BodyReader(message->body, true).u32(), 0x12345678u);
}

TEST(BusWire, WhatNoBusSendsIsRefused) {
    // The fixed start fills bytes 0 to 15: byte order, type, flags, version, then body length,
    // serial and fields length of 4 bytes each. PATH comes first in the fields, with its type
    // letter at 18 and its value "/p" ending with a NUL at 26, so 27 to 31 are padding.
    const std::string good = marshal({"d.e", "/p", "d.e.I", "M", {std::string("abc")}, true}, 1).bytes;
    ASSERT_TRUE(parse(good));
    struct Case {
        const char* what;
        std::size_t at;
        char value;
    };
    const Case cases[] = {
        {"unknown byte order", 0, 'x'},
        {"protocol version 2", 3, 2},
        {"message type 0", 1, 0},
        {"serial 0", 8, 0},
        {"a field's type not the one its code has", 18, 'u'},  // PATH as a number
        {"non-zero padding in the header", 29, 'z'},
    };
    for (const auto& c : cases) {
        std::string bad = good;
        if (std::string_view(c.what) == "serial 0") {
            std::memset(bad.data() + 8, 0, 4);
        } else {
            bad[c.at] = c.value;
        }
        EXPECT_FALSE(parse(bad)) << c.what;
    }
    EXPECT_FALSE(parse(good.substr(0, good.size() - 1))) << "a byte short";
    // With fewer than 16 bytes the length is not known yet, which is reported as no value; 0 is
    // kept for a message that must be refused.
    EXPECT_EQ(messageSize(good.substr(0, 15)), std::nullopt) << "the fixed start not there yet";
    std::string huge = good;
    // The little-endian body length becomes 0x7fffffff, far above the 128 MiB a D-Bus message may
    // have.
    huge[4] = huge[5] = huge[6] = '\xff';
    huge[7] = '\x7f';
    EXPECT_EQ(messageSize(huge), 0u) << "a body larger than the bus allows";

    // A body's string that runs past its end, or lacks its NUL.
    const auto message = parse(good);
    std::string body(message->body);
    // The string claims 9 characters while only 4 bytes follow its length.
    body[0] = 9;
    BodyReader tooLong(body, false);
    EXPECT_FALSE(tooLong.string());
    EXPECT_FALSE(tooLong.u32()) << "every read after a failure fails";
    body = std::string(message->body);
    body.back() = 'x';
    EXPECT_FALSE(BodyReader(body, false).string());
    EXPECT_FALSE(BodyReader(std::string_view("\2\0\0\0", 4), false).boolean()) << "a Boolean is 0 or 1";
}

// An address may list several servers separated by semicolons. Those that are not Unix sockets, or
// whose %-escapes are malformed, are left out and the rest still count; "%20" and "%2c" decode to
// a space and a comma. With no address, the "bus" socket in the runtime directory is used.
TEST(BusAddress, SessionBusSocketsAreFoundInTheAddress) {
    using Sockets = std::vector<std::string>;
    EXPECT_EQ(sessionBusSockets("unix:path=/run/user/1000/bus", nullptr), Sockets{"/run/user/1000/bus"});
    EXPECT_EQ(sessionBusSockets("unix:path=/tmp/dbus-abc,guid=0123", nullptr), Sockets{"/tmp/dbus-abc"});
    // The leading NUL marks an abstract socket, so the length is given: 1 + 11 characters.
    EXPECT_EQ(sessionBusSockets("unix:abstract=/tmp/dbus-x,guid=1", nullptr), Sockets{std::string("\0/tmp/dbus-x", 12)});
    EXPECT_EQ(sessionBusSockets("tcp:host=localhost,port=1;unix:path=/a%20b%2c", nullptr), Sockets{"/a b,"});
    EXPECT_EQ(sessionBusSockets("unix:path=/bad%zz;unix:path=/good", nullptr), Sockets{"/good"});
    EXPECT_EQ(sessionBusSockets("unix:path=/cut%2", nullptr), Sockets{});
    EXPECT_EQ(sessionBusSockets(nullptr, "/run/user/7"), Sockets{"/run/user/7/bus"});
    EXPECT_EQ(sessionBusSockets("", nullptr), Sockets{});
}

}  // namespace
}  // namespace quillbin::cli
