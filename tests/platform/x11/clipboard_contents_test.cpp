/*
 * Checks the translation between clipboard targets and the program's own types, on plain values
 * and without a clipboard. The reading side turns a target's bytes into UTF-8 text, HTML or file
 * paths and maps its name to a core type. The writing side goes through offerFor(), which expands
 * one ClipboardContents into the ordered list of targets that other programs can ask for.
 */
#include "platform/x11/clipboard_contents.h"

#include <gtest/gtest.h>

#include "platform/pasteboard.h"

namespace quillbin::x11 {
namespace {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Follows target.bytes unchecked, so the target must carry bytes.
std::string textOf(const OfferedTarget& target) { return std::string(target.bytes->begin(), target.bytes->end()); }

// The result points into `offer`, so the offer has to outlive it; null means that the target is
// not offered.
const OfferedTarget* find(const ClipboardOffer& offer, std::string_view name) {
    for (const auto& target : offer) {
        if (target.target == name) return &target;
    }
    return nullptr;
}

// Line ends depend on the target: UTF8_STRING keeps them as they are, while the text/plain targets
// turn \r\n into \n and leave a lone \r. STRING is Latin-1, so the single byte E9 becomes é.
TEST(ClipboardContents, TextIsReadAsItsTargetMeansIt) {
    struct Case {
        std::string_view target;
        std::string_view bytes;
        std::string expected;
    };
    for (const auto& c : {
             Case{"UTF8_STRING", "첫 줄\r\n둘째", "첫 줄\r\n둘째"},
             Case{"text/plain;charset=utf-8", "첫 줄\r\n둘째 줄\r\n셋째", "첫 줄\n둘째 줄\n셋째"},
             Case{"text/plain", "a\r\nb\rc\r", "a\nb\rc\r"},
             Case{"STRING", "caf\xe9", "café"},
         }) {
        EXPECT_EQ(textFromTarget(c.target, bytesOf(c.bytes)), c.expected) << c.target;
    }
}

TEST(ClipboardContents, HtmlInUtf16IsTurnedIntoUtf8) {
    // FF FE marks little-endian. 5C D5 is U+D55C (한), and the pair D83C DF89 joins into U+1F389
    // (🎉). Neither the mark nor the closing NUL reaches the result.
    const Bytes little{0xFF, 0xFE, '<', 0, 'b', 0, '>', 0, 0x5C, 0xD5, 0x3C, 0xD8, 0x89, 0xDF, 0, 0};
    EXPECT_EQ(htmlAsUtf8(little), bytesOf("<b>한🎉"));
    const Bytes big{0xFE, 0xFF, 0, 'i', 0xD8, 0x3D};  // a lone surrogate becomes U+FFFD
    EXPECT_EQ(htmlAsUtf8(big), bytesOf("i\uFFFD"));
    // With no byte order mark the bytes pass through unchanged.
    EXPECT_EQ(htmlAsUtf8(bytesOf("<p>utf-8</p>")), bytesOf("<p>utf-8</p>"));
}

TEST(ClipboardContents, TargetsMapToCoreTypes) {
    EXPECT_EQ(coreTypeFor("UTF8_STRING"), pasteboard_type::string);
    EXPECT_EQ(coreTypeFor("text/plain;charset=utf-8"), pasteboard_type::string);
    EXPECT_EQ(coreTypeFor("application/rtf"), pasteboard_type::rtf);
    EXPECT_EQ(coreTypeFor("text/html"), pasteboard_type::html);
    EXPECT_EQ(coreTypeFor("image/tiff"), pasteboard_type::tiff);
    EXPECT_EQ(coreTypeFor("text/uri-list"), pasteboard_type::fileURL);
    // A name without a core type of its own is kept as it is.
    EXPECT_EQ(coreTypeFor("text/_moz_htmlcontext"), "text/_moz_htmlcontext");
    // These targets steer the transfer and hold no content, so they map to the empty name.
    for (auto protocol : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", ""}) {
        EXPECT_EQ(coreTypeFor(protocol), "") << protocol;
    }
}

// The first line is the verb, not a path; the rest are file URLs whose escapes are decoded (%20 to
// a space). A verb alone gives no paths.
TEST(ClipboardContents, GnomeFileListSkipsItsVerb) {
    EXPECT_EQ(filePathsFromGnomeCopiedFiles("cut\nfile:///tmp/a%20b\nfile:///tmp/c"),
              (std::vector<std::string>{"/tmp/a b", "/tmp/c"}));
    EXPECT_TRUE(filePathsFromGnomeCopiedFiles("copy").empty());
}

TEST(ClipboardContents, RichTextIsOfferedFirstThenTheUsualTextTargets) {
    ClipboardContents contents;
    contents.text = "café 한";
    contents.data[std::string(pasteboard_type::rtf)] = bytesOf("{\\rtf1 x}");
    contents.data[std::string(pasteboard_type::html)] = bytesOf("<b>x</b>");
    const ClipboardOffer offer = offerFor(contents);
    std::vector<std::string> names;
    for (const auto& target : offer) names.push_back(target.target);
    EXPECT_EQ(names, (std::vector<std::string>{"text/html", "text/rtf", "application/rtf", "UTF8_STRING",
                                               "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"}));
    EXPECT_EQ(textOf(*find(offer, "UTF8_STRING")), "café 한");
    // Latin-1 has é as E9 but no 한, which becomes a question mark.
    EXPECT_EQ(textOf(*find(offer, "STRING")), "caf\xe9 ?");
    // TEXT leaves the encoding to the owner, so the answer's type has to say which one was used.
    EXPECT_EQ(find(offer, "TEXT")->type, "UTF8_STRING");
}

TEST(ClipboardContents, FilesAreOfferedToFileManagersToo) {
    ClipboardContents contents;
    contents.filePaths = {"/tmp/사진 1.png", "/tmp/b"};
    const ClipboardOffer offer = offerFor(contents);
    ASSERT_NE(find(offer, "text/uri-list"), nullptr);
    EXPECT_EQ(textOf(*find(offer, "x-special/gnome-copied-files")),
              "copy\nfile:///tmp/%EC%82%AC%EC%A7%84%201.png\nfile:///tmp/b");
    ASSERT_NE(find(offer, "x-special/mate-copied-files"), nullptr);
    EXPECT_EQ(textOf(*find(offer, "x-special/mate-copied-files")), textOf(*find(offer, "x-special/gnome-copied-files")));
    // Files alone bring no text target with them.
    EXPECT_EQ(find(offer, "UTF8_STRING"), nullptr);
}

}  // namespace
}  // namespace quillbin::x11
