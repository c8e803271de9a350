// The store's list: loading, the unreadable file, adding with de-duplication,
// the item limit, observers and saving.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <variant>

#include "store/history_codec.h"
#include "store/instance_lock.h"
#include "store_fixture.h"

namespace quillbin::testing {
namespace {

using std::chrono::seconds;

ClipItem textItem(std::string text, bool pinned = false) {
    ClipItem item;
    item.id = Uuid::random();
    item.text = std::move(text);
    item.pinned = pinned;
    item.date = TimePoint{seconds{1714550000}};
    return item;
}

ClipItem imageItem(std::string file, std::string hash) {
    ClipItem item = textItem("이미지 1×1");
    item.kind = Kind::image;
    item.imageFile = std::move(file);
    item.imageHash = std::move(hash);
    return item;
}

std::vector<std::string> textsOf(const std::vector<ClipItem>& items) {
    std::vector<std::string> texts;
    for (const auto& item : items) texts.push_back(item.text);
    return texts;
}

using StoreCore = StoreFixture;

TEST_F(StoreCore, StartsEmptyWithoutAFileAndWritesItAfterTheFirstCapture) {
    pasteboard.simulateCopy({.string = "at launch"});
    makeStore();
    EXPECT_TRUE(store->items().empty());
    EXPECT_EQ(mode(baseDir), 0700u);
    EXPECT_EQ(mode(store->imagesDir()), 0700u);

    store->start();  // the immediate capture takes what was there at launch
    ASSERT_EQ(textsOf(store->items()), std::vector<std::string>{"at launch"});
    queue.advance(Seconds{0.49});
    EXPECT_FALSE(fs::exists(historyPath()));
    queue.advance(Seconds{0.02});
    ASSERT_TRUE(fs::exists(historyPath()));
    EXPECT_EQ(mode(historyPath()), 0600u);
    EXPECT_EQ(decodeHistory(readText(historyPath())), store->items());
}

TEST_F(StoreCore, LoadsTheFileInOrderWithoutTrimming) {
    std::vector<ClipItem> items;
    for (int i = 0; i < 600; ++i) items.push_back(textItem("entry " + std::to_string(i)));
    writeText(historyPath(), encodeHistory(items));
    makeStore();
    EXPECT_EQ(store->items(), items);
    EXPECT_FALSE(store->setAsideHistory());
}

TEST_F(StoreCore, MovesAnUndecodableFileAsideBeforeAnythingIsWritten) {
    const std::string broken = "[" + encodeHistory({textItem("kept")}).substr(1, 40);
    writeText(historyPath(), broken);
    makeStore();
    EXPECT_TRUE(store->items().empty());
    const fs::path aside = baseDir / "history.json.unreadable-20240501T093000Z";
    ASSERT_EQ(store->setAsideHistory(), aside);
    EXPECT_EQ(readText(aside), broken);
    EXPECT_FALSE(fs::exists(historyPath()));

    // More bad files within the same second do not replace the first.
    std::string good = encodeHistory({textItem("x")});
    std::string wrongType = good;
    wrongType.replace(wrongType.find("false"), 5, "0");
    std::string badRtf = good;
    badRtf.insert(badRtf.find(",\"filePaths\""), ",\"rtf\":\"e1x=\"");
    int n = 2;
    for (const std::string& bad : {std::string("{}"), wrongType, badRtf}) {
        store.reset();
        writeText(historyPath(), bad);
        makeStore();
        EXPECT_TRUE(store->items().empty()) << bad;
        EXPECT_EQ(store->setAsideHistory(), fs::path(aside.string() + "-" + std::to_string(n++)));
        EXPECT_EQ(readText(*store->setAsideHistory()), bad);
    }
    EXPECT_EQ(readText(aside), broken);
}

TEST_F(StoreCore, NeverOverwritesAnUnreadableFileItCouldNotMoveAside) {
    writeText(historyPath(), "not json");
    fs::create_directories(baseDir / "images");
    // A data folder that cannot take new names: a bind of it to read-only is not
    // possible here, so the file is made unmovable by a directory in its way.
    for (int i = 1; i <= 100; ++i) {
        std::string name = "history.json.unreadable-20240501T093000Z" + (i == 1 ? "" : "-" + std::to_string(i));
        fs::create_directories(baseDir / name);
    }
    makeStore();
    EXPECT_FALSE(store->setAsideHistory());
    copyText("new");
    store->saveNow();
    queue.advance(Seconds{1});
    EXPECT_EQ(readText(historyPath()), "not json");
}

TEST_F(StoreCore, AddingEqualContentMovesTheExistingEntryToTheTop) {
    std::vector<ClipItem> items = {textItem("first"), textItem("caf\u00e9", true), textItem("third"),
                                   textItem(" third"), imageItem("A.png", "h")};
    items[1].sourceApp = "Old";
    writeText(historyPath(), encodeHistory(items));
    makeStore();
    store->start();

    copyText("cafe\u0301", "Editor");  // canonically equal to entry 1
    ASSERT_EQ(store->items().size(), 5u);
    const ClipItem& top = store->items()[0];
    EXPECT_EQ(top.id, items[1].id);
    EXPECT_EQ(top.text, "caf\u00e9");
    EXPECT_EQ(top.date, queue.now());
    EXPECT_EQ(top.sourceApp, "Editor");
    EXPECT_TRUE(top.pinned);

    workspace.frontmost.reset();
    copyText("third");  // without a source the old one stays
    EXPECT_EQ(store->items()[0].id, items[2].id);
    EXPECT_FALSE(store->items()[0].sourceApp);
    EXPECT_EQ(textsOf(store->items()), (std::vector<std::string>{"third", "caf\u00e9", "first", " third", "이미지 1×1"}));

    copyText("third\n");  // blanks make a different text
    copyText("이미지 1×1");  // a text is never a duplicate of an image entry
    EXPECT_EQ(store->items().size(), 7u);
}

TEST_F(StoreCore, RtfOfALaterCopyReplacesButNeverErasesTheStoredOne) {
    makeStore();
    store->start();
    auto copyWithRtf = [&](std::optional<std::string> rtf) {
        fake::FakePasteboard::Offer offer;
        offer.string = "same";
        if (rtf) offer.data[std::string(pasteboard_type::rtf)] = Bytes(rtf->begin(), rtf->end());
        pasteboard.simulateCopy(offer);
        queue.advance(Seconds{0.4});
    };
    copyWithRtf(std::nullopt);
    copyWithRtf("{\\rtf1 a}");
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items()[0].rtf, (Bytes{'{', '\\', 'r', 't', 'f', '1', ' ', 'a', '}'}));
    copyWithRtf(std::nullopt);
    EXPECT_TRUE(store->items()[0].rtf);
}

TEST_F(StoreCore, FilesEntriesMatchOnlyTheSamePathsInTheSameOrder) {
    makeStore();
    store->start();
    auto copyFiles = [&](std::vector<std::string> paths) {
        pasteboard.simulateCopy({.filePaths = std::move(paths)});
        queue.advance(Seconds{0.4});
    };
    copyFiles({"/a/x", "/b/y"});
    copyFiles({"/b/y", "/a/x"});
    copyFiles({"/a/x"});
    copyFiles({"/a/x", "/b/y"});
    ASSERT_EQ(store->items().size(), 3u);
    EXPECT_EQ(store->items()[0].filePaths, (std::vector<std::string>{"/a/x", "/b/y"}));
}

struct TrimCase {
    const char* what;
    DefaultsValue maxItems;
    int leadingPinned;
    int unpinned;
    int pinnedEvery;  // 0: no pinned among the unpinned
    std::size_t expectedSize;
};

class Trim : public StoreFixture, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(Trim, KeepsAllPinnedAndTheLimitOfUnpinnedNearestTheTop) {
    const TrimCase& c = GetParam();
    if (!std::holds_alternative<std::monostate>(c.maxItems)) defaults.values["maxItems"] = c.maxItems;
    std::vector<ClipItem> items;
    for (int i = 0; i < c.leadingPinned; ++i) items.push_back(textItem("p" + std::to_string(i), true));
    for (int i = 0; i < c.unpinned; ++i) {
        if (c.pinnedEvery && i % c.pinnedEvery == 0) items.push_back(textItem("q" + std::to_string(i), true));
        items.push_back(i % 2 ? imageItem("I" + std::to_string(i) + ".png", std::to_string(i))
                              : textItem("u" + std::to_string(i)));
    }
    writeText(historyPath(), encodeHistory(items));
    for (const auto& item : items) {
        if (item.imageFile) writeText(baseDir / "images" / *item.imageFile, "png");
    }
    makeStore();
    int notified = 0;
    Cancellable observation = store->observe([&] { ++notified; });
    store->trim();

