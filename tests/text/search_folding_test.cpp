/*
 * Checks locale-aware folding first, by comparing folded strings for equality, and then substring
 * search on top of it. The search takes text that is already folded, so both the text and the
 * query pass through foldForSearch with one locale before containsFolded sees them.
 */
#include "text/unicode.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillbin::text;

namespace {

TEST(FoldForSearch, FoldsCaseAndKeepsCanonicalEquivalence) {
    const struct {
        std::string a;
        std::string b;
        const char* locale;
        bool same;
    } cases[] = {
        {"ABC", "abc", "en_US", true},
        {"Stra\u00DFe", "STRASSE", "de_DE", true},
        {"\u03A3\u0391\u03A3", "\u03C3\u03B1\u03C2", "el_GR", true},  // final sigma
        {"CAF\u00C9", "cafe\u0301", "fr_FR", true},
        {"E\u0301", "\u00E9", "ko_KR", true},
        {"caf\u00E9", "cafe", "fr_FR", false},
        {"\u0130stanbul", "istanbul", "tr_TR", true},
        {"I\u0307stanbul", "istanbul", "tr", true},  // decomposed dotted capital I
        {"ISPARTA", "\u0131sparta", "tr_TR", true},
        {"ISPARTA", "isparta", "tr_TR", false},
        {"ISPARTA", "isparta", "az_Latn_AZ", false},
        {"ISPARTA", "isparta", "en_US", true},
        {"\uD55C\uAD6D\uC5B4", "\uD55C\uAD6D\uC5B4", "ko_KR", true},
        {"A\xFF", "a\uFFFD", "en_US", true},
    };
    for (const auto& c : cases) {
        const std::string a = foldForSearch(c.a, c.locale);
        const std::string b = foldForSearch(c.b, c.locale);
        EXPECT_EQ(a == b, c.same) << c.a << " / " << c.b << " in " << c.locale;
    }
    // Equality of two folded strings says nothing about their content, so these two lines pin the
    // actual output.
    EXPECT_EQ(foldForSearch("I", "tr_TR"), "\u0131");
    EXPECT_EQ(foldForSearch("Hello World", "en_US"), "hello world");
}

TEST(ContainsFolded, MatchesCaseInsensitivelyButNotInsideAccentedLetters) {
    const struct {
        std::string text;
        std::string query;
        bool found;
    } cases[] = {
        {"Hello World", "WORLD", true},
        {"Caf\u00E9", "CAFE\u0301", true},
        {"Cafe\u0301", "caf\u00E9", true},
        {"Caf\u00E9", "cafe", false},
        {"Cafe\u0301", "cafe", false},
        {"xe\u0331y", "e", false},  // no composed form exists for e + U+0331
        {"xe\u0331ye", "e", true},  // a later plain e matches
        {"xe\u0331y", "e\u0331", true},
        {"\U0001F44D\U0001F3FD", "\U0001F44D", false},  // skin tone belongs to the emoji
        {"\uD55C\uAD6D\uC5B4 \uD14D\uC2A4\uD2B8", "\uAD6D\uC5B4", true},
        {"anything", "", true},
        {"", "a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(containsFolded(foldForSearch(c.text, "en_US"), foldForSearch(c.query, "en_US")), c.found)
            << c.text << " / " << c.query;
    }
}

}  // namespace
