// Where file managers cannot say their folder, the picture is offered to their
// own paste as a file, and the clipboard is put back once they took it.
#include "finder_paste/pasted_image_name.h"
#include "paster_fixture.h"
#include "platform/log_messages.h"

namespace quillbin::testing {
namespace {

using Lines = std::vector<FakeLogger::Line>;

// The fixture with a file manager that takes offered files. Its own focus role and clipboard
// replace the plain PNG set up by the base class.
class OfferTest : public PasterFixture {
protected:
    OfferTest() {
        fileManager.offersFiles = true;
        fileManager.offerRoot = root / "offers";
        // The original clipboard holds text beside the picture, so without a list role the press
        // would be given back before any offer was made.
        accessibility.focusedRoles[kFileManagerPid] = "AXList";
        pasteboard.simulateCopy(original);
    }
    // Path of the first offer in a test, in its numbered subfolder "1". It matches only while the
    // fake clock is still in the second of that paste, since the stem is built from the time now.
    fs::path offered() const { return root / "offers" / "1" / (pastedImageStem(queue.now()) + ".png"); }

    // Text, RTF and BMP stand beside the PNG so that a restore which brought back only the picture
    // would be noticed.
    const fake::FakePasteboard::Offer original{
        .string = "caption",
        .data = {{"public.png", kPng}, {"public.rtf", {'{', '}'}}, {"image/bmp", {'B', 'M'}}}};
};

// Compares the text, the typed data, the file paths and the extra types. A restore must return all
// four, so leftovers of the offer fail as surely as lost data.
bool sameContents(const fake::FakePasteboard::Offer& a, const fake::FakePasteboard::Offer& b) {
    return a.string == b.string && a.data == b.data && a.filePaths == b.filePaths && a.extraTypes == b.extraTypes;
}

TEST_F(OfferTest, PictureIsOfferedAsAFileAndTheChordGivenBack) {
    pasteAndSave();
    const fs::path file = offered();
    EXPECT_EQ(readBytes(file), kPng);
    EXPECT_EQ(pasteboard.contents().filePaths, std::vector<std::string>{file.string()});
    EXPECT_EQ(pasteboard.contents().data.count("org.nspasteboard.TransientType"), 1u)
        << "the offer is marked as passing, so no history keeps it";
    EXPECT_FALSE(pasteboard.contents().string) << "nothing else is offered beside the file";
    EXPECT_EQ(keyTap.givenBack, 1) << "the file manager's own paste does the copy";
    EXPECT_EQ(fileManager.watched, file);
    EXPECT_TRUE(filesIn(folder).empty()) << "nothing is written where the program guesses the folder is";
    EXPECT_TRUE(fileManager.folderAskedFor.empty());
    EXPECT_TRUE(fileManager.selected.empty()) << "the file manager selects what it pasted";
    // The saved line appears as soon as the file is offered, before the file manager has opened
    // it, and names the offered file.
    EXPECT_EQ(logger.lines, (Lines{{LogLevel::Default, std::string(log_message::finderPasteCaught)},
                                   {LogLevel::Default, log_message::savedImage(file.string())}}));
}

TEST_F(OfferTest, ClipboardComesBackAsItWasOnceTheFileIsOpened) {
    pasteAndSave();
    fileManager.simulateOpened();
    // The restore is checked only after the queue has run, so it may be queued work instead of
    // part of the opened callback.
    queue.drain();
    EXPECT_TRUE(sameContents(pasteboard.contents(), original));
    EXPECT_FALSE(fileManager.onOpened) << "the watch ends with the restore";

    // Ten seconds go well past the five-second deadline, so a timer still alive after the restore
    // would log an error here.
    queue.advance(Seconds{10});
    EXPECT_EQ(logger.lines.size(), 2u) << "no complaint after the deadline";
    // A second restore would put the original back over this copy.
    pasteboard.simulateCopy({.string = "later"});
    queue.advance(Seconds{10});
    EXPECT_EQ(pasteboard.contents().string, "later") << "restored exactly once";
}

TEST_F(OfferTest, PastesWithinOneSecondOfferNamesThatDoNotMeet) {
    const std::string stem = pastedImageStem(queue.now());
    std::vector<std::string> names;
    // The clock stands still across the three rounds, so they share one stem and only the suffix
    // can differ. Each round ends with the restore, because the next press needs the picture back
    // on the clipboard.
    for (int paste = 0; paste < 3; ++paste) {
        pasteAndSave();
        names.push_back(fs::path(pasteboard.contents().filePaths.at(0)).filename().string());
        fileManager.simulateOpened();
        queue.drain();
    }
    EXPECT_EQ(names, (std::vector<std::string>{stem + ".png", stem + " 2.png", stem + " 3.png"}))
        << "each lands beside the one before in the file manager's folder";

    // Two seconds later the stem is a new one, so the count starts again and the name has no
    // suffix.
    queue.advance(Seconds{2});
    pasteAndSave();
    EXPECT_EQ(fs::path(pasteboard.contents().filePaths.at(0)).filename().string(),
              pastedImageStem(queue.now()) + ".png");
}

TEST_F(OfferTest, UntakenOfferIsTakenBackAfterTheDeadline) {
    pasteAndSave();
    // The offer must still stand at 4.9 seconds and be gone at 5.0, which brackets the deadline.
    queue.advance(Seconds{4.9});
    EXPECT_FALSE(pasteboard.contents().filePaths.empty());
    queue.advance(Seconds{0.1});
    EXPECT_TRUE(sameContents(pasteboard.contents(), original));
    EXPECT_EQ(logger.lines.back(),
              (FakeLogger::Line{LogLevel::Error,
                                log_message::couldNotSaveImage("the file manager did not take the offered file")}));
    // An opening reported after the offer was withdrawn must leave the restored clipboard alone.
    fileManager.simulateOpened();
    queue.drain();
    EXPECT_TRUE(sameContents(pasteboard.contents(), original));
}

TEST_F(OfferTest, CopyMadeWhileTheOfferIsOutIsNotOverwritten) {
    pasteAndSave();
    const fake::FakePasteboard::Offer newer{.string = "copied meanwhile"};
    pasteboard.simulateCopy(newer);
    fileManager.simulateOpened();
    // Both triggers for a restore, the opening and the deadline, go by here. Neither may act,
    // since the clipboard no longer holds the offer.
    queue.advance(Seconds{10});
    EXPECT_TRUE(sameContents(pasteboard.contents(), newer));
}

TEST_F(OfferTest, TiffOnlyClipboardIsOfferedAsPngAndRestoredAsTiff) {
    const fake::FakePasteboard::Offer tiffOnly{.data = {{"public.tiff", tiff()}}};
    pasteboard.simulateCopy(tiffOnly);
    pasteAndSave();
    // The offered file has to decode as PNG although the clipboard held only TIFF; the conversion
    // is for the file, and the restore below returns the TIFF bytes.
    EXPECT_TRUE(image::decodePNG(readBytes(offered())).has_value());
    fileManager.simulateOpened();
    queue.drain();
    EXPECT_TRUE(sameContents(pasteboard.contents(), tiffOnly));
}

TEST_F(OfferTest, WithoutAPrivateFolderNothingIsOffered) {
    fileManager.offerRoot.reset();
    pasteAndSave();
    EXPECT_EQ(beeps(), 1);
    EXPECT_TRUE(sameContents(pasteboard.contents(), original));
    // The press stays swallowed on this failure: the beep is the answer, and the clipboard was not
    // touched.
    EXPECT_EQ(keyTap.givenBack, 0);
    EXPECT_EQ(logger.lines.back().level, LogLevel::Error);
}

}  // namespace
}  // namespace quillbin::testing
