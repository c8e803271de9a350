// The clipboard through ext-data-control, against a stand-in compositor: no
// compositor in Debian 12 offers that protocol. The wlroots protocol, which
// shares the code, is proven against sway and KWin in the end-to-end tests.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/wayland/data_control_pasteboard.h"
#include "platform/wayland/pipe_io.h"
#include "platform/wayland/wayland_connection.h"
#include "stand_in_data_control.h"
#include "support/event_loop_wait.h"

namespace quillbin::wayland {
namespace {

using namespace std::chrono_literals;

constexpr auto kUtf8 = "text/plain;charset=utf-8";

class ExtDataControl : public testing::Test {
protected:
    void SetUp() override {
        ::setenv("WAYLAND_DISPLAY", compositor.socketName().c_str(), 1);
        std::string failure;
        connection = WaylandConnection::open(failure);
        ASSERT_TRUE(connection) << failure;
        pasteboard = std::make_unique<DataControlPasteboard>(*connection);
    }

    // What a program pasting the clipboard as `mimeType` gets; nothing when the
    // clipboard has no owner to ask.
    std::optional<std::string> paste(const char* mimeType) {
        const int fd = compositor.paste(mimeType);
        if (fd < 0) return std::nullopt;
        bool finished = false;
        std::optional<Bytes> got;
        PipeReader reader(fd, 1 << 20, 20s, [&](std::optional<Bytes> bytes) {
            got = std::move(bytes);
            finished = true;
        });
        if (!waitFor([&] { return finished; }) || !got) return std::nullopt;
        return std::string(got->begin(), got->end());
    }

    bool recorded(const std::string& text) {
        return waitFor([&] { return pasteboard->string() == text; });
    }

    StandInDataControl compositor;
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<DataControlPasteboard> pasteboard;
};

TEST_F(ExtDataControl, ChosenWhereOfferedAndCopiesAreReadAndOwnWritesServed) {
    ASSERT_TRUE(connection->dataControlProtocol());
    EXPECT_EQ(interfaceName(*connection->dataControlProtocol()), "ext_data_control_manager_v1");
    ASSERT_TRUE(pasteboard->capturing());

    const auto before = pasteboard->changeCount();
    compositor.copy(kUtf8, "다른 프로그램의 복사 ✓");
    ASSERT_TRUE(recorded("다른 프로그램의 복사 ✓"));
    EXPECT_EQ(pasteboard->changeCount(), before + 1);

    pasteboard->setString("이 프로그램이 쓴 글");
    const auto written = pasteboard->changeCount();
    ASSERT_TRUE(waitFor([&] { return compositor.seen().clientOwnsSelection; }));
    const auto types = compositor.seen().selectionTypes;
    EXPECT_NE(std::ranges::find(types, kUtf8), types.end());
    EXPECT_EQ(paste(kUtf8), "이 프로그램이 쓴 글");
    // Announced back by the compositor, the write is known as this program's own.
    EXPECT_EQ(pasteboard->changeCount(), written);
    EXPECT_EQ(paste("image/png"), "");

    // The standard protocol has the primary selection from its first version.
    EXPECT_TRUE(connection->dataControlHasPrimary());
    pasteboard->mirrorToPrimary();
    EXPECT_TRUE(waitFor([&] { return compositor.seen().clientOwnsPrimary; }));
}

TEST_F(ExtDataControl, ClipboardOutlivesTheProgramThatCopied) {
    compositor.copy(kUtf8, "남는 글");
    ASSERT_TRUE(recorded("남는 글"));
    compositor.ownerExits();
    ASSERT_TRUE(waitFor([&] { return compositor.seen().clientOwnsSelection; }));
    EXPECT_EQ(paste(kUtf8), "남는 글");
}

}  // namespace
}  // namespace quillbin::wayland

int main(int argc, char** argv) {
    // A private runtime directory for the stand-in's socket.
    char runtime[] = "/tmp/quillbin-ext-XXXXXX";
    if (!::mkdtemp(runtime)) return 1;
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    ::rmdir(runtime);
    return result;
}
