#include "text/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillbin::text;

namespace {

using Pieces = std::vector<std::string_view>;

TEST(SplitLines, BreaksAtEveryLineBreakAndDropsEmptyPieces) {
    const struct {
        std::string text;
        Pieces lines;
    } cases[] = {
        {"  Hello\nworld\n", {"  Hello", "world"}},
        {"a\r\n\r\n\tb  ", {"a", "\tb  "}},
        {"a\rb\r\r\nc", {"a", "b", "c"}},
        {"a\vb\fc", {"a", "b", "c"}},
        {"a\u0085b", {"a", "b"}},
        {"a\u2028b\u2029c", {"a", "b", "c"}},
        {"\n\n\r\n\u2028", {}},
        {"", {}},
        {"one line", {"one line"}},
        // Neither U+0145 (C5 85), U+2026 (E2 80 A6) nor U+2018 (E2 80 98) is a break.
        {"\u0145\u2026\u2018", {"\u0145\u2026\u2018"}},
        // A NEXT LINE after an ill-formed byte still breaks; a lone C2 does not.
        {"x\xE2\u0085y\xC2", {"x\xE2", "y\xC2"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitLines(c.text), c.lines) << c.text;
    }
}

TEST(TrimSpacesAndTabs, TrimsSpaceSeparatorsAndTabsOnly) {
    const struct {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {" \t a b \t ", "a b"},
        {"\u00A0x\u3000", "x"},             // NO-BREAK SPACE, IDEOGRAPHIC SPACE
        {"\u1680\u2003x\u202F\u205F", "x"},  // other Zs
        {"\u200Bx\u200B", "\u200Bx\u200B"},  // ZERO WIDTH SPACE is not Zs
        {"\nx\r", "\nx\r"},                  // line breaks stay
        {" \t\u3000", ""},
        {"", ""},
        {" \xFF ", "\xFF"},
        {"\xA0x\xC2", "\xA0x\xC2"},  // the bytes of U+00A0, but ill-formed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimSpacesAndTabs(c.text), c.trimmed) << c.text;
    }
}

TEST(IsBlank, OnlySpacesSeparatorsTabsAndLineBreaksAreBlank) {
    const struct {
        std::string text;
        bool blank;
    } cases[] = {
        {"", true},
        {" \t\r\n\v\f", true},
        {"\u0085\u2028\u2029\u00A0\u3000\u2009", true},
        {" a ", false},
        {"\u200B", false},  // ZERO WIDTH SPACE
        {"\x1C", false},    // FILE SEPARATOR is no white space here
        {" \xFF", false},
        {"\xC2", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isBlank(c.text), c.blank) << c.text;
    }
}

}  // namespace
