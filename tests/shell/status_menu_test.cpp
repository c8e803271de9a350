/*
 * Builds menu models from a StatusMenuState with buildStatusMenu and compares their titles,
 * actions, tags and flags with the expected rows, then does the same for the status icon's picture
 * and mark. MenuFixture holds the history entries and a state that sees later changes to them, so
 * a test alters either one and then calls build(), which makes a fresh model. Many checks address
 * rows by position: history starts at row 2, after the open entry and a separator, and the
 * settings follow it. MenuImageTest adds a temporary folder and a function that turns an entry
 * into an image path.
 */
#include "shell/status_menu.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/status_icon.h"

namespace {

using namespace quillbin;

// Each call draws a new id, so entries with the same text can still be told apart by the id their
// menu row carries.
ClipItem textItem(std::string text, bool pinned = false) {
    ClipItem item;
    item.id = Uuid::random();
    item.text = std::move(text);
    item.pinned = pinned;
    return item;
}

// Counts pieces, not bytes: 400 times "가" is 400 characters but 1200 bytes of UTF-8. Zero or fewer
// times gives an empty string.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Titles (or "—" for a separator) of a menu, top to bottom.
std::vector<std::string> titles(const MenuModel& menu) {
    std::vector<std::string> out;
    for (const auto& entry : menu) out.push_back(entry.isSeparator ? "—" : entry.title);
    return out;
}

// Returns the first entry whose title matches exactly. The reference points into the given menu,
// so callers keep the menu in a local variable for as long as they use the result.
const MenuEntry& entryTitled(const MenuModel& menu, std::string_view title) {
    for (const auto& entry : menu) {
        if (entry.title == title) return entry;
    }
    // A missing title marks the test as failed but does not stop it. The static empty entry gives
    // the caller a reference that stays valid after the return.
    ADD_FAILURE() << "no entry " << title;
    static const MenuEntry none;
    return none;
}

// The order of the members matters: state is initialised from items, so items has to be declared
// first. The defaults describe a working setup, with permission given and the key watch running,
// so the warning title and the permission entry stay away unless a test asks for them.
struct MenuFixture : testing::Test {
    std::vector<ClipItem> items;
    StatusMenuState state{.items = items, .imagePath = {}, .finderPasteActive = true, .trusted = true};
    MenuModel build() { return buildStatusMenu(state); }
};

TEST_F(MenuFixture, EmptyHistoryShowsTheDisabledPlaceholderBetweenSeparatorsAndEverySetting) {
    const auto menu = build();
    EXPECT_EQ(titles(menu), (std::vector<std::string>{
                                "클립보드 기록 열기   Shift+Super+V", "—", "아직 복사한 항목이 없어요", "—", "단축키",
                                "최대 보관 개수", "로그인 시 자동 실행", "파일 관리자에서 Ctrl+V로 이미지 파일 저장",
                                "데이터 폴더 열기", "기록 지우기 (고정 항목 제외)…", "—", "Quillbin 종료"}));
    // One action for each row, in the order of the titles above. The separators, the placeholder
    // and the two parents of submenus carry none.
    const std::vector<MenuAction> actions = {
        MenuAction::openPanel,      MenuAction::none,          MenuAction::none,
        MenuAction::none,           MenuAction::none,          MenuAction::none,
        MenuAction::toggleLogin,    MenuAction::toggleFinderPaste, MenuAction::openDataFolder,
        MenuAction::clearHistory,   MenuAction::none,          MenuAction::terminate};
    for (std::size_t i = 0; i < menu.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu[i].action, actions[i]);
        // Row 2 is the placeholder. Separators count as enabled in the model, so they need no
        // exception here.
        EXPECT_EQ(menu[i].enabled, i != 2);
        EXPECT_EQ(menu[i].keyEquivalent, i == 11 ? "q" : "");
    }
    // The hotkey is shown in the title only, after three spaces.
    EXPECT_EQ(menu[0].title, "\xED\x81\xB4\xEB\xA6\xBD\xEB\xB3\xB4\xEB\x93\x9C \xEA\xB8\xB0\xEB\xA1\x9D "
                             "\xEC\x97\xB4\xEA\xB8\xB0   Shift+Super+V");
    // The title ends in the single character U+2026, not in three full stops; the escape makes the
    // difference visible.
    EXPECT_EQ(menu[9].title, "기록 지우기 (고정 항목 제외)\u2026");
}

