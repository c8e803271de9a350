// The clipboard policy every session back end reads and offers through: names
// and types, what of an offer is read and in what order, text decoding, the
// markers and the offers this program makes.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/linux/clipboard/clipboard_contents.h"
#include "platform/linux/clipboard/formats.h"
#include "platform/linux/clipboard/read_plan.h"
#include "platform/linux/clipboard/text_forms.h"
#include "platform/pasteboard.h"

namespace quillbin::linux_desktop::clipboard {
namespace {

using Names = std::vector<std::string>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string textOf(const OfferedTarget& target) { return std::string(target.bytes->begin(), target.bytes->end()); }

// Returns the first target of that name, or null when the offer has none. The pointer leads into
// the offer, so the offer has to outlive it.
const OfferedTarget* find(const ClipboardOffer& offer, std::string_view name) {
    for (const auto& target : offer) {
        if (target.target == name) return &target;
    }
    return nullptr;
}

// The name decides the decoding: STRING is Latin-1, where the byte E9 is "é". Only the pair CR LF
// becomes LF; a CR on its own is kept, as "a\r\nb\rc\r" shows.
TEST(ClipboardPolicy, TextIsDecodedByItsNameAndItsLineEndsAreLf) {
    struct Case {
        std::string_view name;
        std::string_view bytes;
        std::string expected;
        // TEXT names no encoding of its own, so the type the owner answered with decides: the same
        // word arrives as Latin-1 under STRING and as UTF-8 under UTF8_STRING.
        std::string_view answeredAs = {};
    };
    // The UTF-16 row gives its length of 10 explicitly, because its bytes contain zeros that would
    // otherwise end the string after "a". It opens with a little-endian byte order mark, and its
    // last pair, 5C D5, is U+D55C.
    for (const auto& c : {
             Case{"UTF8_STRING", "첫 줄\r\n둘째", "첫 줄\n둘째"},
             Case{"text/plain;charset=utf-8", "line one\r\nline two\r\n", "line one\nline two\n"},
             Case{"text/plain;charset=\"UTF-8\"", "a\r\nb", "a\nb"},
             Case{"text/plain", "a\r\nb\rc\r", "a\nb\rc\r"},
             Case{"STRING", "caf\xe9", "café"},
             Case{"text/plain;charset=ISO-8859-1", "caf\xe9", "café"},
             Case{"TEXT", "caf\xe9", "café", "STRING"},
             Case{"TEXT", "café", "café", "UTF8_STRING"},
             Case{"text/plain;charset=utf-16", std::string_view("\xff\xfe" "a\0\r\0\n\0\x5c\xd5", 10), "a\n한"},
             // Ill-formed UTF-8 is kept readable, the same on every session.
             Case{"UTF8_STRING", "ok \xff end", "ok \uFFFD end"},
         }) {
        EXPECT_EQ(decodeText(c.name, bytesOf(c.bytes), c.answeredAs), c.expected) << c.name;
    }
}

TEST(ClipboardPolicy, HtmlInUtf16IsTurnedIntoUtf8) {
    // After the byte order mark, 5C D5 is U+D55C, and the surrogate pair D83C DF89 makes the one
    // emoji. The zero unit at the end is a terminator and does not reach the result.
    const Bytes little{0xFF, 0xFE, '<', 0, 'b', 0, '>', 0, 0x5C, 0xD5, 0x3C, 0xD8, 0x89, 0xDF, 0, 0};
    EXPECT_EQ(htmlAsUtf8(little), bytesOf("<b>한🎉"));
    const Bytes big{0xFE, 0xFF, 0, 'i', 0xD8, 0x3D};  // a lone surrogate becomes U+FFFD
    EXPECT_EQ(htmlAsUtf8(big), bytesOf("i\uFFFD"));
    // Without a byte order mark the bytes pass through unchanged.
    EXPECT_EQ(htmlAsUtf8(bytesOf("<p>utf-8</p>")), bytesOf("<p>utf-8</p>"));
}

TEST(ClipboardPolicy, NamesMapToCoreTypesAndProtocolTargetsToNothing) {
    EXPECT_EQ(coreTypeFor("UTF8_STRING"), pasteboard_type::string);
    EXPECT_EQ(coreTypeFor("text/plain;charset=utf-8"), pasteboard_type::string);
    EXPECT_EQ(coreTypeFor("text/plain;charset=windows-1252"), pasteboard_type::string);
    EXPECT_EQ(coreTypeFor("application/rtf"), pasteboard_type::rtf);
    EXPECT_EQ(coreTypeFor("text/html"), pasteboard_type::html);
    EXPECT_EQ(coreTypeFor("image/tiff"), pasteboard_type::tiff);
    for (auto bmp : {"image/bmp", "image/x-bmp", "image/x-MS-bmp"}) EXPECT_EQ(coreTypeFor(bmp), pasteboard_type::bmp);
    EXPECT_EQ(coreTypeFor("text/uri-list"), pasteboard_type::fileURL);
    // A name the program has no type for keeps its own name, unlike the protocol targets below,
    // which become empty.
    EXPECT_EQ(coreTypeFor("text/_moz_htmlcontext"), "text/_moz_htmlcontext");
    for (auto protocol : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION",
                          "INSERT_PROPERTY", ""}) {
        EXPECT_EQ(coreTypeFor(protocol), "") << protocol;
    }
}

// planRead() turns the offered names into forms to fetch, each with its names in order of
// preference; the later names are fallbacks for the same form. The forms come out as files, RTF,
// HTML and image even where the offer lists them the other way round. A concealed or transient
// marker leaves no forms, so nothing of the copy is requested.
TEST(ClipboardPolicy, WhatIsReadOfAnOffer) {
    struct Case {
        const char* what;
        Names offered;
        bool concealed;
        // True when the plan carries a password hint, which has to be read before any form because
        // its answer can end the reading.
        bool hint;
        std::vector<std::pair<Form, Names>> forms;
    };
    const Case cases[] = {
        {"one text, UTF-8 names first whatever the offer's order",
         {"TARGETS", "STRING", "TEXT", "text/plain", "UTF8_STRING", "text/plain;charset=utf-8"},
         false,
         false,
         {{Form::text, {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "TEXT"}}}},
        {"text that cannot be decoded is not read",
         {"COMPOUND_TEXT", "text/plain;charset=koi8-r"},
         false,
         false,
         {}},
        {"files, rich text and one picture",
         {"image/bmp", "image/tiff", "image/png", "text/html", "application/rtf", "x-special/gnome-copied-files",
          "text/uri-list"},
         false,
         false,
         {{Form::files, {"text/uri-list", "x-special/gnome-copied-files"}},
          {Form::rtf, {"application/rtf"}},
          {Form::html, {"text/html"}},
          {Form::image, {"image/png", "image/tiff", "image/bmp"}}}},
        {"a MATE file list", {"x-special/mate-copied-files"}, false, false, {{Form::files, {"x-special/mate-copied-files"}}}},
        {"the password hint first, alone",
         {"text/plain;charset=utf-8", "x-kde-passwordManagerHint"},
         false,
         true,
         {{Form::text, {"text/plain;charset=utf-8"}}}},
        {"a concealed marker: nothing", {"UTF8_STRING", "org.nspasteboard.ConcealedType"}, true, false, {}},
        {"a transient marker: nothing", {"org.nspasteboard.TransientType", "image/png"}, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadPlan plan = planRead(c.offered);
        EXPECT_EQ(plan.concealed, c.concealed);
        EXPECT_EQ(plan.hint.has_value(), c.hint);
        // Copied into pairs so that forms, names and their order can be compared in one step.
        std::vector<std::pair<Form, Names>> forms;
        for (const auto& form : plan.forms) forms.emplace_back(form.form, form.names);
        EXPECT_EQ(forms, c.forms);
    }
}

TEST(ClipboardPolicy, TypesFollowTheOfferWithoutProtocolTargets) {
    const ReadPlan plan = planRead({"TARGETS", "TIMESTAMP", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY",
                                    "MULTIPLE", "text/html", "UTF8_STRING", "STRING", "text/_moz_htmlinfo"});
    // HTML leads because it was offered before the text. UTF8_STRING and STRING both mean plain
    // text, so that type is listed once, at the place of the first.
    EXPECT_EQ(plan.types, (Names{std::string(pasteboard_type::html), std::string(pasteboard_type::string),
                                 "text/_moz_htmlinfo"}));
}

// Unrecognised names are kept only up to a limit, while recognised ones are kept wherever they
// come. The total is 3000 made-up names, one repeat, one overlong name and two known ones, 3004 in
// all. Everything not kept counts as skipped, the repeat and the overlong name included.
TEST(ClipboardPolicy, EndlessOffersCostABoundedAmountAndKnownFormsAnywhereAreKept) {
    OfferedTypes offered;
    for (int i = 0; i < 3000; ++i) offered.add("application/x-made-up-" + std::to_string(i));
    offered.add("application/x-made-up-7");  // a repeat
    offered.add(std::string(4000, 'x'));     // no real name is this long
    offered.add("text/plain;charset=utf-8");
    offered.add("org.nspasteboard.ConcealedType");
    EXPECT_EQ(offered.offered(), 3004u);
    EXPECT_EQ(offered.kept().size(), kMaxOtherNames + 2);
    EXPECT_EQ(offered.skipped(), 3004u - kMaxOtherNames - 2);
    // Kept names stay in order of arrival, so the first known one follows directly after the
    // unknown names that filled the limit.
    EXPECT_EQ(offered.kept()[kMaxOtherNames], "text/plain;charset=utf-8");
    // The marker after thousands of names still conceals the copy.
    EXPECT_TRUE(planRead(offered.kept()).concealed);
}

TEST(ClipboardPolicy, ASecretHintEndsTheReadingAndLeavesOnlyTheMark) {
    const ReadPlan plan = planRead({"text/plain;charset=utf-8", "x-kde-passwordManagerHint"});
    ContentsBuilder secret(plan);
    // The answer is matched without its surrounding whitespace. From here on the builder refuses
    // content, so the text taken next returns false and leaves nothing behind.
    EXPECT_TRUE(secret.takeHint(bytesOf(" secret\n")));
    EXPECT_FALSE(secret.take(Form::text, "text/plain;charset=utf-8", bytesOf("hunter2")));
    const auto contents = secret.finish();
    EXPECT_TRUE(contents.concealed);
    EXPECT_FALSE(contents.hasContent());
    // The offer held only the hint, yet the result carries the concealed type, so later code can
    // recognise both kinds of hidden copy by one mark.
    EXPECT_NE(std::ranges::find(contents.types, kConcealedType), contents.types.end());

    // A fresh builder on the same plan: any other hint value lets the reading continue as usual.
    ContentsBuilder plain(plan);
    EXPECT_FALSE(plain.takeHint(bytesOf("public")));
    EXPECT_TRUE(plain.take(Form::text, "text/plain;charset=utf-8", bytesOf("hello")));
    EXPECT_EQ(plain.finish().text, "hello");
}

// take() returns false when an answer held nothing usable, which tells the caller to try the next
// name of that form. Here the URI list has only a comment, so the file manager's own format
// supplies the path.
TEST(ClipboardPolicy, AnAnswerWithNothingUsableAsksForTheFormsNextName) {
    ContentsBuilder builder(planRead({"text/uri-list", "x-special/gnome-copied-files", "image/png"}));
    EXPECT_FALSE(builder.take(Form::files, "text/uri-list", bytesOf("# a comment only\r\n")));
    // The first line is the verb, not a file; the URLs follow it and are percent-decoded, so
    // "a%20b" becomes "a b".
    EXPECT_TRUE(builder.take(Form::files, "x-special/gnome-copied-files", bytesOf("cut\nfile:///tmp/a%20b")));
    EXPECT_FALSE(builder.take(Form::image, "image/png", {}));  // an empty answer is a failed transfer
    const auto contents = builder.finish();
    EXPECT_EQ(contents.filePaths, (Names{"/tmp/a b"}));
    EXPECT_TRUE(contents.data.empty());
    // A verb with no lines after it gives an empty list.
    EXPECT_TRUE(filePathsFromCopiedFiles("copy").empty());
}

TEST(ClipboardPolicy, RichTextIsOfferedFirstThenTheUsualTextNames) {
    ClipboardContents contents;
    contents.text = "café 한";
    contents.data[std::string(pasteboard_type::rtf)] = bytesOf("{\\rtf1 x}");
    contents.data[std::string(pasteboard_type::html)] = bytesOf("<b>x</b>");
    const ClipboardOffer offer = offerFor(contents);
    Names names;
    for (const auto& target : offer) names.push_back(target.target);
    EXPECT_EQ(names, (Names{"text/html", "text/rtf", "application/rtf", "UTF8_STRING", "text/plain;charset=utf-8",
                            "text/plain", "STRING", "TEXT"}));
    EXPECT_EQ(textOf(*find(offer, "UTF8_STRING")), "café 한");
    // STRING can hold only Latin-1: "é" fits as the byte E9, while the Korean letter has no place
    // there and becomes a question mark.
    EXPECT_EQ(textOf(*find(offer, "STRING")), "caf\xe9 ?");
    // The TEXT target declares the encoding it really carries, which is what decodeText() takes as
    // answeredAs on the reading side.
    EXPECT_EQ(find(offer, "TEXT")->type, "UTF8_STRING");
}

TEST(ClipboardPolicy, FilesAreOfferedToFileManagersToo) {
    ClipboardContents contents;
    contents.filePaths = {"/tmp/사진 1.png", "/tmp/b"};
    const ClipboardOffer offer = offerFor(contents);
    ASSERT_NE(find(offer, "text/uri-list"), nullptr);
    // The verb comes first, then one URL a line with no line break after the last. Spaces and
    // Korean letters are percent-encoded byte by byte from their UTF-8 form.
    EXPECT_EQ(textOf(*find(offer, "x-special/gnome-copied-files")),
              "copy\nfile:///tmp/%EC%82%AC%EC%A7%84%201.png\nfile:///tmp/b");
    ASSERT_NE(find(offer, "x-special/mate-copied-files"), nullptr);
    EXPECT_EQ(textOf(*find(offer, "x-special/mate-copied-files")), textOf(*find(offer, "x-special/gnome-copied-files")));
    // With no text in the contents, no text target is offered, so the paths are not passed off as
    // copied text.
    EXPECT_EQ(find(offer, "UTF8_STRING"), nullptr);
}

}  // namespace
}  // namespace quillbin::linux_desktop::clipboard
