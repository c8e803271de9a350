// The clipboard through ext-data-control, against a stand-in compositor: no
// compositor in Debian 12 offers that protocol. The wlroots protocol, which
// shares the code, is proven against sway and KWin in the end-to-end tests.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/fake/fake_logger.h"
#include "platform/linux/clipboard/offer_table.h"
#include "platform/log_messages.h"
#include "platform/wayland/connection_keeper.h"
#include "platform/wayland/data_control_pasteboard.h"
#include "platform/wayland/wayland_accessibility.h"
#include "platform/wayland/wayland_key_synth.h"
#include "platform/linux/pipe_io.h"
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
        pasteboard = std::make_unique<DataControlPasteboard>(*connection, logger);
        // As the program's connection keeper does: a lost connection's objects
        // are let go before the connection closes (a compositor under load may
        // drop a client that reads ten thousand types too slowly).
        connection->onLost([this](const std::string&) { pasteboard->detach(); });
    }

    // What a program pasting the clipboard as `mimeType` gets; nothing when the
    // clipboard has no owner to ask.
    std::optional<std::string> paste(const char* mimeType) {
        const int fd = compositor.paste(mimeType);
        if (fd < 0) return std::nullopt;
        bool finished = false;
        std::optional<Bytes> got;
        PipeReader reader(fd, 1 << 20, 20s, [&](ReadResult result) {
            if (result.end == ReadEnd::complete) got = std::move(result.bytes);
            finished = true;
        });
        if (!waitFor([&] { return finished; }) || !got) return std::nullopt;
        return std::string(got->begin(), got->end());
    }

    bool recorded(const std::string& text) {
        return waitFor([&] { return pasteboard->string() == text; });
    }

    // Waits for the next reported change; false when none comes.
    bool changed(std::int64_t before) {
        return waitFor([&] { return pasteboard->changeCount() > before; });
    }

    bool logged(std::string_view part) {
        return std::ranges::any_of(logger.lines, [&](const auto& line) {
            return line.message.find(part) != std::string::npos;
        });
    }

    fake::FakeLogger logger;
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

using Form = StandInDataControl::Form;
using Exit = StandInDataControl::Exit;

TEST_F(ExtDataControl, OfSeveralTypesOneTextAndEachKeptKindIsRead) {
    const auto before = pasteboard->changeCount();
    compositor.copy({{"application/x-editor-private", "?"},
                     {"text/plain", "plain"},
                     {kUtf8, "유니코드 글"},
                     {"text/html", "<b>굵게</b>"},
                     {"TARGETS", ""}});
    ASSERT_TRUE(changed(before));
    EXPECT_EQ(pasteboard->string(), "유니코드 글");
    const auto html = pasteboard->data(pasteboard_type::html);
    ASSERT_TRUE(html);
    EXPECT_EQ(std::string(html->begin(), html->end()), "<b>굵게</b>");
    EXPECT_EQ(compositor.asked(), (std::vector<std::string>{kUtf8, "text/html"}));
    const auto types = pasteboard->types();
    EXPECT_NE(std::ranges::find(types, "application/x-editor-private"), types.end());
    EXPECT_EQ(std::ranges::find(types, "TARGETS"), types.end());
}

// The same table of offers the X11 reading is held to.
TEST_F(ExtDataControl, EveryRowOfTheOfferTableIsRecordedAsOnX11) {
    namespace table = linux_desktop::clipboard::offer_table;
    for (const auto& row : table::rows()) {
        SCOPED_TRACE(row.what);
        std::vector<Form> forms;
        for (const auto& form : row.offer) forms.push_back({form.name, form.bytes});
        const auto before = pasteboard->changeCount();
        compositor.copy(forms);
        ASSERT_TRUE(changed(before));
        table::Recorded got{pasteboard->types(), pasteboard->string(), {}, pasteboard->filePaths()};
        for (const auto type : {pasteboard_type::rtf, pasteboard_type::html, pasteboard_type::png, pasteboard_type::tiff,
                                pasteboard_type::bmp}) {
            if (auto bytes = pasteboard->data(type)) got.data[std::string(type)] = std::string(bytes->begin(), bytes->end());
        }
        EXPECT_EQ(got.types, row.expected.types);
        EXPECT_EQ(got.text, row.expected.text);
        EXPECT_EQ(got.data, row.expected.data);
        EXPECT_EQ(got.filePaths, row.expected.filePaths);
    }
}

