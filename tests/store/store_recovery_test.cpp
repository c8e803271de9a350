// What an earlier run or another hand left in the data folder: temporaries of
// an interrupted save, a history.json that is not a regular file, entries
// that repeat an id.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <set>

#include "store/history_codec.h"
#include "store_fixture.h"

namespace quillbin::testing {
namespace {

ClipItem textItem(std::string text, std::string_view id) {
    ClipItem item;
    item.id = *Uuid::parse(id);
    item.text = std::move(text);
    item.date = TimePoint{std::chrono::seconds{1714550000}};
    return item;
}

using StoreRecovery = StoreFixture;

TEST_F(StoreRecovery, RemovesOnlyTheTemporariesItsOwnSavesMake) {
    const std::vector<std::string> ours = {"history.json.tmp-a1B2c3", "history.json.tmp-XXXXXX"};
    const std::vector<std::string> others = {"history.json.tmp-a1B2c",  "history.json.tmp-a1B2c34",
                                             "history.json.tmp-a1B2c!", "history.json.tmp-",
                                             "other.json.tmp-a1B2c3",   "history.json.unreadable-x",
                                             "images.tmp-a1B2c3"};
    for (const auto& name : ours) writeText(baseDir / name, "partial");
    for (const auto& name : others) writeText(baseDir / name, "keep");
    fs::create_directories(baseDir / "history.json.tmp-folder");  // a folder is never ours
    fs::create_directories(baseDir / "images" / "history.json.tmp-a1B2c3");  // nor anything in images/
    // A symlink with our name is not ours either (saves make regular files).
    writeText(root_ / "target", "keep");
    fs::create_symlink(root_ / "target", baseDir / "history.json.tmp-LINK00");
    const std::string history = encodeHistory({textItem("kept", "7A40C2D9-E36B-4F18-95D0-1B8E2A6C4F73")});
    writeText(historyPath(), history);

    makeStore();
    for (const auto& name : ours) EXPECT_FALSE(fs::exists(baseDir / name)) << name;
    for (const auto& name : others) EXPECT_EQ(readText(baseDir / name), "keep") << name;
    EXPECT_TRUE(fs::is_directory(baseDir / "history.json.tmp-folder"));
    EXPECT_TRUE(fs::exists(baseDir / "images" / "history.json.tmp-a1B2c3"));
    EXPECT_TRUE(fs::is_symlink(baseDir / "history.json.tmp-LINK00"));
    EXPECT_EQ(readText(root_ / "target"), "keep");
    EXPECT_EQ(store->items().size(), 1u);
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_EQ(logger.lines[0].message, "removed 2 temporary files left by an interrupted save");
}

// None of these is read (a FIFO would block the start waiting for a writer);
// each is kept aside under its unreadable name with one log line, and the next
// save makes a fresh file.
TEST_F(StoreRecovery, AHistoryThatIsNotARegularFileIsKeptAsideWithoutBlocking) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases = {
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"symlink to a fifo",
         [this](const fs::path& p) {
             ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
             fs::create_symlink(root_ / "pipe", p);
         }},
        {"folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store.reset();
        logger.lines.clear();
        fs::remove_all(baseDir);
        fs::remove(root_ / "pipe");
        fs::create_directories(baseDir);
        c.make(historyPath());

        makeStore();  // would hang here on a blocking open
        EXPECT_TRUE(store->items().empty());
        ASSERT_TRUE(store->setAsideHistory());
        const fs::path aside = *store->setAsideHistory();
        EXPECT_TRUE(fs::exists(fs::symlink_status(aside)));
        ASSERT_EQ(logger.lines.size(), 1u);
        EXPECT_EQ(logger.lines[0].level, LogLevel::Error);
        EXPECT_EQ(logger.lines[0].message,
                  "history.json unreadable (not a regular file); kept aside as " + aside.filename().string());

        store->start();
        copyText("new");
        store->saveNow();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(historyPath())));
    }
}

TEST_F(StoreRecovery, ASymlinkToARegularHistoryIsFollowed) {
    const std::string history = encodeHistory({textItem("linked", "7A40C2D9-E36B-4F18-95D0-1B8E2A6C4F73")});
    writeText(root_ / "elsewhere.json", history);
    fs::create_directories(baseDir);
    fs::create_symlink(root_ / "elsewhere.json", historyPath());
    makeStore();
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_FALSE(store->setAsideHistory());
    EXPECT_TRUE(logger.lines.empty());
}

TEST_F(StoreRecovery, EntriesRepeatingAnIdGetFreshOnesLoggedOnceAndSaved) {
    constexpr std::string_view a = "7A40C2D9-E36B-4F18-95D0-1B8E2A6C4F73";
    constexpr std::string_view b = "3E8D1F07-5B26-4C9A-A0E4-7D1B8C35F6A2";
    const std::vector<ClipItem> items = {textItem("one", a), textItem("two", b), textItem("three", a),
                                         textItem("four", a), textItem("five", b)};
    writeText(historyPath(), encodeHistory(items));
    makeStore();
    ASSERT_EQ(store->items().size(), 5u);
    std::set<Uuid> ids;
    for (const auto& item : store->items()) ids.insert(item.id);
    EXPECT_EQ(ids.size(), 5u);
    // The first holder of an id keeps it; everything else is as loaded.
    EXPECT_EQ(store->items()[0].id.toString(), a);
    EXPECT_EQ(store->items()[1].id.toString(), b);
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(store->items()[i].text, items[i].text);
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_EQ(logger.lines[0].message, "history.json: 3 entries with a repeated id got fresh ids");

    queue.advance(Seconds{0.5});  // the repair reaches the file
    EXPECT_EQ(decodeHistory(readText(historyPath())), store->items());
}

}  // namespace
}  // namespace quillbin::testing
