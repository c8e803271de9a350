// The small value rules of history entries: ids, Base64, digests, dates, kinds,
// equality and the preview line.
#include <gtest/gtest.h>

#include <chrono>

#include "store/base64.h"
#include "store/clip_item.h"
#include "store/iso_date.h"
#include "store/sha256.h"
#include "store/uuid.h"

namespace quillbin {
namespace {

// Copies by the view's length, so a zero byte inside the data survives if the view was made with
// an explicit size.
Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(Uuid, ParsesOnlyTheCanonicalFormAndPrintsUpperCase) {
    const auto id = Uuid::parse("9b2c4e61-0d7a-4f3b-8e15-62a7c0d94f28");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->toString(), "9B2C4E61-0D7A-4F3B-8E15-62A7C0D94F28");
    EXPECT_FALSE(Uuid::parseUpperCase("9b2c4e61-0d7a-4f3b-8e15-62a7c0d94f28"));
    EXPECT_EQ(Uuid::parseUpperCase("9B2C4E61-0D7A-4F3B-8E15-62A7C0D94F28"), id);
    // A length check alone would not do: the moved hyphen, the letter G, the braces and the spaces
    // all come in strings of the right 36 characters.
    for (std::string_view bad : {"", "9B2C4E61-0D7A-4F3B-8E15-62A7C0D94F2", "9B2C4E61-0D7A-4F3B-8E15-62A7C0D94F288",
                                 "9B2C4E610D7A-4F3B-8E15-62A7C0D94F28-", "9B2C4E61-0D7A-4F3B-8E15-62A7C0D94G28",
                                 "{9B2C4E61-0D7A-4F3B-8E15-62A7C0D94F}", "9B2C4E61 0D7A 4F3B 8E15 62A7C0D94F28"}) {
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    }
    EXPECT_NE(Uuid::random(), Uuid::random());
}

TEST(Base64, EncodesWithPaddingAndReadsOnlyCanonicalText) {
    struct Case { std::string_view bytes, text; };
    // The last case brings in the slash of the alphabet and a zero byte, which needs the explicit
    // length 3.
    for (auto c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                   Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"},
                   Case{"foobarbazqux", "Zm9vYmFyYmF6cXV4"}, Case{std::string_view("\xff\xfe\x00", 3), "//4A"}}) {
        Bytes bytes = bytesOf(c.bytes);
        EXPECT_EQ(base64::encode(bytes), c.text);
        EXPECT_EQ(base64::decode(c.text), bytes) << c.text;
    }
    // Canonical means that each byte string has one text. "Zh==" would give "f" too if spare bits
    // were ignored: g is 32, with four zero bits at the end, but h is 33 and leaves a one there.
    // "Zm9=" does the same in its two spare bits. The minus and underscore belong to the URL
    // alphabet, which is refused.
    for (std::string_view bad : {"Zg", "Zg=", "Zm9", "Zg==Zg==", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", "Zm9v====",
                                 "Z===", "Zm-v", "Zm_v", "====", "Zg==="}) {
        EXPECT_FALSE(base64::decode(bad)) << bad;
    }
    for (std::size_t size = 0; size < 20; ++size) {  // every tail after the six-byte steps
        Bytes bytes(size);
        // The unsigned product wraps and the cast keeps the low eight bits, so the bytes vary over
        // the whole range: 243, 206, 169 and so on to 21, then 240.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(0xF3 - 37 * i);
        EXPECT_EQ(base64::decode(base64::encode(bytes)), bytes) << size;
    }
    // 900,001 bytes leave one over after the groups of three, so the text has 1,200,004 characters
    // and ends in two padding signs.
    Bytes large(3 * 300'000 + 1);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7);
    const std::string encoded = base64::encode(large);
    EXPECT_EQ(base64::decode(encoded), large);  // crosses the decoder's chunk size
    // The blanks replace one whole group of four, first just after character 1,048,576 and then
    // just before it. Length and alignment stay valid, so only a check of the characters on both
    // sides of that point can refuse the text.
    for (std::size_t blanksAt : {std::size_t{1} << 20, (std::size_t{1} << 20) - 4}) {
        std::string spaced = encoded;
        spaced.replace(blanksAt, 4, "    ");
        EXPECT_FALSE(base64::decode(spaced)) << blanksAt;
    }
}

TEST(Sha256, IsLowerCaseHex) {
    EXPECT_EQ(sha256Hex(bytesOf("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Empty input has a digest of its own and is not an error.
    EXPECT_EQ(sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(IsoDate, WritesWholeUtcSecondsAndReadsExactlyThatForm) {
    // The 999 milliseconds show that the fraction is cut off and not rounded up to second 13.
    const TimePoint t = TimePoint{std::chrono::seconds{1714555812}} + std::chrono::milliseconds{999};
    EXPECT_EQ(iso_date::format(t), "2024-05-01T09:30:12Z");
    EXPECT_EQ(iso_date::compactStamp(t), "20240501T093012Z");
    EXPECT_EQ(iso_date::parse("2024-05-01T09:30:12Z"), TimePoint{std::chrono::seconds{1714555812}});
    EXPECT_EQ(iso_date::parse("2024-02-29T23:59:59Z"), TimePoint{std::chrono::seconds{1709251199}});
    // Times before 1970 must round down. Cutting towards zero would turn one millisecond before
    // the epoch into 1970-01-01T00:00:00Z.
    EXPECT_EQ(iso_date::format(TimePoint{} - std::chrono::milliseconds{1}), "1969-12-31T23:59:59Z");
    // Besides wrong forms, the list holds impossible values such as 29 February in a common year,
    // hour 24 and second 60. "+024" has the right width but would pass a number parser that takes
    // signs. The year 9999 is a real date in the right form and must still be refused.
    for (std::string_view bad : {"2024-05-01T09:30:12.5Z", "2024-05-01T09:30:12+00:00", "2024-05-01 09:30:12Z",
                                 "2024-05-01T09:30:12z", "2024-05-01T09:30:12", "2023-02-29T00:00:00Z",
                                 "2024-13-01T00:00:00Z", "2024-00-10T00:00:00Z", "2024-04-31T00:00:00Z",
                                 "2024-05-01T24:00:00Z", "2024-05-01T09:60:00Z", "2024-05-01T09:30:60Z",
                                 "+024-05-01T09:30:12Z", "2024-5-01T09:30:12Z", "9999-12-31T23:59:59Z", ""}) {
        EXPECT_FALSE(iso_date::parse(bad)) << bad;
    }
}

TEST(Kind, HasExactlyThreeStoredStrings) {
    for (Kind k : {Kind::text, Kind::image, Kind::files}) EXPECT_EQ(kindFromString(toString(k)), k);
    EXPECT_EQ(toString(Kind::files), "files");
    // The match is exact: no case folding, no singular form and no trimming.
    for (std::string_view bad : {"Text", "IMAGE", "file", "", "text "}) EXPECT_FALSE(kindFromString(bad)) << bad;
}

// The accented letters are single code points here, so a test can swap in the decomposed spelling.
// The html and image fields stay unset, so that setting one, even to an empty string, is a change.
ClipItem sampleItem() {
    ClipItem item;
    item.id = *Uuid::parse("7A40C2D9-E36B-4F18-95D0-1B8E2A6C4F73");
    item.kind = Kind::files;
    item.text = "caf\u00e9.txt";
    item.rtf = bytesOf("{\\rtf1}");
    item.filePaths = {"/home/me/caf\u00e9.txt"};
    item.date = TimePoint{std::chrono::seconds{1714555812}};
    item.sourceApp = "Caf\u00e9";
    return item;
}

TEST(ClipItemEquality, ComparesAllFieldsWithStringsByCanonicalEquivalence) {
    const ClipItem a = sampleItem();
    ClipItem decomposed = a;
    decomposed.text = "cafe\u0301.txt";
    decomposed.filePaths = {"/home/me/cafe\u0301.txt"};
    decomposed.sourceApp = "Cafe\u0301";
    EXPECT_EQ(a, decomposed);

    // Each entry touches one field. Absent and empty count as different: an rtf that is reset and
    // one that is empty both differ from the sample, and an empty html differs from none.
    const std::vector<std::function<void(ClipItem&)>> changes = {
        [](ClipItem& i) { i.id = Uuid::random(); },
        [](ClipItem& i) { i.kind = Kind::text; },
        [](ClipItem& i) { i.text += " "; },
        [](ClipItem& i) { i.rtf.reset(); },
        [](ClipItem& i) { i.rtf = Bytes{}; },
        [](ClipItem& i) { i.html = ""; },
        [](ClipItem& i) { i.imageFile = ""; },
        [](ClipItem& i) { i.imageHash = "ab"; },
        [](ClipItem& i) { i.filePaths.push_back("/x"); },
        [](ClipItem& i) { i.date += std::chrono::nanoseconds{1}; },
        [](ClipItem& i) { i.pinned = true; },
        [](ClipItem& i) { i.sourceApp.reset(); },
    };
    for (std::size_t n = 0; n < changes.size(); ++n) {
        // Starts from a fresh copy each time, so that a change the comparison misses cannot hide
        // behind an earlier one.
        ClipItem b = a;
        changes[n](b);
        EXPECT_FALSE(a == b) << "change " << n;
    }
}

// Guards against an equality that keeps a prepared form of the text from the first comparison: b
// changes after being compared, then a does, and both new values must count.
TEST(ClipItemEquality, NoticesATextChangedAfterItWasCompared) {
    ClipItem a = sampleItem();
    ClipItem b = a;
    EXPECT_EQ(a, b);
    b.text = "other";
    EXPECT_FALSE(a == b);
    a.text = "other";
    EXPECT_EQ(a, b);
}

std::string previewOf(std::string text) {
    ClipItem item;
    item.text = std::move(text);
    return item.preview();
}

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(Preview, JoinsTrimmedNonEmptyLines) {
    struct Case { std::string text, preview; };
    // Lines end at CR LF, a lone CR, vertical tab, form feed, U+0085, U+2028 and U+2029. Each line
    // loses blanks at its ends, Unicode ones included, and a line left empty adds no separator;
    // blanks between words stay.
    const std::vector<Case> cases = {
        {"  Hello\nworld\n", "Hello \u23CE world"},
        {"a\r\n\r\n\tb  ", "a \u23CE b"},
        {"report.pdf\nphoto.jpg", "report.pdf \u23CE photo.jpg"},
        {"이미지 640×480", "이미지 640×480"},
        {" \n\t\r\n\u2028 \u3000 ", ""},
        {"a\u2028b", "a \u23CE b"},
        {"a\u0085b", "a \u23CE b"},
        {"a\u2029b\vc\fd\re", "a \u23CE b \u23CE c \u23CE d \u23CE e"},
        {"\u00a0x\u2003y\u3000", "x\u2003y"},
        {"", ""},
        // A break after the first 402 bytes but within the first 402 characters.
        {repeat("\uD55C", 200) + "\nb", repeat("\uD55C", 200) + " \u23CE b"},
    };
    for (const auto& c : cases) EXPECT_EQ(previewOf(c.text), c.preview) << c.text;
}

TEST(Preview, KeepsTheFirst400Characters) {
    const std::string emoji = repeat("\U0001F44D\U0001F3FD", 400);  // thumbs up, skin tone
    struct Case { std::string text, preview; };
    // A character is a grapheme cluster: the 400 thumbs are 800 code points in 3200 bytes and
    // still fit whole. The lines of "ab" would need 497 characters; each with its separator takes
    // 5, so 80 of them fill the 400 exactly, and the space at the cut is kept.
    const std::vector<Case> cases = {
        {repeat("x", 401), repeat("x", 400)},
        {emoji, emoji},
        {emoji + "!", emoji},
        // Separators count three characters each: 100 lines of "ab" make 100*2 + 99*3.
        {repeat("ab\n", 100), repeat("ab \u23CE ", 80)},
        // Many short lines past 400 bytes long before 400 characters: 3 + 66*6, and a space.
        {repeat("\uD55C\uAD6D\uC5B4\n", 200),
         "\uD55C\uAD6D\uC5B4" + repeat(" \u23CE \uD55C\uAD6D\uC5B4", 66) + " "},
        // A combining mark starting a line joins the separator's space, so each
        // line after the first adds four characters, not five: 2 + 99*4, and two more.
        {repeat("\u0301a\n", 200), "\u0301a" + repeat(" \u23CE \u0301a", 99) + " \u23CE"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(previewOf(cases[i].text), cases[i].preview) << "case " << i;
    }
}

TEST(Preview, BlanksInsideALongLineStayAndTrailingBlanksGo) {
    // The cut falls inside the blanks, which stay because b follows on the same line: one letter
    // and 399 spaces.
    EXPECT_EQ(previewOf("a" + repeat(" ", 600) + "b"), "a" + repeat(" ", 399));
    // Here the same blanks end their line and go, so b fits. Whether blanks are trailing can
    // therefore depend on text far beyond the first 400 characters.
    EXPECT_EQ(previewOf("a" + repeat(" ", 600) + "\nb"), "a \u23CE b");
    EXPECT_EQ(previewOf(repeat("y", 420) + repeat(" ", 600) + "\nb"), repeat("y", 400));
}

TEST(Preview, CutsHugeTexts) {
    // The text is 8 million bytes long; 80 words of 5 characters make exactly 400, so substr
    // removes nothing.
    EXPECT_EQ(previewOf(repeat("word ", 1'600'000)), repeat("word ", 80).substr(0, 400));
    // A line and its separator take 12 + 3 characters, so 26 of them make 390 and the next line
    // gives its first 10.
    EXPECT_EQ(previewOf(repeat("line of text\n", 600'000)),
              repeat("line of text \u23CE ", 26) + "line of te");
}

}  // namespace
}  // namespace quillbin
