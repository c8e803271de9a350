// Saving the caught image: bytes, folder, name, selection, help and failures.
#include <gmock/gmock.h>

#include "finder_paste/pasted_image_name.h"
#include "paster_fixture.h"
#include "platform/log_messages.h"

namespace quillbin::testing {
namespace {

using Lines = std::vector<FakeLogger::Line>;

class SaveTest : public PasterFixture {
protected:
    // A list has the focus: text beside the image does not stop the save.
    SaveTest() { accessibility.focusedRoles[kFileManagerPid] = "AXList"; }

    // The name a save made now gets (the stem's format is tested on its own).
    fs::path expected(const fs::path& dir, const char* suffix = "") const {
        // Built from the fake clock's time now, so it must be called before the clock moves into
        // another second. The suffix goes between stem and extension, as in " 2".
        return dir / (pastedImageStem(queue.now()) + suffix + ".png");
    }
    static FakeLogger::Line caught() { return {LogLevel::Default, std::string(log_message::finderPasteCaught)}; }
    static FakeLogger::Line saved(const fs::path& file) {
        return {LogLevel::Default, log_message::savedImage(file.string())};
    }
};

TEST_F(SaveTest, PngIsWrittenAsItIsAndSelectedLater) {
    pasteAndSave();
    const fs::path file = expected(folder);
    // The folder must hold this one file and nothing more, so a temporary file left behind by the
    // write would fail here.
    EXPECT_EQ(filesIn(folder), std::vector<fs::path>{file});
    EXPECT_EQ(readBytes(file), kPng);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::owner_write);
    EXPECT_EQ(logger.lines, (Lines{caught(), saved(file)}));
    EXPECT_EQ(fileManager.folderAskedFor, std::vector<std::string>{fileManager.identifier});
    EXPECT_TRUE(alerts.calls.empty()) << "no sound on success";

