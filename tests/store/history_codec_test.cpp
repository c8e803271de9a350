// The history file format: writing, reading, and refusing whole any file that
// breaks a rule.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <chrono>

#include "store/history_codec.h"
#include "text/utf8.h"

namespace quillbin {
namespace {

// Exercises encodeHistory and decodeHistory as a pair: JSON text goes in and a list of ClipItem or
// an empty result comes out, and lists go back to text that must match byte for byte or decode to
// equal items. Accepted inputs are the three-entry example, round-tripped items and strings picked
// for escaping and UTF-8 trouble. Refused inputs are mostly built by withField and without, which
// edit one field of a known good element as plain text, so that JSON no encoder would produce can
// be tried. The tests share constants but no mutable state, and can run in any order.
const std::string kHash(64, 'a');

// The three-entry example file, as the program writes it.
const std::string kExample =
    R"([{"id":"9B2C4E61-0D7A-4F3B-8E15-62A7C0D94F28","kind":"files","text":"report.pdf\nphoto.jpg",)"
    R"("filePaths":["/Users/me/Desktop/report.pdf","/Users/me/Pictures/photo.jpg"],)"
    R"("date":"2024-05-01T09:31:40Z","pinned":false,"sourceApp":"Finder"},)"
    R"({"id":"3E8D1F07-5B26-4C9A-A0E4-7D1B8C35F6A2","kind":"image","text":"이미지 640×480",)"
    R"("imageFile":"C47A0B93-18E2-4D5F-9A36-0E2F7B14C8D5.png","imageHash":")" + kHash + R"(",)"
    R"("filePaths":[],"date":"2024-05-01T09:30:55Z","pinned":true,"sourceApp":"Preview"},)"
    R"({"id":"7A40C2D9-E36B-4F18-95D0-1B8E2A6C4F73","kind":"text","text":"  Hello\nworld\n",)"
    R"("rtf":"e1xydGYxfQ==","filePaths":[],"date":"2024-05-01T09:30:12Z","pinned":false,"sourceApp":"TextEdit"}])";

// Counts from the Unix epoch, so expected dates don't depend on the codec's own date parsing:
// 1714555900 is 2024-05-01T09:31:40Z.
TimePoint at(std::int64_t unixSeconds) { return TimePoint{std::chrono::seconds{unixSeconds}}; }

TEST(HistoryCodec, ReadsTheExampleFileAndWritesItBackByteForByte) {
    const auto items = decodeHistory(kExample);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 3u);
    const ClipItem& files = (*items)[0];
    EXPECT_EQ(files.kind, Kind::files);
    EXPECT_EQ(files.id.toString(), "9B2C4E61-0D7A-4F3B-8E15-62A7C0D94F28");
    EXPECT_EQ(files.text, "report.pdf\nphoto.jpg");
    EXPECT_EQ(files.filePaths, (std::vector<std::string>{"/Users/me/Desktop/report.pdf", "/Users/me/Pictures/photo.jpg"}));
    EXPECT_EQ(files.date, at(1714555900));
    // These keys are missing from the files entry, so the optionals must be empty rather than hold
    // empty values.
    EXPECT_FALSE(files.rtf || files.imageFile || files.imageHash);
    const ClipItem& image = (*items)[1];
    EXPECT_EQ(image.imageFile, "C47A0B93-18E2-4D5F-9A36-0E2F7B14C8D5.png");
    EXPECT_EQ(image.imageHash, kHash);
    EXPECT_TRUE(image.pinned);
    const ClipItem& text = (*items)[2];
    EXPECT_EQ(text.text, "  Hello\nworld\n");
    // The padded base64 in the file stands for these seven bytes; the decoder hands back raw
    // bytes, not the encoded text.
    EXPECT_EQ(text.rtf, (Bytes{'{', '\\', 'r', 't', 'f', '1', '}'}));
    EXPECT_EQ(text.sourceApp, "TextEdit");

    // Equality of the whole string pins key order, the lack of blanks, an empty filePaths still
    // being written, and absent optional fields being left out.
    EXPECT_EQ(encodeHistory(*items), kExample);
}

TEST(HistoryCodec, RoundTripKeepsEveryFieldAndCutsDatesToWholeSeconds) {
    ClipItem bare;
    bare.id = Uuid::random();
    // The NUL is appended as a counted string because one inside the literal would end the
    // conversion from a C string there and never reach the encoder.
    bare.text = "quote \" backslash \\ control \x01 tab \t emoji \U0001F600 nul " + std::string(1, '\0');
    bare.date = at(1714555800);
    ClipItem full = bare;
    full.id = Uuid::random();
    // Includes 0 and 255, so RTF has to survive as binary data and not as text.
    full.rtf = Bytes{0, 1, 2, 255};
    full.html = "<b>\"bold\"</b>\n\u00e9";
    // Present but empty, which must stay distinct from absent: the comparison with full below
    // fails if the empty string comes back as no value.
    full.sourceApp = "";
    full.pinned = true;
    full.filePaths = {"/a", "/b c"};
    ClipItem fractional = bare;
    fractional.id = Uuid::random();
    fractional.date = at(1714555800) + std::chrono::milliseconds{750};

    const std::string json = encodeHistory({bare, full, fractional});
    // Absent fields are omitted, not written as null. The sample text says "nul" followed by a
    // space, so it can't cause a match itself.
    EXPECT_EQ(json.find("null"), std::string::npos);
    const auto back = decodeHistory(json);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 3u);
    EXPECT_EQ((*back)[0], bare);
    EXPECT_FALSE((*back)[0].rtf || (*back)[0].html || (*back)[0].sourceApp);
    // bare is written before full, so an html key written for bare would be found first and the
    // two positions would differ.
    EXPECT_EQ(json.find("\"html\""), json.find("\"html\":\"<b>"));  // only where present
    EXPECT_LT(json.find("\"rtf\""), json.find("\"html\""));
    EXPECT_EQ((*back)[1], full);
    // The 750 ms are gone after the trip, so the items differ although nothing else changed.
    EXPECT_FALSE((*back)[2] == fractional);
    // Cut, not rounded: 1714555800.75 comes back as 1714555800, where rounding would give
    // 1714555801.
    EXPECT_EQ((*back)[2].date, at(1714555800));
    EXPECT_EQ(encodeHistory({}), "[]");
}

