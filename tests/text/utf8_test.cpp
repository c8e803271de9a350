/*
 * Sends one table of byte strings through four routes, namely two sanitizing calls, toNFC and a
 * history encode/decode round trip, and expects identical text from each. The validity check is
 * tested against the same table.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "store/history_codec.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace quillbin {
namespace {

constexpr std::string_view kR = "\uFFFD";

// A count of zero or less gives an empty string.
std::string replaced(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += kR;
    return out;
}

// Every path that turns ill-formed UTF-8 into text follows one rule: one U+FFFD
// per maximal subpart (the longest start of a well-formed sequence).
TEST(Utf8, EveryPathReplacesEachMaximalSubpartWithOneReplacementCharacter) {
    // The mixed example splits as E1 80, E2, F0 91 92, F1 BF, then 41: four replacements and "A".
    // Well-formed text in a row must already be NFC, or the toNFC route would change it.
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"truncated three-byte", "\xE2\x82", replaced(1)},
        {"truncated three-byte then text", "\xE2\x82x", replaced(1) + "x"},
        {"truncated four-byte", "a\xF0\x9F\x98", "a" + replaced(1)},
        {"lone lead at the end", "caf\xC3", "caf" + replaced(1)},
        {"bytes that start nothing", "\xFF\x80\x80", replaced(3)},
        {"overlong two-byte", "\xC0\xAF", replaced(2)},
        {"overlong three-byte", "\xE0\x80\xAF", replaced(3)},
        {"overlong four-byte", "\xF0\x80\x80\x80", replaced(4)},
        {"encoded surrogate", "\xED\xA0\x80", replaced(3)},
        {"past U+10FFFF", "\xF4\x90\x80\x80", replaced(4)},
        {"Unicode's mixed example", "\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", replaced(4) + "A"},
        {"well-formed untouched", "a\xE2\x82\xAC b \xF0\x9F\x98\x80 \xED\x9F\xBF", "a\xE2\x82\xAC b \xF0\x9F\x98\x80 \xED\x9F\xBF"},
    };
    const struct {
        const char* name;
        std::function<std::string(const std::string&)> apply;
    } paths[] = {
        {"sanitized", [](const std::string& s) { return utf8::sanitized(s); }},
        {"sanitize",
         [](const std::string& s) {
             // sanitize edits its argument in place, so it works on a copy of the const input.
             std::string copy = s;
             utf8::sanitize(copy);
             return copy;
         }},
        {"toNFC", [](const std::string& s) { return text::toNFC(s); }},
        {"history file",
         [](const std::string& s) {
             ClipItem item;
             item.id = Uuid::random();
             item.text = s;
             const auto back = decodeHistory(encodeHistory({item}));
             // The fallback matches no expected output, so a failed decode or a wrong item count
             // shows up as a mismatch instead of a bad access.
             return back && back->size() == 1 ? (*back)[0].text : std::string("(unreadable)");
         }},
    };
    for (const auto& c : cases) {
        // Repair changes every ill-formed row, so input equal to output means the row was valid.
        EXPECT_EQ(utf8::isValid(c.in), c.in == c.out) << c.name;
        for (const auto& path : paths) EXPECT_EQ(path.apply(c.in), c.out) << c.name << " through " << path.name;
    }
}

}  // namespace
}  // namespace quillbin