// A program that copies and quits at once: its copy and the empty clipboard
// reach this program in one socket read, while the copy's reading starts.
TEST_F(ExtDataControl, CopiesEndedInTheSameSocketWriteNeverStopThePasteboard) {
    for (int round = 0; round < 50; ++round) {
        compositor.copy({{kUtf8, "곧 사라질 글 " + std::to_string(round)}}, Exit::atOnce);
    }
    const auto asked = compositor.asked().size();
    ASSERT_TRUE(waitFor([&] { return compositor.asked().size() >= asked; }));
    EXPECT_TRUE(connection->alive());
    compositor.copy(kUtf8, "그다음 복사");
    EXPECT_TRUE(recorded("그다음 복사"));
}

TEST_F(ExtDataControl, ACopyReadBeforeItsProgramExitsIsKeptNotTheOlderOne) {
    compositor.copy(kUtf8, "예전 복사");
    ASSERT_TRUE(recorded("예전 복사"));
    compositor.ownerExits();
    ASSERT_TRUE(waitFor([&] { return compositor.seen().clientOwnsSelection; }));

    for (int round = 0; round < 5; ++round) {
        const std::string text = "나가기 직전의 복사 " + std::to_string(round);
        compositor.copy({{kUtf8, text}}, Exit::afterRead);
        ASSERT_TRUE(recorded(text));
        EXPECT_TRUE(waitFor([&] { return paste(kUtf8) == text; })) << paste(kUtf8).value_or("(nothing)");
    }
}

// As password managers write it (and wl-copy --sensitive): the hint alone is
// read; nothing of the copy is kept or served again once its owner goes.
TEST_F(ExtDataControl, ASecretIsReadNoFurtherThanItsMarkerAndNeverServedAgain) {
    compositor.copy(kUtf8, "예전 복사");
    ASSERT_TRUE(recorded("예전 복사"));
    compositor.ownerExits();
    ASSERT_TRUE(waitFor([&] { return compositor.seen().clientOwnsSelection; }));

    struct Case {
        const char* name;
        std::vector<Form> forms;
        std::vector<std::string> asked;
    };
    const std::vector<Case> cases{
        {"hint", {{kUtf8, "hunter2"}, {"x-kde-passwordManagerHint", "secret"}}, {"x-kde-passwordManagerHint"}},
        {"hint with a line break", {{"x-kde-passwordManagerHint", " secret\n"}, {"text/plain", "hunter2"}},
         {"x-kde-passwordManagerHint"}},
        {"concealed marker", {{kUtf8, "hunter2"}, {"org.nspasteboard.ConcealedType", ""}}, {}},
    };
    for (const auto& secret : cases) {
        SCOPED_TRACE(secret.name);
        const auto before = pasteboard->changeCount();
        const auto askedBefore = compositor.asked().size();
        compositor.copy(secret.forms);
        ASSERT_TRUE(changed(before));
        EXPECT_EQ(pasteboard->string(), std::nullopt);
        const auto types = pasteboard->types();
        EXPECT_NE(std::ranges::find(types, "org.nspasteboard.ConcealedType"), types.end());
        const auto asked = compositor.asked();
        EXPECT_EQ(std::vector<std::string>(asked.begin() + long(askedBefore), asked.end()), secret.asked);

        // Its program clears the clipboard (or exits): it stays empty.
        logger.lines.clear();
        compositor.ownerExits();
        ASSERT_TRUE(waitFor([&] { return logged(log_message::clipboardLeftEmpty); }));
        EXPECT_FALSE(compositor.seen().clientOwnsSelection);
        EXPECT_EQ(paste(kUtf8), std::nullopt);
    }
    // A password manager's hint that is not "secret" is an ordinary copy.
    compositor.copy({{kUtf8, "공개 글"}, {"x-kde-passwordManagerHint", "public"}});
    EXPECT_TRUE(recorded("공개 글"));
}