TEST(HistoryCodec, WritesIllFormedUtf8AsReplacementCharacters) {
    ClipItem item;
    item.id = Uuid::random();
    // Three kinds of bad input: a byte that can't occur in UTF-8, a surrogate encoded as three
    // bytes, and a lead byte with nothing after it. They become one, three and one replacement
    // characters, as the surrogate's bytes are replaced singly.
    item.text = "ok \xff \xed\xa0\x80 \xc3";
    // E9 opens a three-byte sequence, but the dot after it is no continuation byte. The lead is
    // replaced alone and the dot must survive.
    item.filePaths = {"/home/me/caf\xe9.txt"};
    const auto back = decodeHistory(encodeHistory({item}));
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[0].text, "ok \uFFFD \uFFFD\uFFFD\uFFFD \uFFFD");
    EXPECT_EQ((*back)[0].filePaths[0], "/home/me/caf\uFFFD.txt");
}

// Strings are written exactly as Boost.JSON writes them (the file has one form
// whoever wrote it), with ill-formed bytes as U+FFFD: every ASCII byte alone,
// then mixed strings at each offset of the writer's eight-byte steps and across
// the edges of the slices it takes long strings in.
TEST(HistoryCodec, WritesStringsInBoostJsonsFormWithIllFormedBytesReplaced) {
    std::vector<std::string> texts;
    // The count constructor is needed for c = 0, which would give an empty string if passed as a C
    // string.
    for (int c = 0; c < 0x80; ++c) texts.emplace_back(1, static_cast<char>(c));
    const std::string mixed = "a\"b\\c\x01\x1f\x7f \uD55C\uAE00 \u00E9 \U0001F600 \t\n\r\b\f/ \xff \xe2\x82 end";
    // Nine shifts cover the eight possible offsets and then the first one again, one full step
    // later.
    for (std::size_t shift = 0; shift < 9; ++shift) texts.push_back(std::string(shift, 'x') + mixed);
    for (std::size_t edge : {16382u, 16383u, 16384u, 16385u, 32767u}) {
        // The Korean syllable takes three bytes, so with edge 16383 it occupies offsets 16383 to
        // 16385 and straddles 16384. The cut-off four-byte sequence behind it puts ill-formed
        // input close to the same edge.
        texts.push_back(std::string(edge, 'a') + "\uD55C\n\xf0\x9f" + mixed + std::string(edge, 'b'));
    }
    std::string korean;
    // Each round adds ten bytes, three syllables of three bytes and a space. Ten doesn't divide a
    // power of two, so successive edges fall at different places within the characters: 16384 is 4
    // past a multiple of ten, 32768 is 8 past.
    for (int i = 0; i < 20000; ++i) korean += "\uD55C\uAD6D\uC5B4 ";
    texts.push_back(korean);

    for (const std::string& text : texts) {
        ClipItem item;
        item.id = Uuid::random();
        item.text = text;
        // The key in front and the comma behind make the match cover the whole value, so extra or
        // missing characters at either end fail. The string view carries the length, which keeps
        // NUL bytes in the expected text.
        const std::string expected =
            "\"text\":" + boost::json::serialize(boost::json::string_view(utf8::sanitized(text))) + ",";
        EXPECT_NE(encodeHistory({item}).find(expected), std::string::npos) << text.size() << " bytes";
    }
}