    const std::int64_t limit = store->maxItems();
    std::vector<ClipItem> expected;
    std::int64_t counted = 0;
    for (const auto& item : items) {
        if (item.pinned || ++counted <= limit) expected.push_back(item);
    }
    EXPECT_EQ(store->items().size(), c.expectedSize) << c.what;
    EXPECT_EQ(store->items(), expected) << c.what;
    EXPECT_EQ(notified, expected.size() < items.size() ? 1 : 0) << c.what;
    for (const auto& item : items) {
        if (!item.imageFile) continue;
        const bool kept = std::find(expected.begin(), expected.end(), item) != expected.end();
        EXPECT_EQ(fs::exists(baseDir / "images" / *item.imageFile), kept) << *item.imageFile;
    }
    EXPECT_EQ(queue.pendingCount(), 0u) << "trim itself schedules no save";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Trim,
    ::testing::Values(TrimCase{"no key: 600 unpinned cut to 500", {}, 0, 600, 0, 500},
                      TrimCase{"600 pinned and 10 unpinned stay", {}, 600, 10, 0, 610},
                      TrimCase{"100 with 20 pinned among 150", std::int64_t{100}, 1, 150, 8, 120},
                      TrimCase{"zero means 500", std::int64_t{0}, 0, 501, 0, 500},
                      TrimCase{"negative means 500", std::int64_t{-3}, 0, 501, 0, 500},
                      TrimCase{"non-integer means 500", std::string("7"), 0, 501, 0, 500},
                      TrimCase{"at the limit nothing goes", std::int64_t{3}, 1, 3, 0, 4}));

TEST_F(StoreCore, AddTrimsToTheLimitAndDeletesTheDroppedImage) {
    defaults.values["maxItems"] = std::int64_t{2};
    writeText(historyPath(), encodeHistory({textItem("b"), imageItem("OLD.png", "h")}));
    writeText(baseDir / "images" / "OLD.png", "png");
    makeStore();
    store->start();
    copyText("c");
    EXPECT_EQ(textsOf(store->items()), (std::vector<std::string>{"c", "b"}));
    EXPECT_FALSE(fs::exists(baseDir / "images" / "OLD.png"));
}

TEST_F(StoreCore, ABurstOfSaveRequestsWritesOnceHalfASecondAfterTheLast) {
    makeStore();
    for (int i = 0; i < 10; ++i) {
        if (i > 0) queue.advance(Seconds{0.03});
        store->scheduleSave();
    }
    // The tenth request was at 0.27 s: nothing before 0.77 s, then one write.
    queue.advance(Seconds{0.49});
    EXPECT_FALSE(fs::exists(historyPath()));
    queue.advance(Seconds{0.02});
    ASSERT_TRUE(fs::exists(historyPath()));
    fs::remove(historyPath());
    queue.advance(Seconds{5});
    EXPECT_FALSE(fs::exists(historyPath())) << "one write only";
}

TEST_F(StoreCore, SaveReplacesTheFileWholeAndLeavesItIntactOnFailure) {
    makeStore();
    store->start();
    copyText("one");
    store->saveNow();
    const std::string saved = readText(historyPath());

    // A write that fails half-way, after the first megabyte-sized piece went
    // through (the file size limit stands in for a full disk).
    const std::vector<std::string> large = {std::string(800'000, 'x'), std::string(800'000, 'y'),
                                            std::string(800'000, 'z')};
    for (const auto& text : large) copyText(text);
    struct rlimit previous {};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    small.rlim_cur = 2'000'000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    store->saveNow();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(readText(historyPath()), saved);
    for (const auto& entry : fs::directory_iterator(baseDir)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
    // A folder in the file's place cannot be replaced by a rename either.
    fs::rename(historyPath(), baseDir / "kept");
    fs::create_directory(historyPath());
    store->saveNow();
    EXPECT_TRUE(fs::is_directory(historyPath()));
    EXPECT_EQ(std::distance(fs::directory_iterator(baseDir), fs::directory_iterator()), 3) << "images, kept, folder";
    fs::remove(historyPath());

    store->saveNow();
    EXPECT_EQ(textsOf(*decodeHistory(readText(historyPath()))),
              (std::vector<std::string>{large[2], large[1], large[0], "one"}));
}

TEST_F(StoreCore, ObserversHearEveryChangeUntilTheyStop) {
    makeStore();
    store->start();
    int first = 0, second = 0;
    Cancellable a = store->observe([&] { ++first; });
    Cancellable b = store->observe([&] { ++second; });
    copyText("x");
    copyText("y");
    copyText("x");  // a move is a change too
    queue.advance(Seconds{0.4});  // no new copy: nothing
    EXPECT_EQ(first, 3);
    a.cancel();
    copyText("z");
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 4);
}

TEST_F(StoreCore, TheTickRecordsTheChangeCountEvenWhenNothingIsCaptured) {
    makeStore();
    store->start();
    pasteboard.simulateCopy({.string = "  \n"});
    queue.advance(Seconds{0.4});
    EXPECT_TRUE(store->items().empty());
    // The same contents are not looked at again, even once something would match.
    workspace.frontmost = RunningApplication{"Later", "", 2};
    queue.advance(Seconds{2});
    EXPECT_TRUE(store->items().empty());
}

// On a platform that reports changes, nothing is scheduled while nothing
// happens; a lone change is read at once, changes within the interval after a
// check are taken together at its end (the latest wins), and a store that is
// gone hears nothing.
TEST_F(StoreCore, ReportedChangesAreThrottledToOneCheckPerIntervalAndNothingWakesUpMeanwhile) {
    pasteboard.reportsChanges = true;
    makeStore();
    store->start();
    EXPECT_EQ(queue.pendingCount(), 0u);

    pasteboard.simulateCopy({.string = "first"});
    queue.drain();  // no time passes
    EXPECT_EQ(textsOf(store->items()), (std::vector<std::string>{"first"}));
    queue.advance(Seconds{0.1});
    pasteboard.simulateCopy({.string = "second"});
    queue.advance(Seconds{0.15});
    pasteboard.simulateCopy({.string = "third"});  // taken together with "second"
    queue.advance(Seconds{0.14});
    EXPECT_EQ(store->items().size(), 1u);
    queue.advance(Seconds{0.02});  // past 0.4 s after the first check
    EXPECT_EQ(textsOf(store->items()), (std::vector<std::string>{"third", "first"}));
    queue.advance(Seconds{0.5});  // the save
    EXPECT_EQ(queue.pendingCount(), 0u);
    queue.advance(Seconds{60});
    EXPECT_EQ(store->items().size(), 2u);

    // Our own write is not a copy, and arms no check (only the save is due).
    store->copyToPasteboard(store->items()[1], false);
    queue.advance(Seconds{0.5});
    EXPECT_EQ(queue.pendingCount(), 0u);

    pasteboard.simulateCopy({.string = "fourth"});  // long after the last check: at once
    queue.drain();
    EXPECT_EQ(textsOf(store->items()), (std::vector<std::string>{"fourth", "first", "third"}));

    // A burst of 200 copies 0.1 s apart keeps one in four, as the poll did.
    queue.advance(Seconds{1});
    const std::size_t before = store->items().size();
    for (int i = 0; i < 200; ++i) {
        pasteboard.simulateCopy({.string = "burst " + std::to_string(i)});
        queue.advance(Seconds{0.1});
    }
    queue.advance(Seconds{0.4});
    const std::size_t kept = store->items().size() - before;
    EXPECT_GE(kept, 50u);
    EXPECT_LE(kept, 51u);
    EXPECT_EQ(store->items()[0].text, "burst 199");

    store.reset();
    pasteboard.simulateCopy({.string = "after"});
    queue.advance(Seconds{1});
}

// Nothing copied before a quit is lost: neither a change still inside the
// throttle's interval, nor a copy the platform was still reading.
TEST_F(StoreCore, AQuitRecordsTheLastCopiesBeforeSaving) {
    for (const bool beingRead : {false, true}) {
        SCOPED_TRACE(beingRead ? "still being read" : "waiting for the throttle");
        pasteboard.reportsChanges = true;
        makeStore();
        store->start();
        copyText("earlier");
        pasteboard.simulateCopy({.string = "within the interval"});
        if (beingRead) pasteboard.beingRead = fake::FakePasteboard::Offer{.string = "still being read"};
        store->captureBeforeExit();
        store->saveNow();
        const std::string saved = readText(historyPath());
        EXPECT_NE(saved.find(beingRead ? "still being read" : "within the interval"), std::string::npos) << saved;
        store.reset();
        fs::remove(historyPath());
    }
}

TEST_F(StoreCore, AnEndlessBurstIsSavedNoLaterThanFiveSecondsAfterItsFirstChange) {
    makeStore();
    // The first request at 0 s, then one every 0.3 s.
    store->scheduleSave();
    for (int i = 0; i < 16; ++i) {
        queue.advance(Seconds{0.3});
        store->scheduleSave();
    }
    EXPECT_FALSE(fs::exists(historyPath()));  // t = 4.8
    queue.advance(Seconds{0.21});
    ASSERT_TRUE(fs::exists(historyPath()));
    // The next burst starts its own five seconds; a lone request still waits 0.5 s.
    fs::remove(historyPath());
    store->scheduleSave();
    queue.advance(Seconds{0.49});
    EXPECT_FALSE(fs::exists(historyPath()));
    queue.advance(Seconds{0.02});
    EXPECT_TRUE(fs::exists(historyPath()));
}

TEST_F(StoreCore, AnImageFileNameThatLeavesTheImagesFolderIsNeverTouched) {
    writeText(root_ / "outside.png", "keep");
    writeText(baseDir / "images" / "x", "keep");
    std::vector<ClipItem> items;
    for (const char* name : {"../../outside.png", "../outside.png", "..", ".", "", "/etc/hostname",
                             "images/x", "..x"}) {
        items.push_back(imageItem(name, name));
    }
    writeText(historyPath(), encodeHistory(items));
    makeStore();
    ASSERT_EQ(store->items().size(), items.size());
    for (const auto& item : items) {
        EXPECT_FALSE(store->imagePath(item)) << *item.imageFile;
        EXPECT_FALSE(store->copyToPasteboard(item, false)) << *item.imageFile;
    }
    store->clearUnpinned();
    EXPECT_TRUE(store->items().empty());
    EXPECT_EQ(readText(root_ / "outside.png"), "keep");
    EXPECT_EQ(readText(baseDir / "images" / "x"), "keep");
    EXPECT_EQ(store->imagePath(imageItem("A.png", "")), baseDir / "images" / "A.png");
}

TEST_F(StoreCore, OneInstancePerDataFolder) {
    auto first = std::make_optional(InstanceLock::acquire(baseDir));
    ASSERT_TRUE(std::holds_alternative<InstanceLock>(*first));
    EXPECT_EQ(mode(baseDir), 0700u);
    // Another open file description is refused, and told apart from a broken folder.
    auto second = InstanceLock::acquire(baseDir);
    ASSERT_TRUE(std::holds_alternative<InstanceLock::Refusal>(second));
    EXPECT_EQ(std::get<InstanceLock::Refusal>(second), InstanceLock::Refusal::heldByAnother);
    first.reset();
    EXPECT_TRUE(std::holds_alternative<InstanceLock>(InstanceLock::acquire(baseDir)));
}

TEST_F(StoreCore, ALockFileThatCannotBeMadeIsNotTakenForAnotherInstance) {
    // A regular file where the data folder should be: nothing can be made inside it.
    writeText(root_ / "not-a-folder", "x");
    auto refused = InstanceLock::acquire(root_ / "not-a-folder");
    ASSERT_TRUE(std::holds_alternative<InstanceLock::Refusal>(refused));
    EXPECT_EQ(std::get<InstanceLock::Refusal>(refused), InstanceLock::Refusal::unavailable);
}

}  // namespace
}  // namespace quillbin::testing
