// The command line is read before anything is started or reached: each form
// maps to one action, and anything else is a usage error (never a start).
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/listing.h"

namespace quillbin::cli {
namespace {

// Takes the words by value because argv holds pointers into them; they are gone when this returns,
// so the tests below rely on the parsed result owning its strings.
std::variant<Invocation, UsageError> parse(std::vector<std::string> words) {
    words.insert(words.begin(), "quillbin");
    std::vector<char*> argv;
    // Pointers are taken only after the insert above, which may move the strings.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);  // as main() receives it
    // The count leaves out the closing null, so parse({"list"}) passes two arguments.
    return parseArguments({argv.data(), argv.size() - 1});
}

// A request for help or the version is honoured beside a command or even an unknown option, as in
// "--bogus --version". Toolkit options such as "-platform xcb" still mean a plain start. A lone
// "-" is accepted where an id is expected, and "--" ahead of it does not change that.
TEST(Arguments, EachCommandLineMeansOneAction) {
    struct Case {
        std::vector<std::string> words;
        Action action;
    } cases[] = {
        {{}, Action::start},
        {{"-platform", "xcb"}, Action::start},
        {{"-display", ":1", "-reverse"}, Action::start},
        {{"--help"}, Action::help},
        {{"list", "-h"}, Action::help},
        {{"--bogus", "--version"}, Action::version},
        {{"--toggle-panel"}, Action::togglePanel},
        {{"--show-panel"}, Action::showPanel},
        {{"toggle-panel"}, Action::togglePanel},
        {{"show-panel"}, Action::showPanel},
        {{"list"}, Action::list},
        {{"get", "ID"}, Action::get},
        {{"copy", "-"}, Action::copy},
        {{"paste", "--plain", "ID"}, Action::paste},
        {{"add", "--type", "image/png"}, Action::add},
        {{"pin", "ID"}, Action::pin},
        {{"unpin", "ID"}, Action::unpin},
        {{"delete", "--", "-"}, Action::remove},
        {{"clear"}, Action::clear},
    };
    for (const auto& c : cases) {
        const auto parsed = parse(c.words);
        // The message reads the UsageError only when the assertion fails, which is when the
        // variant holds one.
        ASSERT_TRUE(std::holds_alternative<Invocation>(parsed))
            << ::testing::PrintToString(c.words) << ": " << std::get<UsageError>(parsed).message;
        EXPECT_EQ(std::get<Invocation>(parsed).action, c.action) << ::testing::PrintToString(c.words);
    }

    const auto list = std::get<Invocation>(parse({"list", "--dmenu", "--search", "a b", "--offset", "2", "--limit", "3"}));
    EXPECT_EQ(list.format, ListFormat::dmenu);
    EXPECT_EQ(list.search, "a b");
    EXPECT_EQ(list.offset, 2u);
    EXPECT_EQ(list.limit, 3u);
    const auto paste = std::get<Invocation>(parse({"paste", "ABC", "--plain"}));
    EXPECT_TRUE(paste.plainText);
    EXPECT_EQ(paste.id, "ABC");
    EXPECT_EQ(std::get<Invocation>(parse({"get", "--form", "png", "X"})).form, "png");
    EXPECT_EQ(std::get<Invocation>(parse({"add"})).mimeType, "text/plain");
    EXPECT_EQ(std::get<Invocation>(parse({"-platform", "xcb"})).toolkitOptions,
              (std::vector<std::string>{"-platform", "xcb"}));
}

// The word after "--limit" is taken as its value even when it starts with a dash, so "-1" is
// reported as a bad number and not as an unknown option. 99999999999, which does not fit in 32
// bits, is refused rather than cut down.
TEST(Arguments, AnythingElseIsAUsageErrorSayingWhat) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-V"}, "unknown option '-V'"},
        {{"--toggle-panle"}, "unknown option '--toggle-panle'"},
        {{"--toggle-panel", "-platform", "xcb"}, "'--toggle-panel' takes no other arguments"},
        {{"-platform"}, "option '-platform' needs a value"},
        {{"bogus"}, "unknown command 'bogus'"},
        {{""}, "unknown command ''"},
        {{"list", "--json", "--dmenu"}, "--json and --dmenu cannot be given together"},
        {{"list", "--limit", "-1"}, "'-1' is not a number for --limit"},
        {{"list", "--limit", "99999999999"}, "'99999999999' is not a number for --limit"},
        {{"list", "--limit=3"}, "write '--limit VALUE' with a space"},
        {{"list", "extra"}, "unexpected argument 'extra' for list"},
        {{"copy"}, "copy needs an entry id (or - to read it from standard input)"},
        {{"copy", "A", "B"}, "unexpected argument 'B' for copy"},
        {{"copy", "--plain", "A"}, "unknown option '--plain' for copy"},
        {{"get", "--form"}, "option '--form' needs a value"},
        {{"clear", "now"}, "unexpected argument 'now' for clear"},
        {{"-platform", "xcb", "list"}, "a command comes before the options: 'list'"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse(c.words);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << ::testing::PrintToString(c.words);
        EXPECT_EQ(std::get<UsageError>(parsed).message, c.message);
    }
}

TEST(Listing, EachFormKeepsEveryEntryOnOneLineAndALauncherLineGivesItsIdBack) {
    const std::vector<Entry> entries = {
        {"A1", "text", "tab\there \"q\" \\", true, "2024-05-01T09:30:00Z", "gedit"},
        {"B2", "image", "이미지 2×1", false, "2024-05-01T09:31:00Z", ""},
    };
    // The tab between id and preview is the only one on a line: the tab inside the first preview
    // becomes a space. Quotes and backslashes stay as they are, and the pin mark precedes a pinned
    // preview.
    EXPECT_EQ(formatEntries(entries, ListFormat::dmenu), "A1\t\xF0\x9F\x93\x8C tab here \"q\" \\\nB2\t이미지 2×1\n");
    // The kind column is padded to five characters before the two-space gap, so "text" is followed
    // by three spaces and "image" by two.
    EXPECT_EQ(formatEntries(entries, ListFormat::plain),
              "A1  2024-05-01T09:30:00Z  text   \xF0\x9F\x93\x8C tab here \"q\" \\\n"
              "B2  2024-05-01T09:31:00Z  image  이미지 2×1\n");
    EXPECT_EQ(formatEntries(entries, ListFormat::json),
              "[\n {\"id\": \"A1\", \"kind\": \"text\", \"preview\": \"tab\\there \\\"q\\\" \\\\\", \"pinned\": true, "
              "\"date\": \"2024-05-01T09:30:00Z\", \"application\": \"gedit\"},\n"
              " {\"id\": \"B2\", \"kind\": \"image\", \"preview\": \"이미지 2×1\", \"pinned\": false, "
              "\"date\": \"2024-05-01T09:31:00Z\", \"application\": null}\n]\n");
    EXPECT_EQ(formatEntries({}, ListFormat::json), "[]\n");
    EXPECT_EQ(formatEntries({{"C", "text", std::string_view("a\x01", 2), false, "d", ""}}, ListFormat::json),
              "[\n {\"id\": \"C\", \"kind\": \"text\", \"preview\": \"a\\u0001\", \"pinned\": false, \"date\": \"d\", "
              "\"application\": null}\n]\n");

    // Escapes are found wherever they fall among the eight-byte runs read at
    // once, beside multi-byte characters and the bytes just past the ones escaped.
    const auto escapedByteByByte = [](std::string_view text) {
        std::string out;
        for (const char c : text) {
            // Where char is signed, the bytes of multi-byte characters are negative and would pass
            // for control characters without this cast.
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (c == '\n') {
                out += "\\n";
            } else if (u < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                out += escaped;
            } else {
                out += c;
            }
        }
        return out;
    };
    for (const char special : {'"', '\\', '\n', '\x1f', '\x7f', ' ', '\x01'}) {
        // The text is 25 bytes long, so positions 0 to 20 reach every offset of an eight-byte run.
        // Some fall inside a character, such as 1 between the two bytes of "é"; the bytes around
        // the insertion must still come out unchanged.
        for (std::size_t at = 0; at <= 20; ++at) {
            std::string text = "é日本語 text, 0123456";
            text.insert(at, 1, special);
            const auto json = formatEntries({{"I", "text", text, false, "d", ""}}, ListFormat::json);
            EXPECT_NE(json.find("\"preview\": \"" + escapedByteByByte(text) + "\", "), std::string::npos)
                << int(special) << " at " << at << ": " << json;
        }
    }

    // A long list goes out in bounded pieces that add up to the whole.
    const std::vector<Entry> many(3000, entries[0]);
    std::string joined;
    int pieces = 0;
    // One entry takes 136 bytes here, so 3000 make about 408,000 bytes and the 70 KiB limit forces
    // at least six pieces.
    writeEntries(many, ListFormat::json, [&](std::string_view piece) {
        EXPECT_LE(piece.size(), std::size_t{70} << 10);
        joined += piece;
        ++pieces;
    });
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(joined, formatEntries(many, ListFormat::json));

    // The id ends at the first tab, space, carriage return or line feed, and leading spaces are
    // skipped. A leading line feed is not: it ends the line at once, so "\nA1" gives an empty id.
    for (const auto& line : {"A1\t📌 text\n", "A1\n", "  A1  2024-05-01T09:30:00Z  text  x\n", "A1\r\n", "A1"}) {
        EXPECT_EQ(idFromLine(line), "A1") << line;
    }
    EXPECT_EQ(idFromLine(""), "");
    EXPECT_EQ(idFromLine("\nA1"), "");
}

}  // namespace
}  // namespace quillbin::cli
