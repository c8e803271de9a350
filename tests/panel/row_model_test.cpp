/*
 * Checks how a stored clipboard entry turns into what a panel row shows: number, icon, image path,
 * preview, tooltip and relative date, plus the fixed Korean texts and the context menu around the
 * rows. Tests build an entry, adjust its fields and pass it through row(), which fixes the locale,
 * image directory and current time so that the expected strings are exact.
 */
#include "panel/row_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "panel/view_texts.h"
#include "panel_test_support.h"
#include "text/unicode.h"

namespace quillbin {
namespace {

using testing::makeItem;
using testing::textItem;
using namespace std::chrono_literals;

// The same second that makeItem() gives every entry, so an entry whose date is left alone is zero
// seconds old.
const TimePoint kNow = TimePoint{std::chrono::seconds{1714555800}};  // Wednesday 2024-05-01 09:30 UTC

// The formatter is static, so it is built once and shared by all calls; only the entry, index and
// selection vary between rows.
RowModel row(const ClipItem& item, std::int64_t index = 0, bool selected = false) {
    static const RelativeDateFormatter dates("ko_KR");
    return makeRowModel(item, index, selected, "/data/images", dates, kNow);
}

// The index counts from zero and the label from one: index 8 shows "9", and index 9 is the first
// row without a number.
TEST(RowModel, NumbersOnlyTheFirstNineRows) {
    const auto item = textItem("x");
    const struct {
        std::int64_t index;
        const char* number;
    } cases[] = {{0, "1"}, {4, "5"}, {8, "9"}, {9, ""}, {250, ""}};
    for (const auto& [index, number] : cases) EXPECT_EQ(row(item, index).numberText, number) << index;
}

TEST(RowModel, IconByKindAndImageFileOnlyWhenItIsABareName) {
    auto rich = textItem("r");
    rich.rtf = Bytes{'{', '}'};
    auto image = makeItem(Kind::image, "이미지 2×1");
    image.imageFile = "C47A0B93-18E2-4D5F-9A36-0E2F7B14C8D5.png";
    EXPECT_EQ(row(rich).icon, RowIcon::richText);
    EXPECT_EQ(row(textItem("p")).icon, RowIcon::plainText);
    EXPECT_EQ(row(makeItem(Kind::files, "a.txt")).icon, RowIcon::files);
    EXPECT_EQ(row(image).icon, RowIcon::photo);
    EXPECT_EQ(row(image).imagePath, std::filesystem::path("/data/images/C47A0B93-18E2-4D5F-9A36-0E2F7B14C8D5.png"));
    EXPECT_FALSE(row(rich).imagePath);

    // Only a plain file name may become a path. Joining "/etc/passwd" with std::filesystem would
    // replace the image directory altogether, and ".." would climb out of it, so these names must
    // give no path at all.
    for (const char* hostile : {"../history.json", "sub/x.png", "/etc/passwd", "..", ""}) {
        image.imageFile = hostile;
        EXPECT_FALSE(row(image).imagePath) << hostile;
    }
    image.imageFile.reset();
    EXPECT_FALSE(row(image).imagePath);
}

TEST(RowModel, CarriesPreviewDetailsAndSelection) {
    auto item = textItem("  Hello\nworld\n", true);
    item.sourceApp = "Safari";
    item.date = kNow - 2h;
    const auto model = row(item, 3, true);
    // The preview drops the outer whitespace and shows the inner line break as a sign, while the
    // tooltip below keeps the text exactly as copied.
    EXPECT_EQ(model.preview, "Hello ⏎ world");
    EXPECT_TRUE(model.pinned);
    EXPECT_EQ(model.sourceApp, "Safari");
    EXPECT_EQ(model.dateText, "2시간 전");
    EXPECT_EQ(model.tooltip, "  Hello\nworld\n");
    EXPECT_TRUE(model.selected);
    EXPECT_FALSE(row(textItem("x"), 3, false).selected);
}

TEST(RowModel, AccessibleDetailSaysTheDetailLineInWords) {
    auto pinnedWithApp = textItem("a", true);
    pinnedWithApp.sourceApp = "Safari";
    pinnedWithApp.date = kNow - 2h;
    auto plain = textItem("b");
    plain.date = kNow - 2h;
    // Parts that are absent leave no separator behind: the unpinned entry without an app reads as
    // the date alone.
    EXPECT_EQ(accessibleDetail(row(pinnedWithApp, 0, false)), "고정 \u00B7 Safari \u00B7 2시간 전");
    EXPECT_EQ(accessibleDetail(row(plain, 0, false)), "2시간 전");
}

TEST(RowModel, TooltipKeepsTheFirst1500CharactersWithLineBreaks) {
    std::string text;
    // Each emoji is two code points and eight UTF-8 bytes but one visible character. A limit
    // counted in bytes or code points would therefore miss the 1500 expected below.
    for (int i = 0; i < 1600; ++i) text += (i % 100 == 99) ? "\n" : "👍🏽";
    const auto tooltip = row(textItem(text)).tooltip;
    EXPECT_EQ(text::countGraphemes(tooltip), 1500u);
    // Comparing against the start of the source shows that the tooltip is an unaltered prefix.
    EXPECT_EQ(text.compare(0, tooltip.size(), tooltip), 0);
    EXPECT_EQ(row(textItem("short")).tooltip, "short");
}

TEST(RelativeDates, NamedWordsWhereTheLanguageHasThemAndFullUnitsElse) {
    const RelativeDateFormatter korean("ko_KR");
    const RelativeDateFormatter english("en_US");
    const struct {
        std::chrono::seconds ago;
        const char* ko;
        const char* en;
    } cases[] = {
        {0s, "지금", "now"},
        {45s, "45초 전", "45 seconds ago"},
        {3min, "3분 전", "3 minutes ago"},
        {2h, "2시간 전", "2 hours ago"},
        {24h, "어제", "yesterday"},
        {72h, "3일 전", "3 days ago"},
        {7 * 24h, "지난주", "last week"},
    };
    // Words replace numbers only at certain distances: 24 hours is "yesterday" and seven days
    // "last week", but 72 hours stays "3 days ago".
    for (const auto& [ago, ko, en] : cases) {
        EXPECT_EQ(korean.format(kNow - ago, kNow), ko) << ago.count();
        EXPECT_EQ(english.format(kNow - ago, kNow), en) << ago.count();
    }
}

TEST(ViewTexts, CountEmptyStatesAndHint) {
    EXPECT_EQ(view_texts::countText(0), "0개");
    EXPECT_EQ(view_texts::countText(12), "12개");
    EXPECT_EQ(view_texts::emptyStateText(true), "복사한 항목이 여기에 쌓여요");
    EXPECT_EQ(view_texts::emptyStateText(false), "검색 결과가 없어요");
    EXPECT_EQ(view_texts::kHintLine,
              "\u21a9 붙여넣기   \u21e7\u21a9 서식 없이   Ctrl+1\u20139 바로   Ctrl+P 고정   Ctrl+Backspace 삭제   esc 닫기");
}

TEST(ViewTexts, ContextMenuByKind) {
    auto titles = [](const ClipItem& item) {
        std::vector<std::string> out;
        for (const auto& entry : view_texts::contextMenu(item)) out.push_back(entry.isSeparator() ? "---" : entry.title);
        return out;
    };
    using ::testing::ElementsAre;
    // Only the text entry gets the paste without formatting, and a pinned entry offers to unpin
    // instead of pin.
    EXPECT_THAT(titles(textItem("t")), ElementsAre("붙여넣기", "서식 없이 붙여넣기", "복사만 하기", "---", "고정", "삭제"));
    EXPECT_THAT(titles(makeItem(Kind::image, "i", true)), ElementsAre("붙여넣기", "복사만 하기", "---", "고정 해제", "삭제"));
    EXPECT_THAT(titles(makeItem(Kind::files, "f")), ElementsAre("붙여넣기", "복사만 하기", "---", "고정", "삭제"));

    const auto menu = view_texts::contextMenu(textItem("t"));
    // The separator takes up index 3, so the pin entry of a text menu is at 4.
    EXPECT_EQ(menu[1].action, RowAction::pastePlainText);
    EXPECT_EQ(menu[4].action, RowAction::togglePin);
    EXPECT_TRUE(menu.back().destructive);
    EXPECT_EQ(menu.back().action, RowAction::deleteItem);
}

}  // namespace
}  // namespace quillbin
