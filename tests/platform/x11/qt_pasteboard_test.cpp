/*
 * Checks the pasteboard against Qt's own clipboard, in both directions. Copies from elsewhere are
 * placed on QGuiApplication's clipboard and read back through QtPasteboard under its type
 * identifiers; its own writes are read both through it and as the mime data that other programs
 * would get. The clipboard is shared by the whole process, so each test puts its own contents
 * there first.
 */
#include "platform/x11/qt_pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace quillbin::x11 {
namespace {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Another application's copy, as the clipboard would deliver it.
void copyFromElsewhere(const std::vector<std::pair<QString, QByteArray>>& formats) {
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    auto* mime = new QMimeData;
    for (const auto& [format, bytes] : formats) mime->setData(format, bytes);
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

TEST(QtPasteboard, CountsOtherCopiesAndEachOwnWriteOnce) {
    QtPasteboard pasteboard;
    // Only differences from this value are checked, since the count need not start at zero.
    const auto start = pasteboard.changeCount();
    copyFromElsewhere({{"text/plain", "a"}});
    EXPECT_EQ(pasteboard.changeCount(), start + 1);

    pasteboard.clearContents();
    pasteboard.setData(bytesOf("{\\rtf1 hi}"), pasteboard_type::rtf);
    pasteboard.setString("hi");
    // One for the copy from elsewhere, then one each for clearContents(), setData() and
    // setString(). The clipboard's own notice of these writes must not be counted on top.
    EXPECT_EQ(pasteboard.changeCount(), start + 4);
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{std::string(pasteboard_type::rtf),
                                                            std::string(pasteboard_type::string)}));
    EXPECT_EQ(pasteboard.string(), "hi");
    EXPECT_EQ(pasteboard.data(pasteboard_type::rtf), bytesOf("{\\rtf1 hi}"));
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(offered->data("application/rtf"), "{\\rtf1 hi}") << "both RTF names are offered";

    // After clearing, string() gives no value rather than an empty string.
    pasteboard.clearContents();
    EXPECT_TRUE(pasteboard.types().empty());
    EXPECT_EQ(pasteboard.string(), std::nullopt);
}

// Types come in the order of the offered formats. TARGETS is left out, and formats without a
// mapping keep their names. The hint "secret" also adds ConcealedType right after itself, which
// marks the copy as a password. Of the two URLs only the file one becomes a path, decoded to
// "/tmp/a b".
TEST(QtPasteboard, MapsFormatsToTypeIdentifiers) {
    QtPasteboard pasteboard;
    copyFromElsewhere({{"TARGETS", "x"},
                       {"text/plain;charset=utf-8", "안녕"},
                       {"application/rtf", "{\\rtf1}"},
                       {"image/png", "png-bytes"},
                       {"image/tiff", "tiff-bytes"},
                       {"text/uri-list", "file:///tmp/a%20b\r\nhttps://x/y\r\n"},
                       {"x-kde-passwordManagerHint", "secret"},
                       {"org.nspasteboard.TransientType", ""}});
    EXPECT_EQ(pasteboard.types(),
              (std::vector<std::string>{"public.utf8-plain-text", "public.rtf", "public.png", "public.tiff",
                                        "public.file-url", "x-kde-passwordManagerHint",
                                        "org.nspasteboard.ConcealedType", "org.nspasteboard.TransientType"}));
    EXPECT_EQ(pasteboard.string(), "안녕");
    EXPECT_EQ(pasteboard.data(pasteboard_type::rtf), bytesOf("{\\rtf1}"));
    EXPECT_EQ(pasteboard.data(pasteboard_type::png), bytesOf("png-bytes"));
    EXPECT_EQ(pasteboard.data(pasteboard_type::tiff), bytesOf("tiff-bytes"));
    EXPECT_EQ(pasteboard.filePaths(), std::vector<std::string>{"/tmp/a b"});
    EXPECT_TRUE(pasteboard.hasFileURLs());

    // The hint marks a copy as concealed only by its value: "public" adds no ConcealedType.
    copyFromElsewhere({{"x-kde-passwordManagerHint", "public"}, {"image/png", ""}});
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{"x-kde-passwordManagerHint", "public.png"}));
    // types() lists what is offered, which is no promise of bytes: public.png is listed above, yet
    // data() has nothing to give.
    EXPECT_EQ(pasteboard.data(pasteboard_type::png), std::nullopt);
    EXPECT_EQ(pasteboard.string(), std::nullopt);
    EXPECT_FALSE(pasteboard.hasFileURLs());
}

// The paths come back unescaped through filePaths(), while file managers get the verb "copy" and
// then one percent-encoded URL per line, with no line end after the last.
TEST(QtPasteboard, WrittenFilesAreOfferedToFileManagers) {
    QtPasteboard pasteboard;
    pasteboard.clearContents();
    pasteboard.writeFilePaths({"/tmp/사진 1.png", "/tmp/b"});
    EXPECT_EQ(pasteboard.filePaths(), (std::vector<std::string>{"/tmp/사진 1.png", "/tmp/b"}));
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(offered->data("x-special/gnome-copied-files"),
              "copy\nfile:///tmp/%EC%82%AC%EC%A7%84%201.png\nfile:///tmp/b");
}

}  // namespace
}  // namespace quillbin::x11