TEST(HistoryCodec, TreatsNullAsAbsentAndIgnoresUnknownKeys) {
    // pinned comes first here, so key order must not matter when reading. The thirty-digit number
    // is too large for a 64-bit integer but finite as a double, and under an unknown key it must
    // not fail the file.
    const auto items = decodeHistory(
        R"([{"pinned":true,"id":"7A40C2D9-E36B-4F18-95D0-1B8E2A6C4F73","kind":"text","text":"x","rtf":null,)"
        R"("imageFile":null,"imageHash":null,"sourceApp":null,"html":null,"filePaths":[],"date":"2024-05-01T09:30:12Z",)"
        R"("extra":{"nested":[1,2.5,"s",null,true]},"another":123456789012345678901234567890}])");
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_FALSE((*items)[0].rtf || (*items)[0].html || (*items)[0].imageFile || (*items)[0].imageHash ||
                 (*items)[0].sourceApp);
    EXPECT_TRUE((*items)[0].pinned);
}

// One valid element, then the hostile variant of it put second, so a failure
// must discard the good element too.
const std::string kGood =
    R"({"id":"7A40C2D9-E36B-4F18-95D0-1B8E2A6C4F73","kind":"text","text":"x","filePaths":[],"date":"2024-05-01T09:30:12Z","pinned":false})";

// Returns a copy of kGood with the field's value replaced by raw JSON, or with the field added
// before the closing brace if it isn't there. The value isn't checked or quoted, so callers pass
// strings with their own quotes.
std::string withField(std::string_view field, std::string_view value) {
    std::string element = kGood;
    // The colon is part of the key searched for, since "text" also occurs as the value of kind,
    // where a comma follows it.
    const std::string key = "\"" + std::string(field) + "\":";
    const auto start = element.find(key);
    if (start == std::string::npos) {
        element.insert(element.size() - 1, "," + key + std::string(value));
        return element;
    }
    // Finds the end of the old value by scanning. For filePaths the bracket raises depth to 1, its
    // partner brings it back to 0, and the next comma ends the value. For pinned, the last field,
    // the element's own closing brace arrives at depth 0 and stops the scan.
    auto end = start + key.size();
    int depth = 0;
    for (; end < element.size(); ++end) {
        const char c = element[end];
        // Jumps to the closing quote so that commas or brackets inside a string don't count. This
        // relies on kGood holding no escaped quotes.
        if (c == '"') end = element.find('"', end + 1);
        else if (c == '[' || c == '{') ++depth;
        else if (c == ']' || c == '}') { if (depth-- == 0) break; }
        else if (c == ',' && depth == 0) break;
    }
    element.replace(start + key.size(), end - start - key.size(), value);
    return element;
}

// Sets the value to 0 first, so the text to erase is known whatever the old value was. A field in
// the middle or at the end goes with the comma before it; id, the first, has none and goes with
// the comma after it.
std::string without(std::string_view field) {
    std::string element = withField(field, "0");
    const std::string key = ",\"" + std::string(field) + "\":0";
    if (auto at = element.find(key); at != std::string::npos) return element.erase(at, key.size());
    const std::string first = "\"" + std::string(field) + "\":0,";
    return element.erase(element.find(first), first.size());
}