TEST_F(MenuFixture, SubmenusListThePresetsAndLimitsWithTheirValues) {
    // Both settings pick the fourth choice of their submenu, which is why both loops below expect
    // the check mark at index 3.
    state.hotKey = HotKeyPreset::ctrlBacktick;
    state.maxItems = 1000;
    const auto menu = build();
    EXPECT_EQ(menu[0].title, "클립보드 기록 열기   Ctrl+` (바누 방식)");

    const auto& hotKeys = entryTitled(menu, "단축키").submenu;
    // Stops the test on a wrong size, so the indexing below stays within the submenu.
    ASSERT_EQ(hotKeys.size(), 4u);
    const char* raws[] = {"cmdShiftV", "optCmdV", "ctrlCmdV", "ctrlBacktick"};
    const char* presetTitles[] = {"Shift+Super+V", "Alt+Super+V", "Ctrl+Super+V", "Ctrl+` (바누 방식)"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(hotKeys[i].title, presetTitles[i]);
        EXPECT_EQ(hotKeys[i].action, MenuAction::chooseHotKey);
        // A shortcut row carries its choice as a raw string in representedObject, whereas a limit
        // row carries a number in its tag.
        EXPECT_EQ(hotKeys[i].representedObject, MenuObject::string(raws[i]));
        EXPECT_EQ(hotKeys[i].checked, i == 3);
    }
    const auto& limits = entryTitled(menu, "최대 보관 개수").submenu;
    ASSERT_EQ(limits.size(), 5u);
    const std::int64_t values[] = {100, 300, 500, 1000, 3000};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(limits[i].title, std::to_string(values[i]) + "개");
        EXPECT_EQ(limits[i].action, MenuAction::chooseMaxItems);
        EXPECT_EQ(limits[i].tag, values[i]);
        EXPECT_EQ(limits[i].checked, i == 3);
    }
}

TEST_F(MenuFixture, ALimitThatIsNoChoiceMarksNoEntry) {
    // 700 lies between the choices 500 and 1000. It is not rounded to a neighbour, so no row is
    // checked.
    state.maxItems = 700;
    const auto menu = build();
    for (const auto& limit : entryTitled(menu, "최대 보관 개수").submenu) EXPECT_FALSE(limit.checked);
}

TEST_F(MenuFixture, PinnedEntriesComeFirstThenTheNewestOthersUpToTwelve) {
    // 20 entries, newest first; 3 of them pinned, scattered.
    for (int i = 0; i < 20; ++i) items.push_back(textItem("item " + std::to_string(i), i == 4 || i == 9 || i == 17));
    const auto menu = build();
    const auto all = titles(menu);
    // Rows 0 and 1 are the open entry and a separator, so the twelve history rows are 2 to 13 and
    // the next separator is row 14.
    const std::vector<std::string> recent(all.begin() + 2, all.begin() + 14);
    // Three pinned entries leave room for nine others. Items 4 and 9 were already listed at the
    // top and are not repeated, so the ninth other entry is item 10.
    EXPECT_EQ(recent, (std::vector<std::string>{"📌 item 4", "📌 item 9", "📌 item 17", "item 0", "item 1", "item 2",
                                                "item 3", "item 5", "item 6", "item 7", "item 8", "item 10"}));
    EXPECT_TRUE(menu[14].isSeparator);
    // A row refers to its entry by id, not by position: row 2 shows items[4], and row 5, the first
    // one after the pinned rows, shows items[0].
    EXPECT_EQ(menu[2].representedObject, MenuObject::uuid(items[4].id.toString()));
    EXPECT_EQ(menu[2].action, MenuAction::pasteFromMenu);
    EXPECT_EQ(menu[5].representedObject, MenuObject::uuid(items[0].id.toString()));
}

TEST_F(MenuFixture, TwelvePinnedEntriesLeaveNoRoomForOthers) {
    // Items 1 to 13 are pinned, thirteen in all, so one pinned entry is cut as well, and item 0 is
    // left out although it is the newest.
    for (int i = 0; i < 14; ++i) items.push_back(textItem("item " + std::to_string(i), i >= 1));
    const auto recent = recentItems(items);
    ASSERT_EQ(recent.size(), 12u);
    for (const auto* item : recent) EXPECT_TRUE(item->pinned);
}

