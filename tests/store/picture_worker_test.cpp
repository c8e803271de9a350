// Pictures kept on the worker: the copies keep their order, a picture already
// in the history is not checked again, and a quit keeps what it can.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_background_work.h"
#include "platform/log_messages.h"
#include "store/sha256.h"
#include "store_fixture.h"
#include "support/flat_png.h"

namespace quillbin::testing {
namespace {

const std::uint8_t kBlue[4] = {40, 90, 200, 255};
const std::uint8_t kRed[4] = {200, 30, 30, 255};

// The same file with one byte of its image data changed: its chunks still walk
// to the same end, but its CRC no longer matches, so the check refuses it.
Bytes damaged(Bytes png) {
    const std::string data(png.begin(), png.end());
    const auto idat = data.find("IDAT");
    png.at(idat + 6) ^= 0x55;
    return png;
}

class PictureWorker : public StoreFixture {
protected:
    PictureWorker() : worker(queue) { background = &worker; }
    void SetUp() override {
        makeStore();
        store->start();
    }
    void copyPicture(const Bytes& png) {
        pasteboard.simulateCopy({.data = {{std::string(pasteboard_type::png), png}}});
        queue.advance(Seconds{0.4});
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& item : store->items()) out.push_back(item.text);
        return out;
    }
    std::size_t imageFiles() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(store->imagesDir())) ++count;
        return count;
    }

    fake::FakeBackgroundWork worker;
};

TEST_F(PictureWorker, APictureBeingCheckedKeepsItsPlaceAmongTheCopiesAfterIt) {
    copyText("before");
    copyPicture(flatPng(64, 48, kBlue));
    copyText("after the picture");
    std::optional<std::optional<Uuid>> recorded;
    fake::FakePasteboard::Offer offer{.data = {{std::string(pasteboard_type::png), flatPng(8, 8, kRed)}}};
    fake::FakePasteboard direct;
    direct.simulateCopy(offer);
    store->record(direct, std::string("quillbin add"), [&](std::optional<Uuid> id) { recorded = id; });

    // The main thread went on: the text behind the picture waits for it.
    EXPECT_EQ(texts(), std::vector<std::string>{"before"});
    EXPECT_EQ(worker.waitingCount(), 2u);
    EXPECT_FALSE(recorded);

    worker.runNext();
    EXPECT_EQ(texts(), std::vector<std::string>{"before"}) << "its answer comes through the main queue";
    queue.drain();
    EXPECT_EQ(texts(), (std::vector<std::string>{"after the picture", "이미지 64×48", "before"}));
    EXPECT_FALSE(recorded);

    worker.runNext();
    queue.drain();
    ASSERT_TRUE(recorded && *recorded);
    EXPECT_EQ(**recorded, store->items().front().id);
    EXPECT_EQ(store->items().front().text, "이미지 8×8");
    EXPECT_EQ(store->items().front().sourceApp, "quillbin add");
    EXPECT_EQ(imageFiles(), 2u);
}

// The same picture copied twice before the first is checked: one entry, one file.
TEST_F(PictureWorker, TheSamePictureTwiceOnTheWorkerMakesOneEntry) {
    const Bytes png = flatPng(30, 30, kBlue);
    copyPicture(png);
    copyText("between");
    copyPicture(png);
    worker.runAll();
    queue.drain();
    EXPECT_EQ(texts(), (std::vector<std::string>{"이미지 30×30", "between"}));
    EXPECT_EQ(imageFiles(), 1u);
}

// A picture whose bytes hash to one in the history moves that entry up without
// being checked: only the history's own file is used. Were its entry deleted
// meanwhile, the bytes go back to be checked, and damaged ones are refused.
TEST_F(PictureWorker, APictureInTheHistoryIsNotCheckedAgain) {
    const Bytes good = flatPng(20, 10, kBlue);
    const Bytes bad = damaged(good);
    copyPicture(good);
    worker.runAll();
    queue.drain();
    copyText("newer");  // what the clipboard holds when the store starts again
    store->saveNow();
    // The history says the entry's file hashes as the damaged bytes do.
    std::string history = readText(historyPath());
    const auto at = history.find(sha256Hex(good));
    ASSERT_NE(at, std::string::npos);
    history.replace(at, 64, sha256Hex(bad));
    store.reset();
    writeText(historyPath(), history);
    makeStore();
    store->start();

    copyPicture(bad);
    worker.runAll();
    queue.drain();
    EXPECT_EQ(texts(), (std::vector<std::string>{"이미지 20×10", "newer"}));
    EXPECT_EQ(imageFiles(), 1u);

    copyText("newest");
    copyPicture(bad);
    worker.runAll();  // hashed as the entry's...
    store->deleteItem(store->items()[1].id);
    queue.drain();  // ...which is gone: checked now, and refused
    EXPECT_EQ(worker.waitingCount(), 1u);
    copyText("after");
    worker.runAll();
    queue.drain();
    EXPECT_EQ(texts(), (std::vector<std::string>{"after", "newest", "newer"}));
    EXPECT_EQ(imageFiles(), 0u);
}

// A quit gives the worker its time; what it did not get to is dropped and
// said, and the copies after it are saved all the same.
TEST_F(PictureWorker, AQuitSavesTheCopiesAfterAPictureStillBeingChecked) {
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "the worker ran out of time" : "the worker finished");
        worker.finishDropsWaiting = dropped;
        copyText("earlier");
        copyPicture(flatPng(16, 16, kRed));
        copyText("after the picture");
        store->captureBeforeExit();
        EXPECT_EQ(worker.lastFinishLimit, ClipboardStore::kPictureWaitAtExit);
        store->saveNow();
        const std::string saved = readText(historyPath());
        EXPECT_NE(saved.find("after the picture"), std::string::npos) << saved;
        EXPECT_EQ(saved.find("이미지 16×16") != std::string::npos, !dropped) << saved;
        EXPECT_EQ(imageFiles(), dropped ? 0u : 1u);
        const bool said = !logger.lines.empty() && logger.lines.back().message == log_message::picturesNotKeptAtExit(1);
        EXPECT_EQ(said, dropped);
        store.reset();
        fs::remove_all(baseDir);
        makeStore();
        store->start();
    }
}

}  // namespace
}  // namespace quillbin::testing