    // The selection comes 0.3 seconds after the save: nothing at 0.29, and the file after another
    // 0.01.
    queue.advance(Seconds{0.29});
    EXPECT_TRUE(fileManager.selected.empty());
    queue.advance(Seconds{0.01});
    EXPECT_EQ(fileManager.selected, std::vector<fs::path>{file});
}

TEST_F(SaveTest, TwoSavesInOneSecondGetTheSuffix) {
    // Neither call advances the clock, so both saves get the same stem and the second has to avoid
    // the first one's file.
    pasteAndSave();
    pasteAndSave();
    EXPECT_THAT(filesIn(folder), ::testing::UnorderedElementsAre(expected(folder), expected(folder, " 2")));
}

TEST_F(SaveTest, TiffOnlyClipboardIsSavedAsPng) {
    pasteboard.simulateCopy({.string = "label", .data = {{"public.tiff", tiff()}}});
    pasteAndSave();
    auto decoded = image::decodePNG(readBytes(expected(folder)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 2u);
    // Compares the color of the fully transparent pixel too, so the way from TIFF to PNG must keep
    // it.
    EXPECT_EQ(decoded->rgba, picture().rgba);
}

TEST_F(SaveTest, NoUsableImageAtSaveTimeOnlyBeeps) {
    const std::vector<fake::FakePasteboard::Offer> offers = {
        {.data = {{"public.tiff", {'I', 'I', 42, 0, 1, 2}}}},  // not a TIFF
        {.string = "copied after the key press"},
    };
    // The clipboard changes between the press and the queued save, so the image must be read at
    // save time. The second press comes while the broken TIFF is still there and is swallowed all
    // the same: the press goes by the type on offer, not by whether it decodes.
    for (const auto& offer : offers) {
        ASSERT_EQ(press(), KeyVerdict::swallow);
        pasteboard.simulateCopy(offer);
        queue.advance(Seconds{1});
    }
    EXPECT_EQ(beeps(), 2);
    EXPECT_EQ(logger.lines, (Lines{caught(), caught()}));
    // The image is checked before the folder is asked for, so a useless clipboard never troubles
    // the file manager.
    EXPECT_TRUE(fileManager.folderAskedFor.empty());
    EXPECT_TRUE(filesIn(folder).empty());
}

TEST_F(SaveTest, UnknownFolderFallsBackToTheDesktop) {
    // An error of kind other leads to the Desktop. A refusal, tested further down, does not.
    fileManager.folder = FolderError{FolderError::Kind::other, "no window location"};
    pasteAndSave();
    const fs::path file = expected(root / "Desktop");
    EXPECT_EQ(readBytes(file), kPng);
    EXPECT_EQ(logger.lines, (Lines{caught(), {LogLevel::Error, "file manager folder lookup failed: no window location"},
                                   saved(file)}));
    queue.advance(Seconds{0.3});
    EXPECT_EQ(fileManager.selected, std::vector<fs::path>{file});
}

TEST_F(SaveTest, NoDesktopEitherMeansNoFileAnywhere) {
    fileManager.folder = FolderError{FolderError::Kind::other, "gone"};
    // An empty path stands for having no Desktop. The save must stop there and not treat the bare
    // file name as a path in the working directory.
    fileManager.desktop = "";
    pasteAndSave();
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(logger.lines.back(), (FakeLogger::Line{LogLevel::Error, "could not save image: no folder to save into"}));
}

TEST_F(SaveTest, RefusalExplainsOncePerRunAndBeepsEveryTime) {
    fileManager.folder = FolderError{FolderError::Kind::notAllowed, "AccessDenied"};
    alerts.answer = Alerts::kFirstButton;
    pasteAndSave();
    pasteAndSave();

    // The first refusal beeps, brings the app forward and shows the help; the second only beeps.
    EXPECT_EQ(alerts.calls, (std::vector<std::string>{"beep", "bringAppToFront", "runModal", "beep"}));
    // Linux has no settings page for this: the help only closes.
    EXPECT_EQ(alerts.shown, (std::vector<fake::FakeAlerts::Shown>{
                                {"파일 관리자 제어 권한이 필요해요",
                                 "지금 열린 폴더에 이미지를 저장하려면 파일 관리자가 Quillbin에게 열린 폴더를 알려 주어야 "
                                 "해요. 파일 관리자의 설정을 확인해 주세요.",
                                 {"확인"}}}));
    EXPECT_EQ(fileManager.automationSettingsOpened, 0);
    const FakeLogger::Line refused{LogLevel::Error, "file manager folder lookup failed: AccessDenied"};
    // The lookup error is logged both times, although the help is shown once. No saved line
    // follows, since a refusal has no fallback folder.
    EXPECT_EQ(logger.lines, (Lines{caught(), refused, caught(), refused}));
    EXPECT_TRUE(filesIn(folder).empty());
    EXPECT_TRUE(filesIn(root / "Desktop").empty());
}

TEST_F(SaveTest, LaterClosesTheHelpWithoutOpeningAnything) {
    fileManager.folder = FolderError{FolderError::Kind::notAllowed, "AccessDenied"};
    // Answers with the button after the first one, which must also end the help without opening
    // any settings.
    alerts.answer = Alerts::kFirstButton + 1;
    pasteAndSave();
    EXPECT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(fileManager.automationSettingsOpened, 0);
}

TEST_F(SaveTest, WriteFailureBeepsAndLogsWithoutFallback) {
    // Tests run as root: a regular file where the folder should be is what stops the write.
    fs::remove(folder);
    // With a file in place of the folder, creating anything below it fails with "Not a directory",
    // even for root, whom permission bits would not stop.
    std::ofstream(folder) << "not a folder";
    pasteAndSave();

    EXPECT_EQ(beeps(), 1);
    const fs::path target = folder / (pastedImageStem(queue.now()) + ".png");
    // The folder was known here and only the write failed, so one error is logged and the Desktop
    // is not tried.
    EXPECT_EQ(logger.lines, (Lines{caught(), {LogLevel::Error, "could not save image: " + target.string() + ": Not a directory"}}));
    // Waits well past the 0.3-second selection delay, to show that no selection was scheduled for
    // a file that was never written.
    queue.advance(Seconds{1});
    EXPECT_TRUE(fileManager.selected.empty());
    EXPECT_TRUE(filesIn(root / "Desktop").empty());
}

}  // namespace
}  // namespace quillbin::testing
