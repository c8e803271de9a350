// What the command line reads off the session bus's socket: a stream of
// messages of any bytes, cut into messages and read as each of its answers'
// shapes (as a hostile peer on the bus could shape them). Nothing is read
// outside the bytes, and a reader that failed stays failed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/bus_wire.h"
#include "fuzz_check.h"

namespace {

using namespace quillbin::cli::bus_wire;

void readAs(const Message& message, std::string_view shape) {
    BodyReader body(message.body, message.header.bigEndian);
    for (std::size_t i = 0; i < shape.size(); ++i) {
        switch (shape[i]) {
            case 'u': (void)body.u32(); break;
            case 'h': (void)body.unixFdIndex(); break;
            case 's': {
                const auto text = body.string();
                if (text) FUZZ_CHECK(text->data() >= message.body.data() &&
                                     text->data() + text->size() < message.body.data() + message.body.size());
                break;
            }
            case 'A': {  // a(sssbss)
                const auto end = body.arrayOfStructs();
                if (!end) break;
                FUZZ_CHECK(*end <= message.body.size());
                while (!body.failed() && body.position() < *end) {
                    body.structStart();
                    (void)body.string(), (void)body.string(), (void)body.string();
                    (void)body.boolean();
                    (void)body.string(), (void)body.string();
                }
                break;
            }
        }
        FUZZ_CHECK(body.position() <= message.body.size());
    }
    if (body.failed()) FUZZ_CHECK(!body.u32());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view stream(reinterpret_cast<const char*>(data), size);
    while (true) {
        const auto length = messageSize(stream);
        if (!length || *length == 0 || *length > stream.size()) break;
        FUZZ_CHECK(*length >= 16);
        if (const auto message = parse(stream.substr(0, *length))) {
            FUZZ_CHECK(message->header.serial != 0);
            for (const auto shape : {"", "uh", "h", "s", "uA"}) readAs(*message, shape);
        }
        stream.remove_prefix(*length);
    }
    return 0;
}
