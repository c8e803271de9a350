// The HTML beside a text: whatever bytes a program offers become a string the
// history file writes and reads back unchanged.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "store/history_codec.h"
#include "store/html_text.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillbin;
    ClipItem item;
    item.id = Uuid{};
    item.text = "x";
    item.html = htmlFromClipboard(ByteView(data, size));
    if (!item.html) return 0;
    FUZZ_CHECK(utf8::isValid(*item.html));
    const auto back = decodeHistory(encodeHistory({item}));
    FUZZ_CHECK(back && back->size() == 1 && (*back)[0].html == item.html);
    return 0;
}
