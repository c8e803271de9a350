/*
 * Checks how UTF-8 text is counted and cut in grapheme clusters, first on cases counted by hand,
 * then against ICU on random strings. icuBoundaries returns the byte offset at which each cluster
 * ends, so its size is the expected count and its entries are the expected prefix lengths.
 */
#include "text/unicode.h"

#include <gtest/gtest.h>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <random>
#include <string>
#include <vector>

using namespace quillbin::text;

namespace {

const std::string kThumbsUpMedium = "\U0001F44D\U0001F3FD";
// Four people held together by three zero-width joiners: 25 bytes, one cluster.
const std::string kFamily = "\U0001F469\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";

TEST(Graphemes, CountsExtendedClusters) {
    // CR LF is one cluster, so "\r\r\n\n" splits into CR, CR LF and LF. A stray invalid byte
    // counts as one, and so does a sequence cut short after three of its four bytes. The literal
    // before "b" is split because the hex escape would otherwise swallow that letter.
    const struct {
        std::string text;
        std::size_t clusters;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\r\nb", 3},
        {"\r\r\n\n", 3},
        {"e\u0301", 1},
        {"x\u0308\u0301y", 2},
        {kThumbsUpMedium + "\U0001F44D\U0001F3FF", 2},
        {kFamily + "x", 2},
        {"\u1100\u1161\u11A8\u1100", 2},             // L V T, then L
        {"\U0001F1F0\U0001F1F7\U0001F1EF\U0001F1F5", 2},  // two flags
        {"#\uFE0F\u20E3!", 2},                        // keycap
        {"\n\u0301", 2},                              // a mark does not join a control
        {"a\xFF" "b", 3},
        {"\xF0\x9F\x91", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(countGraphemes(c.text), c.clusters) << c.text;
    }
}

TEST(Graphemes, PrefixEndsOnClusterBoundaries) {
    EXPECT_EQ(prefixGraphemes("ae\u0301b", 2), "ae\u0301");
    EXPECT_EQ(prefixGraphemes("x\r\ny", 2), "x\r\n");
    EXPECT_EQ(prefixGraphemes(kThumbsUpMedium + kFamily, 1), kThumbsUpMedium);
    // A limit past the end returns the whole text.
    EXPECT_EQ(prefixGraphemes("ab", 5), "ab");
    EXPECT_EQ(prefixGraphemes("ab", 0), "");

    std::string emoji;
    for (int i = 0; i < 400; ++i) emoji += kThumbsUpMedium;
    EXPECT_EQ(prefixGraphemes(emoji, 400), emoji);
    EXPECT_EQ(countGraphemes(emoji), 400u);
    const std::string letters(401, 'a');
    EXPECT_EQ(prefixGraphemes(letters, 400), letters.substr(0, 400));
}

TEST(Graphemes, CountingStopsOncePastTheLimit) {
    std::string big(1 << 20, 'a');
    for (std::size_t i = 0; i < big.size(); i += 3) big[i] = '\n';
    // Each byte is a cluster here, over a million in all. The result 49 means only "more than 48";
    // a count up to the limit is exact.
    EXPECT_EQ(countGraphemes(big, 48), 49u);
    EXPECT_EQ(countGraphemes("abc", 48), 3u);
    EXPECT_EQ(countGraphemes("", 0), 0u);
    EXPECT_EQ(countGraphemes("a", 0), 1u);
}

// The ASCII shortcuts must agree with ICU everywhere ASCII meets other text.
std::vector<std::size_t> icuBoundaries(const std::string& s) {
    std::vector<std::size_t> boundaries;
    UErrorCode status = U_ZERO_ERROR;
    UText* text = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    ubrk_setUText(breaks, text, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    // ubrk_next moves on from the start, so offset 0 is not reported and the last entry is the
    // length of the text.
    for (int32_t b = ubrk_next(breaks); b != UBRK_DONE; b = ubrk_next(breaks)) {
        boundaries.push_back(static_cast<std::size_t>(b));
    }
    ubrk_close(breaks);
    utext_close(text);
    return boundaries;
}

TEST(Graphemes, AgreesWithIcuOnMixedText) {
    // CR and LF are separate pieces so that they also meet by chance, and marks, joiners and
    // broken bytes can land next to ASCII.
    const std::string pieces[] = {"a", "#", " ", "\r", "\n", "\t", "\x7F", "\u0301", "\u200D", "\uFE0F",
                                  "\u20E3", "\U0001F44D", "\U0001F3FD", "\U0001F1F0", "\u1100", "\u1161",
                                  "\u00E9", "\u0903", "\xFF", "\xE2\x80"};
    // The fixed seed lets a failing string come up again on the next run.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 14);
    for (int round = 0; round < 3000; ++round) {
        std::string s;
        for (int n = length(random); n > 0; --n) s += pieces[pick(random)];
        const std::vector<std::size_t> expected = icuBoundaries(s);
        ASSERT_EQ(countGraphemes(s), expected.size()) << s;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            // For "a\r\n" the offsets are 1 and 3, so a prefix of two clusters must be 3 bytes
            // long.
            ASSERT_EQ(prefixGraphemes(s, k + 1).size(), expected[k]) << s << " cluster " << k;
        }
    }
}

}  // namespace