TEST_F(MenuFixture, TitlesKeep48UserPerceivedCharactersAndToolTipsTheFirst500OfTheText) {
    const std::string family = "👨‍👩‍👧";  // one character of five code points
    // A plain e followed by a combining accent: two code points that readers see as one character.
    // Cutting by bytes or code points would give other results than the table expects.
    const std::string accented = "e\u0301";
    // The limit counts visible characters: 47 letters and the family make 48 and fit, and one more
    // "b" brings the ellipsis. The pin mark comes on top of the 48. In the last case the outer
    // spaces go, and the line break with the spaces before it becomes " ⏎ ".
    struct Case {
        std::string text;
        bool pinned;
        std::string title;
    } cases[] = {
        {repeat("a", 48), false, repeat("a", 48)},
        {repeat("a", 49), false, repeat("a", 48) + "…"},
        {repeat("a", 49), true, "📌 " + repeat("a", 48) + "…"},
        {repeat("a", 47) + family, false, repeat("a", 47) + family},
        {repeat("a", 47) + family + "b", false, repeat("a", 47) + family + "…"},
        {repeat(accented, 49), false, repeat(accented, 48) + "…"},
        {"  first line  \nsecond", false, "first line ⏎ second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        items = {textItem(c.text, c.pinned)};
        const auto menu = build();
        EXPECT_EQ(menu[2].title, c.title);
        // The tooltip has the text as copied, with its spaces and line break, and without pin mark
        // or ellipsis.
        EXPECT_EQ(menu[2].toolTip, c.text);
    }

    // 400 syllables and the line break make 401 characters, so 99 families fill the tooltip up to
    // 500 and the other 101 are cut.
    const std::string longText = repeat("가", 400) + "\n" + repeat(family, 200);
    items = {textItem(longText)};
    EXPECT_EQ(build()[2].toolTip, repeat("가", 400) + "\n" + repeat(family, 99));
}

TEST_F(MenuFixture, FinderPasteEntryAndPermissionEntryFollowTheSwitchAndTheTrust) {
    const std::string plain = "파일 관리자에서 Ctrl+V로 이미지 파일 저장";
    const std::string warning = "파일 관리자에서 Ctrl+V로 이미지 파일 저장 (\u26A0\uFE0F 권한 필요)";
    const std::string grant = "\u26A0\uFE0F 손쉬운 사용 권한 허용\u2026 (자동 붙여넣기 \u00B7 파일 관리자 저장)";
    // The title depends on enabled and active: the warning shows when the feature is switched on
    // but its key watch is not running. The check mark follows enabled alone, and trusted decides
    // just whether the permission row exists.
    struct Case {
        bool enabled, active, trusted;
        std::string title;
        bool checked;
    } cases[] = {
        {true, false, false, warning, true},  // switched on while the permission is missing
        {true, true, true, plain, true},
        {true, false, true, warning, true},   // trusted, yet the key watch is not running
        {false, false, false, plain, false},
        {false, true, true, plain, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + (c.trusted ? " trusted" : " untrusted"));
        state.finderPasteEnabled = c.enabled;
        state.finderPasteActive = c.active;
        state.trusted = c.trusted;
        const auto menu = build();
        // The history is empty here, so the placeholder fills one row and this entry sits at row
        // 7.
        const auto& finder = menu[7];
        EXPECT_EQ(finder.title, c.title);
        EXPECT_EQ(finder.checked, c.checked);
        EXPECT_EQ(finder.action, MenuAction::toggleFinderPaste);
        // The permission row is inserted directly below, at row 8. It pushes the later rows down
        // by one and makes the menu 13 rows long instead of 12.
        EXPECT_EQ(menu[8].title == grant, !c.trusted);
        if (!c.trusted) {
            EXPECT_EQ(menu[8].action, MenuAction::grantAccessibility);
        }
        EXPECT_EQ(menu.size(), c.trusted ? 12u : 13u);
    }
}

TEST_F(MenuFixture, LoginEntryIsCheckedWhileTheLoginItemIsEnabled) {
    for (bool enabled : {false, true}) {
        state.loginItemEnabled = enabled;
        const auto menu = build();
        EXPECT_EQ(entryTitled(menu, "로그인 시 자동 실행").checked, enabled);
    }
}

class MenuImageTest : public MenuFixture {
protected:
    MenuImageTest() {
        std::filesystem::create_directories(dir);
        // Refuses a name with a slash, so an entry cannot point outside the folder. It does not
        // look at the disk, so the path of a missing file is returned too and the menu builder has
        // to cope with it.
        state.imagePath = [this](const ClipItem& item) -> std::optional<std::filesystem::path> {
            if (!item.imageFile || item.imageFile->find('/') != std::string::npos) return std::nullopt;
            return dir / *item.imageFile;
        };
    }
    ~MenuImageTest() override { std::filesystem::remove_all(dir); }

    // Writes 29 bytes: the signature, the chunk's length and type, the big-endian size and five
    // more header bytes. There is no checksum and no pixel data, so a picture shown for such a
    // file had its size taken from the header alone.
    void writePngHeader(const std::string& name, std::uint32_t width, std::uint32_t height) {
        std::string bytes = "\x89PNG\r\n\x1A\n";
        // The explicit length is needed because the literal begins with NUL bytes, at which a
        // plain C string would end.
        bytes += std::string("\0\0\0\x0DIHDR", 8);
        for (std::uint32_t v : {width, height}) {
            for (int shift = 24; shift >= 0; shift -= 8) bytes += char((v >> shift) & 0xFF);
        }
        bytes += std::string("\x08\x06\0\0\0", 5);
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before the menu is built.
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    ClipItem imageItem(std::string file, Kind kind = Kind::image) {
        ClipItem item = textItem("이미지");
        item.kind = kind;
        item.imageFile = std::move(file);
        return item;
    }

    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("quillbin-menu-images-" + std::to_string(::getpid()));
};

TEST_F(MenuImageTest, ImageEntriesShowTheirPicture18PointsWide) {
    writePngHeader("wide.png", 36, 20);
    writePngHeader("zero.png", 0, 5);
    std::ofstream(dir / "junk.png") << "not a picture at all, long enough to be read";
    std::ofstream(dir / "short.png", std::ios::binary) << "\x89PNG\r\n\x1A\n";
    items = {imageItem("wide.png"), imageItem("zero.png"), imageItem("missing.png"), imageItem("junk.png"),
             imageItem("short.png"), imageItem("../wide.png"), imageItem("wide.png", Kind::text)};
    const auto menu = build();
    // The height follows the proportions: 20 × 18 / 36 = 10. With a width of 0 the divisor becomes
    // 1, so the next row gives 5 × 18 / 1 = 90.
    EXPECT_EQ(menu[2].image, (MenuImage{(dir / "wide.png").string(), 18, 10}));
    EXPECT_EQ(menu[3].image, (MenuImage{(dir / "zero.png").string(), 18, 90}));  // width 0 divides by 1
    // Rows 4 to 8 are the missing file, the wrong signature, the signature without a size, the
    // name with a slash, and a text entry that names a good picture. They stay in the menu but
    // have no image.
    for (int i = 4; i < 9; ++i) EXPECT_FALSE(menu[i].image) << i;
}

TEST(StatusIcon, TrustedShowsThePictureAloneAndUntrustedAddsTheOrangeMark) {
    EXPECT_EQ(statusImage(), (StatusImage{"list.clipboard", "Quillbin", true}));
    EXPECT_EQ(statusAppearance(true), (StatusAppearance{std::nullopt, "Quillbin — 클립보드 기록"}));
    const auto warning = statusAppearance(false);
    ASSERT_TRUE(warning.mark);
    // The text form takes the colour set for the mark, while the emoji form, used in the menu
    // titles with U+FE0F, brings its own colours.
    EXPECT_EQ(warning.mark->text, "\xE2\x9A\xA0\xEF\xB8\x8E");  // U+26A0 U+FE0E, the text form
    EXPECT_EQ(warning.mark->color, MarkColor::systemOrange);
    EXPECT_EQ(warning.mark->pointSize, 13);
    EXPECT_TRUE(warning.mark->bold);
    EXPECT_EQ(warning.mark->baselineOffset, 1);
    EXPECT_EQ(warning.toolTip, "Quillbin — 손쉬운 사용 권한이 꺼져 있어요. 눌러서 메뉴에서 허용하세요.");
}

}  // namespace
