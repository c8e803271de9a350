// Editing the history and copying entries back to the clipboard.
#include <gtest/gtest.h>

#include "image/bitmap.h"
#include "store/history_codec.h"
#include "store_fixture.h"

namespace quillbin::testing {
namespace {

class Editing : public StoreFixture {
protected:
    // Ten entries: "t0".."t9" at indices 0..9; index 4 is an image with its file,
    // index 6 a files entry whose files exist.
    void SetUp() override {
        // Each entry is one second older than the one before it, so the list is newest first.
        for (int i = 0; i < 10; ++i) {
            ClipItem item;
            item.id = Uuid::random();
            item.text = "t" + std::to_string(i);
            item.date = TimePoint{std::chrono::seconds{1714550000 - i}};
            if (i == 4) {
                // An opaque red pixel and a blue one with alpha 128, so a loss of transparency
                // would show.
                image::Bitmap bitmap{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
                Bytes png;
                ASSERT_TRUE(image::encodePNG(bitmap, png));
                item.kind = Kind::image;
                item.imageFile = "IMG.png";
                item.imageHash = "h";
                writeText(baseDir / "images" / "IMG.png", std::string(png.begin(), png.end()));
            }
            if (i == 6) {
                item.kind = Kind::files;
                item.filePaths = {(root_ / "copied.txt").string()};
                writeText(root_ / "copied.txt", "mine");
            }
            items.push_back(item);
        }
        // The history has to be on disk before the store is made, since that is where the store
        // gets its entries.
        writeText(historyPath(), encodeHistory(items));
        makeStore();
        store->start();
        // Registered after start(), so notified counts just the changes that a test makes itself.
        observation = store->observe([this] { ++notified; });
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& item : store->items()) out.push_back(item.text);
        return out;
    }
    // True when a save was scheduled and has now run.
    bool savedAfterDelay() {
        // The file is removed first, so finding it again proves a new write. The call also lets a
        // pending save run, so a second call reports only what was scheduled in between.
        fs::remove(historyPath());
        queue.advance(Seconds{0.5});
        return fs::exists(historyPath());
    }

    std::vector<ClipItem> items;
    int notified = 0;
    Cancellable observation;
};

TEST_F(Editing, DeleteRemovesTheEntryAndOnlyAnImageFile) {
    store->deleteItem(items[4].id);
    store->deleteItem(items[6].id);
    EXPECT_EQ(texts(), (std::vector<std::string>{"t0", "t1", "t2", "t3", "t5", "t7", "t8", "t9"}));
    EXPECT_FALSE(fs::exists(baseDir / "images" / "IMG.png"));
    // The picture belongs to the store and goes with its entry, but a files entry merely refers to
    // the user's own file, which has to survive.
    EXPECT_EQ(readText(root_ / "copied.txt"), "mine");
    EXPECT_EQ(notified, 2);
    EXPECT_TRUE(savedAfterDelay());
}

TEST_F(Editing, DeletingAnImageWhoseFileIsGoneStillRemovesIt) {
    // The file that deleteItem would remove is already gone, and this must not keep the entry in
    // the list.
    fs::remove(baseDir / "images" / "IMG.png");
    store->deleteItem(items[4].id);
    EXPECT_EQ(store->items().size(), 9u);
}

TEST_F(Editing, UnknownIdsChangeNothingAndScheduleNoSave) {
    store->deleteItem(Uuid::random());
    store->togglePin(Uuid::random());
    // Compares whole entries with those written in SetUp, so it also shows that loading changed
    // nothing in them.
    EXPECT_EQ(store->items(), items);
    EXPECT_EQ(notified, 0);
    EXPECT_FALSE(savedAfterDelay());
}

TEST_F(Editing, PinningFlipsTheFlagInPlace) {
    store->togglePin(items[5].id);
    EXPECT_TRUE(store->items()[5].pinned);
    // Pinning neither refreshes the date nor moves the entry.
    EXPECT_EQ(store->items()[5].date, items[5].date);
    store->togglePin(items[5].id);
    EXPECT_EQ(store->items(), items);
    EXPECT_EQ(notified, 2);
    EXPECT_TRUE(savedAfterDelay());
}

TEST_F(Editing, ClearKeepsOnlyPinnedEntriesInOrder) {
    // Pinned in the order 7, 2 but expected as t2, t7: the remaining entries keep their order in
    // the list, not the order of pinning.
    store->togglePin(items[7].id);
    store->togglePin(items[2].id);
    store->clearUnpinned();
    EXPECT_EQ(texts(), (std::vector<std::string>{"t2", "t7"}));
    EXPECT_FALSE(fs::exists(baseDir / "images" / "IMG.png"));
    EXPECT_EQ(readText(root_ / "copied.txt"), "mine");
    EXPECT_TRUE(savedAfterDelay());

    notified = 0;
    store->clearUnpinned();  // nothing to remove: no change, but the file is still written
    EXPECT_EQ(texts(), (std::vector<std::string>{"t2", "t7"}));
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(savedAfterDelay());
}

TEST_F(Editing, CopyingTextOffersRtfThenPlainTextUnlessPlain) {
    ClipItem item = items[3];
    // The RTF exists in this local copy alone, so finding it on the clipboard shows that the
    // passed entry is what gets written.
    item.rtf = Bytes{'{', '}'};
    store->copyToPasteboard(item, false);
    EXPECT_EQ(pasteboard.writeOrder(), (std::vector<std::string>{std::string(pasteboard_type::rtf),
                                                                  std::string(pasteboard_type::string)}));
    EXPECT_EQ(pasteboard.contents().string, "t3");
    ASSERT_TRUE(store->copyToPasteboard(item, true));
    EXPECT_EQ(pasteboard.writeOrder(), std::vector<std::string>{std::string(pasteboard_type::string)});
    // The RTF of the write before must not remain beside the plain text.
    EXPECT_FALSE(pasteboard.contents().data.count(std::string(pasteboard_type::rtf)));
}

TEST_F(Editing, CopyingMovesTheEntryToTheTopWithAFreshDateAndIsNotCapturedAgain) {
    // Makes the refreshed date differ from the time at which the store started.
    queue.advance(Seconds{3});
    ASSERT_TRUE(store->copyToPasteboard(items[3], false));
    EXPECT_EQ(texts(), (std::vector<std::string>{"t3", "t0", "t1", "t2", "t4", "t5", "t6", "t7", "t8", "t9"}));
    EXPECT_EQ(store->items()[0].date, queue.now());
    EXPECT_EQ(notified, 1);
    queue.advance(Seconds{2});  // ticks and the save
    // The ticks in these two seconds see a changed clipboard, but the store does not record its
    // own write as a new copy.
    EXPECT_EQ(store->items().size(), 10u);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(decodeHistory(readText(historyPath())), store->items());
}

TEST_F(Editing, CopyingAnImageOffersThePngFileThenTiff) {
    ASSERT_TRUE(store->copyToPasteboard(items[4], false));
    EXPECT_EQ(pasteboard.writeOrder(), (std::vector<std::string>{std::string(pasteboard_type::png),
                                                                  std::string(pasteboard_type::tiff)}));
    const auto& data = pasteboard.contents().data;
    // The PNG on the clipboard is the stored file byte for byte, not a new encoding.
    EXPECT_EQ(std::string(data.at(std::string(pasteboard_type::png)).begin(),
                          data.at(std::string(pasteboard_type::png)).end()),
              readText(baseDir / "images" / "IMG.png"));
    const auto decoded = image::decodeTIFF(data.at(std::string(pasteboard_type::tiff)));
    ASSERT_TRUE(decoded);
    // The blue stays 255 at alpha 128, so the way through TIFF keeps the colour as well as the
    // transparency.
    EXPECT_EQ(decoded->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 128}));
}

