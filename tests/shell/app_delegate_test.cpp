#include "shell/app_delegate.h"

#include "app_fixture.h"
#include "shell/status_icon.h"

namespace quillbin::testing {
namespace {

using Lines = std::vector<std::string>;

TEST_F(AppFixture, LaunchWiresTheSubsystemsInOrderAndRegistersTheLoginItemOnTheFirstRunOnly) {
    launch();
    EXPECT_EQ(journal, (Lines{
                           "timer 0.4s",  // the store polls the clipboard
                           "makePanel",
                           "addStatusItem",
                           "setImage",
                           "setAppearance",  // from the trust read at launch
                           "attachMenu",
                           "grab 9/768 ok",  // the stored preset: none stored, so Shift+Super+V
                           "log start: accessibility trusted=true",
                           "log file manager image paste is active",
                           "setAppearance",  // from the monitor's start
                           "timer 3s",
                           "login register didFirstLaunch=true",
                       }));
    EXPECT_EQ(statusItem().image, statusImage());
    EXPECT_EQ(statusItem().appearances, (std::vector<StatusAppearance>(2, statusAppearance(true))));
    EXPECT_EQ(defaults.boolean("didFirstLaunch"), true);

    // The next run of the program: no second attempt, even with the item gone.
    delegate.reset();
    journal.clear();
    loginItem.current = LoginItemStatus::notRegistered;
    statusBar.items.clear();
    launch();
    EXPECT_EQ(loginItem.calls, (Lines{"register"}));
}

TEST_F(AppFixture, AFailedFirstRegistrationIsDroppedAndNeverRetried) {
    loginItem.registerError = "denied";
    launch();
    EXPECT_EQ(loginItem.calls, (Lines{"register"}));
    EXPECT_TRUE(alerts.calls.empty());
    EXPECT_EQ(defaults.boolean("didFirstLaunch"), true);
    delegate.reset();
    statusBar.items.clear();
    launch();
    EXPECT_EQ(loginItem.calls, (Lines{"register"}));
}

TEST_F(AppFixture, UntrustedLaunchShowsTheWarningUntilTheMonitorSeesThePermission) {
    accessibility.isTrusted = false;
    launch();
    EXPECT_EQ(statusItem().appearances, (std::vector<StatusAppearance>(2, statusAppearance(false))));
    accessibility.isTrusted = true;
    fakeQueue.advance(PermissionMonitor::kPollInterval);
    EXPECT_EQ(statusItem().appearances.back(), statusAppearance(true));
    EXPECT_EQ(statusItem().appearances.size(), 3u);
}

// A platform without a permission to grant (Wayland) says what stopped instead.
TEST_F(AppFixture, UntrustedWithoutAPermissionToGrantTheToolTipSaysWhatStopped) {
    accessibility.isTrusted = false;
    accessibility.summary = Accessibility::UntrustedSummary{"클립보드 기록이 꺼져 있어요", "왜 꺼졌는지"};
    launch();
    const auto& appearance = statusItem().appearances.back();
    EXPECT_TRUE(appearance.mark);
    EXPECT_EQ(appearance.toolTip, "Quillbin — 클립보드 기록이 꺼져 있어요");
}

// Where no tray shows the warning mark (GNOME Shell without its AppIndicator
// extension), a start without trust is told once in a notification, in the
// words the mark's tool tip and a loss use; where the tray shows the mark, or
// the platform tells of its limits itself at start, nothing more is told.
TEST_F(AppFixture, AWarningNoTrayShowsIsToldOnceInANotification) {
    struct Case {
        const char* what;
        bool trayShown;
        bool explainsAtStart;
        bool toldOnce;
    };
    for (const auto& c : {Case{"no tray", false, false, true}, Case{"a tray", true, false, false},
                          Case{"told by the platform", false, true, false}}) {
        SCOPED_TRACE(c.what);
        delegate.reset();
        statusBar.items.clear();
        notifications.posted.clear();
        accessibility.isTrusted = false;
        accessibility.summary = Accessibility::UntrustedSummary{"클립보드 기록이 꺼져 있어요", "왜 꺼졌는지"};
        accessibility.explainsAtStart = c.explainsAtStart;
        statusBar.shown = c.trayShown;
        launch();
        notifications.answerAuthorizations(true);
        fakeQueue.drain();
        const std::vector<fake::FakeNotifications::Posted> told{
            {PermissionMonitor::kLostNotificationIdentifier, "클립보드 기록이 꺼져 있어요", "왜 꺼졌는지",
             NotificationSound::systemDefault}};
        EXPECT_EQ(notifications.posted, c.toldOnce ? told : std::vector<fake::FakeNotifications::Posted>{});
        // Polls that find it unchanged tell nothing again.
        fakeQueue.advance(PermissionMonitor::kPollInterval * 3);
        EXPECT_EQ(notifications.posted.size(), c.toldOnce ? 1u : 0u);
    }
}

TEST_F(AppFixture, TheHotkeyTogglesThePanel) {
    launch();
    const std::vector<bool> expected = {true, false, true};
    for (bool visible : expected) {
        hotKeyFake.press();
        fakeQueue.drain();
        EXPECT_EQ(panel->window.visible, visible);
    }
    EXPECT_EQ(panel->window.calls, (Lines{"showAsKey", "hide", "showAsKey"}));
}

TEST_F(AppFixture, CallbacksDoNothingOnceTheDelegateIsGone) {
    launch();
    auto& item = statusItem();
    const auto model = item.openMenu();
    delegate.reset();
    hotKeyFake.press();
    fakeQueue.drain();
    core->permissionMonitor.onChange(false);
    item.choose({MenuAction::terminate, {}, 0});
    EXPECT_EQ(lifecycle.terminateCount, 0);
    EXPECT_TRUE(item.destroyed);
    EXPECT_FALSE(model.empty());
}

TEST_F(AppFixture, QuittingSavesAChangeStillWaitingForItsDebouncedSave) {
    writeHistory(2);
    launch();
    lifecycle.willTerminate = [this] { delegate->applicationWillTerminate(); };
    core->store.togglePin(core->store.items()[1].id);
    fakeQueue.advance(Seconds{0.2});  // well inside the half-second wait
    ASSERT_EQ(historyText().find("true"), std::string::npos);

    choose(MenuAction::terminate);
    EXPECT_EQ(lifecycle.terminateCount, 1);
    EXPECT_NE(historyText().find("true"), std::string::npos) << historyText();
}

}  // namespace
}  // namespace quillbin::testing
