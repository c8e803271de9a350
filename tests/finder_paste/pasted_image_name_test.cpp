// The saved image's name: a Korean date stamp, then " 2", " 3", ... on collisions.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "finder_paste/pasted_image_name.h"

namespace quillbin::testing {
namespace {

namespace fs = std::filesystem;

// Adds 999 milliseconds to the given second, so a stem that rounded instead of cutting the
// fraction would show the next second.
TimePoint utc(int year, unsigned month, unsigned day, int hour, int minute, int second) {
    using namespace std::chrono;
    return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} + hours{hour} +
           minutes{minute} + seconds{second} + milliseconds{999};
}

// The hour runs from 1 to 12 without padding, while minutes and seconds have two digits: 15:07:09
// gives 3.07.09 and 00:30 gives 12.30.00. The zone can move the date too: 23:59:59 UTC on 31
// December is 8.59.59 on 1 January in Seoul.
TEST(PastedImageStem, KoreanPatternWithDayPeriod) {
    struct Row {
        TimePoint when;
        const char* zone;
        const char* stem;
    } rows[] = {
        {utc(2024, 3, 5, 6, 7, 9), "Asia/Seoul", "붙여넣은 이미지 2024-03-05 오후 3.07.09"},
        {utc(2024, 3, 5, 15, 7, 9), "UTC", "붙여넣은 이미지 2024-03-05 오후 3.07.09"},
        {utc(2024, 12, 31, 9, 5, 3), "UTC", "붙여넣은 이미지 2024-12-31 오전 9.05.03"},
        {utc(2024, 1, 1, 0, 30, 0), "UTC", "붙여넣은 이미지 2024-01-01 오전 12.30.00"},
        {utc(2024, 1, 1, 12, 0, 59), "UTC", "붙여넣은 이미지 2024-01-01 오후 12.00.59"},
        {utc(2023, 12, 31, 23, 59, 59), "Asia/Seoul", "붙여넣은 이미지 2024-01-01 오전 8.59.59"},
    };
    for (const auto& row : rows) EXPECT_EQ(pastedImageStem(row.when, row.zone), row.stem) << row.zone;
}

class UniquePath : public ::testing::Test {
protected:
    UniquePath() {
        std::string pattern = (fs::temp_directory_path() / "quillbin-name-XXXXXX").string();
        // mkdtemp fills in the X characters in place, so it needs the string's own writable
        // buffer.
        folder = ::mkdtemp(pattern.data());
    }
    ~UniquePath() override { fs::remove_all(folder); }
    void touch(const std::string& name) { std::ofstream(folder / name) << "x"; }
    fs::path unique() { return uniquePastedImagePath(folder, "s"); }

    fs::path folder;
};

TEST_F(UniquePath, CountsUpFromTwoAndTakesTheFirstFreeName) {
    EXPECT_EQ(unique(), folder / "s.png");
    touch("s.png");
    EXPECT_EQ(unique(), folder / "s 2.png");
    touch("s 2.png");
    EXPECT_EQ(unique(), folder / "s 3.png");
    // Creating 4 before 3 leaves no gap in the end, so the count has to step over both and reach
    // 5.
    touch("s 4.png");
    touch("s 3.png");
    EXPECT_EQ(unique(), folder / "s 5.png");
}

TEST_F(UniquePath, AnyEntryBlocksANameAndTheOrderIsNeverSkipped) {
    touch("s 3.png");
    EXPECT_EQ(unique(), folder / "s.png") << "the first name in order, not one past the highest";
    fs::create_directory(folder / "s.png");
    // A check that follows links would report this name as free, because the target does not
    // exist. The link itself must count as an entry.
    fs::create_symlink(folder / "missing", folder / "s 2.png");
    EXPECT_EQ(unique(), folder / "s 4.png") << "a folder and a dangling link are taken too";
}

TEST_F(UniquePath, AFolderThatCannotBeLookedIntoEndsAtTheFirstName) {
    touch("file");
    // Looking up a name under a regular file fails. The failure must end the search, not count as
    // a taken name, or the counting would go on.
    EXPECT_EQ(uniquePastedImagePath(folder / "file", "s"), folder / "file" / "s.png");
}

}  // namespace
}  // namespace quillbin::testing