TEST_F(Editing, CopyingFilesNeedsNoFilesOnDisk) {
    fs::remove(root_ / "copied.txt");
    // The paths are offered as recorded, without a look at whether the files still exist.
    ASSERT_TRUE(store->copyToPasteboard(items[6], false));
    EXPECT_EQ(pasteboard.contents().filePaths, items[6].filePaths);
}

TEST_F(Editing, AnEntryThatCannotBeOfferedLeavesTheClipboardAndHistoryAlone) {
    pasteboard.simulateCopy({.string = "before"});
    // Lets the copy be captured and its save run first, so that changes seen later can come only
    // from the calls under test.
    queue.advance(Seconds{1});
    const auto before = store->items();
    notified = 0;

    fs::remove(baseDir / "images" / "IMG.png");
    ClipItem noFile = items[4];
    noFile.imageFile.reset();
    ClipItem noPaths = items[6];
    noPaths.filePaths.clear();
    // Three ways to have nothing to offer: the image file is missing on disk, the entry names no
    // file, and the list of paths is empty. The check has to come before the clipboard is cleared,
    // or "before" would be lost.
    for (const ClipItem& item : {items[4], noFile, noPaths}) {
        EXPECT_FALSE(store->copyToPasteboard(item, false));
        EXPECT_EQ(pasteboard.contents().string, "before");
        EXPECT_TRUE(pasteboard.writeOrder().empty());
    }
    EXPECT_EQ(store->items(), before);
    EXPECT_EQ(notified, 0);
    EXPECT_FALSE(savedAfterDelay());
}

TEST_F(Editing, CopyingADeletedEntryWritesTheClipboardButChangesNoList) {
    store->deleteItem(items[2].id);
    // Runs the save that the deletion scheduled; otherwise savedAfterDelay() below would find that
    // one.
    queue.advance(Seconds{1});
    const auto before = store->items();
    notified = 0;
    // Succeeds because the passed entry holds what is needed; it does not have to be in the list.
    // As there is nothing to move, no observer is told and no save is scheduled.
    EXPECT_TRUE(store->copyToPasteboard(items[2], false));
    EXPECT_EQ(pasteboard.contents().string, "t2");
    EXPECT_EQ(store->items(), before);
    EXPECT_EQ(notified, 0);
    EXPECT_FALSE(savedAfterDelay());
    queue.advance(Seconds{1});  // and the next ticks do not capture it
    EXPECT_EQ(store->items(), before);
}

}  // namespace
}  // namespace quillbin::testing
