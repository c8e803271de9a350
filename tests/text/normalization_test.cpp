/*
 * Runs tables of strings through toNFC and canonicallyEqual, covering composition, mark order and
 * bytes that are not valid UTF-8. The tests share no state, and a failed EXPECT_EQ lets the
 * remaining rows run.
 */
#include "text/unicode.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillbin::text;

namespace {

// Repair must not guess at a cut-off character: CC alone could begin U+0301, yet "e\xCC" gives e
// plus U+FFFD, not U+00E9.
TEST(ToNFC, ComposesAndRepairsIllFormedInput) {
    const struct {
        std::string text;
        std::string nfc;
    } cases[] = {
        {"plain ascii", "plain ascii"},
        {"e\u0301", "\u00E9"},
        {"\u212B", "\u00C5"},                       // ANGSTROM SIGN
        {"\u1100\u1161\u11A8", "\uAC01"},           // Hangul jamo compose
        {"\uD55C\uAD6D\uC5B4 \u00E9", "\uD55C\uAD6D\uC5B4 \u00E9"},  // already NFC
        {"q\u0307\u0323", "q\u0323\u0307"},         // marks in canonical order
        {"a\xFF", "a\uFFFD"},
        {"e\xCC", "e\uFFFD"},                       // truncated U+0301
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},     // encoded surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toNFC(c.text), c.nfc) << c.text;
    }
}

TEST(CanonicallyEqual, ComparesComposedForms) {
    const struct {
        std::string a;
        std::string b;
        bool equal;
    } cases[] = {
        {"\u00E9", "e\u0301", true},
        {"A\u030A", "\u212B", true},
        {"K", "\u212A", true},  // KELVIN SIGN: only one side is ASCII
        {"q\u0307\u0323", "q\u0323\u0307", true},
        {"", "", true},
        {"abc", "abd", false},
        {"\u00E9", "e", false},
        {"\u00E9", "\u00E8", false},
        {"ABC", "abc", false},
        {"\xFF", "\uFFFD", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canonicallyEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
        // Swapping the arguments catches a comparison that inspects one side only, as with "K" and
        // U+212A, where just one string is ASCII.
        EXPECT_EQ(canonicallyEqual(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

}  // namespace
