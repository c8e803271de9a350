// The key tap follows the trust state.
#include "paster_fixture.h"
#include "platform/log_messages.h"

namespace quillbin::testing {
namespace {

using Lines = std::vector<FakeLogger::Line>;

const FakeLogger::Line kActive{LogLevel::Default, std::string(log_message::finderPasteActive)};
const FakeLogger::Line kStopped{LogLevel::Default, std::string(log_message::finderPasteStopped)};
const FakeLogger::Line kTapFailed{LogLevel::Error, std::string(log_message::eventTapFailed)};

// Starts without a tap, unlike the base fixture, so the tests can watch the first sync and count
// installs and removals from zero.
class SyncTest : public PasterFixture {
protected:
    // A paster that has not been told the trust state yet.
    SyncTest() {
        paster.reset();
        // The fixture's paster was already synced, and destroying it took its tap down. The counts
        // are cleared after that, so only the new paster's work is counted.
        keyTap.installs = keyTap.removals = 0;
        paster = std::make_unique<FinderImagePaster>(FinderImagePasterServices{
            queue, pasteboard, workspace, defaults, accessibility, keyTap, fileManager, alerts, logger});
    }
};

TEST_F(SyncTest, InstallsOnTrustAndStopsOnLossOnce) {
    EXPECT_FALSE(paster->isActive());
    paster->sync(true);
    // Repeating the same state must change nothing: one install here, one removal below, and one
    // log line for each real change.
    paster->sync(true);
    EXPECT_TRUE(paster->isActive());
    EXPECT_EQ(keyTap.installs, 1);
    EXPECT_EQ(press(), KeyVerdict::swallow);

    paster->sync(false);
    paster->sync(false);
    EXPECT_FALSE(paster->isActive());
    EXPECT_FALSE(keyTap.installed());
    EXPECT_EQ(keyTap.removals, 1);

    paster->sync(true);
    EXPECT_TRUE(paster->isActive());
    EXPECT_EQ(logger.lines, (Lines{kActive, kStopped, kActive}));
}

TEST_F(SyncTest, NotTrustedWhenInstallingMeansNoTapAndNoLog) {
    // The caller says trusted while the accessibility service says otherwise. The service's answer
    // at install time wins, and the tap is not even attempted.
    accessibility.isTrusted = false;
    paster->sync(true);
    EXPECT_FALSE(paster->isActive());
    EXPECT_EQ(keyTap.installs, 0);
    paster->sync(false);
    EXPECT_TRUE(logger.lines.empty()) << "nothing was running, so nothing stopped";
}

TEST_F(SyncTest, RefusedTapIsLoggedAndTriedAgainOnTheNextTrustedSync) {
    keyTap.refuseInstall = true;
    paster->sync(true);
    EXPECT_FALSE(paster->isActive());
    // The failed attempt must not be remembered as done, or this second sync(true) would count as
    // a repeat and skip the install.
    keyTap.refuseInstall = false;
    paster->sync(true);
    EXPECT_TRUE(paster->isActive());
    EXPECT_EQ(logger.lines, (Lines{kTapFailed, kActive}));
}

TEST_F(SyncTest, ATapTheSessionMayWellLackIsNotAnErrorWhenRefused) {
    keyTap.refuseInstall = true;
    // With absence expected, the same refusal is logged at the default level with its own message;
    // the paster still stays inactive.
    keyTap.expectAbsence = true;
    paster->sync(true);
    EXPECT_FALSE(paster->isActive());
    EXPECT_EQ(logger.lines,
              (Lines{{LogLevel::Default, std::string(log_message::eventTapNotOffered)}}));
}

TEST_F(SyncTest, APasterThatGoesTakesItsTapAlong) {
    paster->sync(true);
    paster.reset();
    EXPECT_FALSE(keyTap.installed());
    // With the tap gone, the press has no handler to swallow it and must reach the application.
    EXPECT_EQ(press(), KeyVerdict::pass);
}

TEST_F(SyncTest, SharedIsTheInstalledPaster) {
    FinderImagePaster::setShared(paster.get());
    EXPECT_EQ(&FinderImagePaster::shared(), paster.get());
    paster.reset();
    // The shared pointer does not own the paster, so it is cleared to keep later tests from
    // finding a destroyed one.
    FinderImagePaster::setShared(nullptr);
}

}  // namespace
}  // namespace quillbin::testing