TEST_F(ExtDataControl, EndlessTypesAndOversizeFormsCostTheirExcessOnlyAndAreSaidOnce) {
    std::vector<Form> forms;
    for (int i = 0; i < 10000; ++i) forms.push_back({"application/x-made-up-" + std::to_string(i), "?"});
    forms.push_back({std::string(4000, 'n'), "?"});
    // Offered after all of them, and over the text bound.
    forms.push_back({kUtf8, "큰 글 ", std::size_t(300) << 20});
    forms.push_back({"text/html", "<p>작은 HTML</p>"});
    const auto before = pasteboard->changeCount();
    compositor.copy(forms);
    ASSERT_TRUE(changed(before));
    EXPECT_TRUE(connection->alive());
    EXPECT_EQ(pasteboard->string(), std::nullopt);
    EXPECT_TRUE(pasteboard->data(pasteboard_type::html));
    EXPECT_TRUE(logged("clipboard: a copy offered 10003 types; 9501 of them were not looked at")) << logger.lines.size();
    EXPECT_TRUE(logged("clipboard: left out of the copy: text/plain;charset=utf-8 (over 33554432 bytes)"));

    compositor.copy(kUtf8, "다음 복사");
    EXPECT_TRUE(recorded("다음 복사"));
}

// Dropped by the compositor, or its data-control ended: said once, the warning
// mark on, a new connection made, and the program records again.
TEST_F(ExtDataControl, ALostConnectionIsSaidOnceMarkedAndMadeAgain) {
    WaylandKeySynth keySynth(*connection, *pasteboard);
    WaylandAccessibility accessibility(true, true);
    ConnectionKeeper keeper(*connection, *pasteboard, keySynth, accessibility, logger, 300ms);
    compositor.copy(kUtf8, "끊기기 전");
    ASSERT_TRUE(recorded("끊기기 전"));

    for (const bool dropped : {true, false}) {
        SCOPED_TRACE(dropped ? "dropped" : "finished");
        logger.lines.clear();
        compositor.ownerExits();
        ASSERT_TRUE(waitFor([&] { return compositor.seen().clientOwnsSelection; }));
        if (dropped) {
            compositor.dropClients();
        } else {
            compositor.finishDevices();
        }
        ASSERT_TRUE(waitFor([&] { return !accessibility.trusted(); }));
        const auto summary = accessibility.untrustedSummary();
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->title, connectionLostExplanation().title);
        ASSERT_TRUE(waitFor([&] { return pasteboard->capturing(); }));
        // This program was serving the copy, which went with its old
        // connection: the new one serves it again.
        EXPECT_TRUE(waitFor([&] { return paste(kUtf8) == "끊기기 전"; }));
        const std::string again = dropped ? "다시 연결된 뒤" : "data-control 다시";
        compositor.copy(kUtf8, again);
        EXPECT_TRUE(recorded(again));
        ASSERT_TRUE(waitFor([&] { return accessibility.trusted(); }));
        const auto lost = std::ranges::count_if(logger.lines, [](const auto& line) {
            return line.level == LogLevel::Error &&
                   line.message.starts_with("Wayland: the connection to the compositor was lost (");
        });
        EXPECT_EQ(lost, 1);
        EXPECT_TRUE(logged(log_message::waylandConnectedAgain));
        compositor.copy(kUtf8, "끊기기 전");
        ASSERT_TRUE(recorded("끊기기 전"));
    }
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
