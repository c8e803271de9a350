#include "platform/x11/x11_pasteboard.h"

#include <gtest/gtest.h>

namespace quillbin::x11 {
namespace {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Without an X server only the program's own writes are seen; each one moves
// the change count, and reads give back what was written.
TEST(X11Pasteboard, OwnWritesAreCountedAndReadBack) {
    X11Pasteboard pasteboard({});
    const auto start = pasteboard.changeCount();
    pasteboard.clearContents();
    pasteboard.setData(bytesOf("{\\rtf1 hi}"), pasteboard_type::rtf);
    pasteboard.setString("hi");
    EXPECT_EQ(pasteboard.changeCount(), start + 3);
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{std::string(pasteboard_type::rtf),
                                                            std::string(pasteboard_type::string)}));
    EXPECT_EQ(pasteboard.string(), "hi");
    EXPECT_EQ(pasteboard.data(pasteboard_type::rtf), bytesOf("{\\rtf1 hi}"));
    EXPECT_EQ(pasteboard.data(pasteboard_type::png), std::nullopt);

    pasteboard.clearContents();
    pasteboard.writeFilePaths({"/tmp/a", "/tmp/b"});
    EXPECT_EQ(pasteboard.types(), std::vector<std::string>{std::string(pasteboard_type::fileURL)});
    EXPECT_EQ(pasteboard.filePaths(), (std::vector<std::string>{"/tmp/a", "/tmp/b"}));
    EXPECT_TRUE(pasteboard.hasFileURLs());
    EXPECT_EQ(pasteboard.string(), std::nullopt);
}

}  // namespace
}  // namespace quillbin::x11