TEST(HistoryCodec, FailsWholeOnAnyBrokenElement) {
    // Shows that the unedited element decodes; otherwise the cases below could be refused for a
    // reason of its own.
    ASSERT_TRUE(decodeHistory("[" + kGood + "]"));
    struct Case { const char* what; std::string element; };
    // Many cases are near misses: February 30 has the right shape but no such day, and "Text"
    // differs from a valid kind in case alone. A number beyond the range of a double is refused
    // even under an unknown key, which is otherwise ignored.
    const std::vector<Case> cases = {
        {"missing id", without("id")},
        {"missing kind", without("kind")},
        {"missing text", without("text")},
        {"missing filePaths", without("filePaths")},
        {"missing date", without("date")},
        {"missing pinned", without("pinned")},
        {"lower-case id", withField("id", R"("7a40c2d9-e36b-4f18-95d0-1b8e2a6c4f73")")},
        {"short id", withField("id", R"("7A40C2D9-E36B-4F18-95D0-1B8E2A6C4F7")")},
        {"id without dashes", withField("id", R"("7A40C2D9E36B4F1895D01B8E2A6C4F73")")},
        {"numeric id", withField("id", "7")},
        {"bad kind", withField("kind", R"("Text")")},
        {"unknown kind", withField("kind", R"("link")")},
        {"text not a string", withField("text", "1")},
        {"text null", withField("text", "null")},
        {"pinned as string", withField("pinned", R"("false")")},
        {"pinned as number", withField("pinned", "0")},
        {"pinned huge number", withField("pinned", "1e999")},
        {"filePaths not array", withField("filePaths", R"("/a")")},
        {"filePaths with number", withField("filePaths", R"(["/a",1])")},
        {"filePaths null", withField("filePaths", "null")},
        {"fractional seconds", withField("date", R"("2024-05-01T09:30:12.000Z")")},
        {"offset date", withField("date", R"("2024-05-01T09:30:12+02:00")")},
        {"impossible date", withField("date", R"("2024-02-30T09:30:12Z")")},
        {"numeric date", withField("date", "736000000")},
        {"rtf without padding", withField("rtf", R"("e1xydGYxfQ")")},
        {"rtf with blank", withField("rtf", R"("e1xy dGYxfQ==")")},
        {"rtf bad symbol", withField("rtf", R"("e1xydGYxfQ=!")")},
        {"rtf not a string", withField("rtf", "[]")},
        {"imageFile number", withField("imageFile", "3")},
        {"html number", withField("html", "1")},
        {"html array", withField("html", R"(["<b>"])")},
        {"imageHash bool", withField("imageHash", "true")},
        {"sourceApp object", withField("sourceApp", "{}")},
        {"unknown key infinite", withField("extra", "-1e400")},
        {"path list nested", withField("filePaths", R"([["/a"]])")},
        {"path null", withField("filePaths", "[null]")},
        {"path object", withField("filePaths", "[{}]")},
        {"text array", withField("text", R"(["x"])")},
        {"pinned object", withField("pinned", "{}")},
        {"element array", "[]"},
        {"element string", R"("x")"},
        {"element null", "null"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(decodeHistory("[" + kGood + "," + c.element + "]")) << c.what << ": " << c.element;
    }
}

TEST(HistoryCodec, ReadsEscapedKeysAndValuesLikePlainOnes) {
    std::string escaped = withField("rtf", R"("e1xydGYxfQ==")");
    escaped.replace(escaped.find(R"("text")"), 6, R"("te\u0078t")");
    // In a raw literal the backslashes reach the decoder as they stand, so it has to resolve the
    // JSON escapes. The length 3 counts the quotes around x.
    escaped.replace(escaped.find(R"("x")"), 3, R"("a\n\u00e9\"")");
    // The escape stands for the letter d, so the string must be unescaped before its base64 is
    // decoded.
    escaped.replace(escaped.find("e1xydGYxfQ=="), 12, R"(e1xy\u0064GYxfQ==)");
    // The line break after the array is accepted, while other text after it is refused in the next
    // test.
    const auto items = decodeHistory("[" + escaped + "]\n");
    ASSERT_TRUE(items) << escaped;
    EXPECT_EQ((*items)[0].text, "a\n\u00e9\"");
    EXPECT_EQ((*items)[0].rtf, (Bytes{'{', '\\', 'r', 't', 'f', '1', '}'}));
}

TEST(HistoryCodec, FailsOnFilesThatAreNotAnArrayOfEntries) {
    // The outer brackets do form an array, but its element is another array and not an entry.
    std::string deep = std::string(100, '[') + std::string(100, ']');
    // Literals standing alone are wrapped in std::string because the braced list needs one common
    // type to be deduced. The substr case stops right after the quote that opens the third key.
    // Ill-formed UTF-8 is refused here, although the encoder replaces it when writing.
    for (std::string text : {std::string(""), std::string("{}"), std::string("\"x\""), std::string("null"),
                             "{\"items\":[" + kGood + "]}", "[" + kGood, "[" + kGood + "] x", "[" + kGood + ",]",
                             "[" + kGood.substr(0, 60), std::string("[\"\xff\"]"), withField("text", "\"\\ud800\""),
                             "[" + withField("text", "\"a\xc3\x28\"") + "]", deep, std::string("[1e999]")}) {
        EXPECT_FALSE(decodeHistory(text)) << text;
    }
}

}  // namespace
}  // namespace quillbin
