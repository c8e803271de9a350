/*
 * Drives the permission monitor among fakes and a hand-advanced queue, checking what it logs,
 * calls back, notifies and alerts when the accessibility permission is lost or regained. The
 * monitor reads the permission when constructed, reports that reading on start() and then polls,
 * unless the permission is fixed for the session. A loss travels through the log, the key tap and
 * onChange to an authorization request, whose answer chooses between a notification and an alert
 * on a later turn. Tests therefore have to answer the request and then run the queue before they
 * look for a report.
 */
#include "permissions/permission_monitor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "finder_paste/finder_image_paster.h"
#include "hotkeys/paster.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_alerts.h"
#include "platform/fake/fake_file_manager_bridge.h"
#include "platform/fake/fake_key_synth.h"
#include "platform/fake/fake_key_tap.h"
#include "platform/fake/fake_logger.h"
#include "platform/fake/fake_main_queue.h"
#include "platform/fake/fake_notifications.h"
#include "platform/fake/fake_pasteboard.h"
#include "platform/fake/fake_user_defaults.h"
#include "platform/fake/fake_workspace.h"
#include "platform/log_messages.h"

namespace {

using namespace quillbin;
using namespace quillbin::fake;
using Line = FakeLogger::Line;
using Strings = std::vector<std::string>;

const std::string kLost = "accessibility-lost";
const std::string kTitle = "Quillbin 권한이 꺼졌어요";
// Linux names the file manager and Ctrl+V, and what went missing: XTEST. There is
// no settings page to open, so the alert only closes.
const std::string kBody =
    "자동 붙여넣기와 파일 관리자 Ctrl+V 이미지 저장이 멈췄어요. X 서버의 XTEST 확장을 더 이상 쓸 수 없어요.";
// The same two sentences as kBody, but split by a line break where the notification has a space.
const std::string kAlertText =
    "자동 붙여넣기와 파일 관리자 Ctrl+V 이미지 저장이 멈췄어요.\n"
    "X 서버의 XTEST 확장을 더 이상 쓸 수 없어요.";
const FakeAlerts::Shown kLostAlert{kTitle, kAlertText, {"확인"}};

// The monitor among fakes: the permission, the notification service, alerts, and
// the file-manager image paster it keeps in step (which logs elsewhere).
struct World {
    // The monitor is constructed while the permission is `trusted`; start() is separate.
    explicit World(bool trusted) {
        // The image paster and the Paster are reached through static setters, so both are in place
        // before the monitor exists and can switch them.
        FinderImagePaster::setShared(&finderPaster);
        Paster::install({queue, accessibility, keySynth, alerts});
        accessibility.isTrusted = trusted;
        // The permission has to be set before this line, because the monitor takes its first
        // reading in the constructor. onChange is attached before any start(), so the initial
        // report is recorded as well.
        monitor.emplace(PermissionMonitorServices{queue, accessibility, notifications, alerts, log});
        monitor->onChange = [this](bool value) { changes.push_back(value); };
    }
    // The monitor goes first, while everything it uses is still there. The shared pointers are
    // then cleared before the members they refer to are destroyed; otherwise the next World would
    // begin with pointers to dead fakes.
    ~World() {
        monitor.reset();
        Paster::uninstall();
        FinderImagePaster::setShared(nullptr);
    }

    // Moves the clock by whole poll intervals, so from a start at time zero each tick covers
    // exactly one poll.
    void ticks(int count) { queue.advance(PermissionMonitor::kPollInterval * count); }
    // Switches the permission and lets the next poll see it.
    void setTrustAndTick(bool trusted) {
        accessibility.isTrusted = trusted;
        ticks(1);
    }
    // What the monitor asked of the permission besides reading it.
    Strings trustActions() const {
        // Other recorded calls are left out, so tests can compare the actions exactly without
        // depending on them.
        Strings out;
        for (const auto& call : accessibility.calls) {
            if (call == "prompt" || call == "openSettings") out.push_back(call);
        }
        return out;
    }
    // Forgets what happened so far.
    void clearRecords() {
        // Used after start() to remove the initial report from the records. The monitor keeps
        // running, and the posted, delivered and authorizationRequests lists of the notifications
        // are not emptied here.
        log.lines.clear();
        changes.clear();
        accessibility.calls.clear();
        notifications.calls.clear();
        alerts.calls.clear();
        alerts.shown.clear();
        keyTap.installs = keyTap.removals = 0;
    }

    // Members are initialised in this order, and keySynth and finderPaster take the fakes declared
    // above them, so the queue and the other fakes have to stay ahead of those two.
    FakeMainQueue queue;
    FakeAccessibility accessibility;
    FakeNotifications notifications;
    FakeAlerts alerts;
    FakeLogger log;
    FakeKeySynth keySynth{queue};
    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    FakeUserDefaults defaults;
    FakeKeyTap keyTap;
    FakeFileManagerBridge fileManager;
    // A separate log keeps the paster's lines out of the exact comparisons made on the monitor's
    // log.
    FakeLogger pasterLog;
    FinderImagePaster finderPaster{
        {queue, pasteboard, workspace, defaults, accessibility, keyTap, fileManager, alerts, pasterLog}};

    // Optional so that it can be built after the permission is set and destroyed in the middle of
    // a test. Standing after the fakes, it would also be destroyed before them.
    std::optional<PermissionMonitor> monitor;
    std::vector<bool> changes;
};

TEST(PermissionMonitorTest, StartReportsTheStateReadAtConstructionWithoutALossReport) {
    for (bool trusted : {true, false}) {
        SCOPED_TRACE(trusted);
        World w(trusted);
        w.monitor->start();

        EXPECT_EQ(w.log.lines, (std::vector<Line>{{LogLevel::Default, log_message::startTrusted(trusted)}}));
        EXPECT_EQ(w.changes, std::vector<bool>{trusted});
        EXPECT_EQ(w.monitor->isTrusted(), trusted);
        EXPECT_EQ(w.keyTap.installed(), trusted);
        // Starting without the permission asks for it once through the prompt; starting with it
        // asks for nothing.
        EXPECT_EQ(w.trustActions(), trusted ? Strings{} : Strings{"prompt"});
        EXPECT_EQ(w.notifications.calls, Strings{"setDelegate"});
        EXPECT_TRUE(w.alerts.calls.empty());

        // The first poll comes one interval after start, not at once.
        w.accessibility.isTrusted = !trusted;
        w.queue.drain();
        // Stops 0.1 seconds short of the first poll, where the old value must still hold. The next
        // 0.1 seconds reach the poll and bring the new one.
        w.queue.advance(PermissionMonitor::kPollInterval - Seconds{0.1});
        EXPECT_EQ(w.monitor->isTrusted(), trusted);
        w.queue.advance(Seconds{0.1});
        EXPECT_EQ(w.monitor->isTrusted(), !trusted);
    }
}

// The permission is granted between construction and start(), yet start() still reports the
// earlier "false" and prompts. The new value is left for a poll to find.
TEST(PermissionMonitorTest, StartTakesNoNewReading) {
    World w(false);
    w.accessibility.isTrusted = true;
    w.monitor->start();
    EXPECT_EQ(w.log.lines, (std::vector<Line>{{LogLevel::Default, log_message::startTrusted(false)}}));
    EXPECT_EQ(w.changes, std::vector<bool>{false});
    EXPECT_EQ(w.trustActions(), Strings{"prompt"});
}

TEST(PermissionMonitorTest, UnchangedTrustOverManyTicksDoesNothing) {
    for (bool trusted : {true, false}) {
        SCOPED_TRACE(trusted);
        World w(trusted);
        w.monitor->start();
        w.clearRecords();

        // The polls keep running here; only a difference from the last known value may have an
        // effect.
        w.ticks(200);

        EXPECT_TRUE(w.log.lines.empty());
        EXPECT_TRUE(w.changes.empty());
        EXPECT_TRUE(w.notifications.calls.empty());
        EXPECT_TRUE(w.alerts.calls.empty());
        EXPECT_TRUE(w.trustActions().empty());
        EXPECT_EQ(w.keyTap.installs + w.keyTap.removals, 0);
    }
}

// A permission that cannot change in the session is read once and never polled.
TEST(PermissionMonitorTest, APermissionFixedForTheSessionIsNotPolled) {
    World w(true);
    // Set before start(), which must then leave no timer behind: the queue is empty below, and a
    // hundred intervals later the permission has not been asked about.
    w.accessibility.mayChange = false;
    w.monitor->start();
    EXPECT_EQ(w.changes, std::vector<bool>{true});
    w.accessibility.calls.clear();
    EXPECT_EQ(w.queue.pendingCount(), 0u);
    w.ticks(100);
    EXPECT_TRUE(w.accessibility.calls.empty());
}

// A loss the platform reports as it happens (a broken display connection) is
// acted on at once, unpolled, and told in the platform's own words.
TEST(PermissionMonitorTest, AReportedLossIsActedOnAtOnceInThePlatformsWords) {
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        World w(true);
        w.accessibility.mayChange = false;
        w.monitor->start();
        w.clearRecords();
        w.accessibility.isTrusted = false;
        w.accessibility.explanation = "연결이 끊겼어요";
        // With no poll timer, this call is what brings the new value to the monitor. The callback
        // and the log line are checked before the queue moves, which shows that they happen within
        // the call itself.
        w.accessibility.reportTrustChange();
        EXPECT_EQ(w.changes, std::vector<bool>{false});
        EXPECT_EQ(w.log.lines, (std::vector<Line>{{LogLevel::Default, log_message::trustedChanged(false)}}));
        // The answer alone does not show anything; the report is queued, so the queue has to be
        // drained before the checks.
        w.notifications.answerAuthorizations(allowed);
        w.queue.drain();
        if (allowed) {
            EXPECT_EQ(w.notifications.posted, (std::vector<FakeNotifications::Posted>{
                                                  {kLost, kTitle, "연결이 끊겼어요", NotificationSound::systemDefault}}));
        } else {
            // Only the explanation was changed in this test, so the usual title stays and the
            // explanation serves as the text of both the notification and the alert.
            EXPECT_EQ(w.alerts.shown, (std::vector<FakeAlerts::Shown>{{kTitle, "연결이 끊겼어요", {"확인"}}}));
        }
        // The loss must not start polling in a session that had none.
        EXPECT_EQ(w.queue.pendingCount(), 0u);
    }
}

TEST(PermissionMonitorTest, ALossIsReportedOnceByNotificationOrByAlertWhenNotAllowed) {
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        World w(true);
        w.monitor->start();
        w.clearRecords();
        // Each effect sees the ones before it, in order: log, tap, callback, request.
        w.monitor->onChange = [&w](bool value) {
            w.changes.push_back(value);
            EXPECT_EQ(w.log.lines.size(), 1u);
            EXPECT_FALSE(w.keyTap.installed());
            EXPECT_TRUE(w.notifications.authorizationRequests.empty());
        };

        w.setTrustAndTick(false);

        EXPECT_EQ(w.log.lines, (std::vector<Line>{{LogLevel::Default, log_message::trustedChanged(false)}}));
        EXPECT_EQ(w.keyTap.removals, 1);
        EXPECT_EQ(w.changes, std::vector<bool>{false});
        // The options are a bit set: 4 for alert plus 2 for sound gives 6.
        EXPECT_EQ(w.notifications.authorizationRequests, std::vector<NotificationOptions>{6u});  // alert | sound
        w.notifications.answerAuthorizations(allowed);
        EXPECT_TRUE(w.notifications.posted.empty() && w.alerts.shown.empty()) << "reported on a later turn";

        // The first of these turns delivers the report. The later polls find the permission still
        // missing and must add nothing, which is why the counts below stay at one.
        w.ticks(40);  // two minutes without the permission

        if (allowed) {
            EXPECT_EQ(w.notifications.posted,
                      (std::vector<FakeNotifications::Posted>{{kLost, kTitle, kBody, NotificationSound::systemDefault}}));
            EXPECT_TRUE(w.alerts.shown.empty());
        } else {
            EXPECT_TRUE(w.notifications.posted.empty());
            EXPECT_EQ(w.alerts.shown, std::vector<FakeAlerts::Shown>{kLostAlert});
            // The app comes to the front before the modal alert runs, since the loss can happen
            // while another app is active.
            EXPECT_EQ(w.alerts.calls, (Strings{"bringAppToFront", "runModal"}));
        }
        EXPECT_EQ(w.log.lines.size(), 1u);
        EXPECT_EQ(w.changes.size(), 1u);
        EXPECT_EQ(w.keyTap.removals, 1);
        EXPECT_EQ(w.notifications.authorizationRequests.size(), 1u);
        EXPECT_TRUE(w.trustActions().empty());  // the fake alert answers with its last button
    }
}

// Where there is no permission (Wayland: the compositor's connection was lost),
// the report is in the platform's own words.
TEST(PermissionMonitorTest, ALossWithoutAPermissionIsReportedInThePlatformsWords) {
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        World w(true);
        w.monitor->start();
        w.clearRecords();
        // A summary supplies the title and the short notification body. The alert takes its title
        // from the summary too, but its text from the longer explanation.
        w.accessibility.summary = Accessibility::UntrustedSummary{"연결이 끊겼어요", "다시 연결하고 있어요."};
        w.accessibility.explanation = "다시 연결하고 있어요.\n\n연결되면 사라져요.";
        w.setTrustAndTick(false);
        w.notifications.answerAuthorizations(allowed);
        w.ticks(1);
        if (allowed) {
            EXPECT_EQ(w.notifications.posted,
                      (std::vector<FakeNotifications::Posted>{
                          {kLost, "연결이 끊겼어요", "다시 연결하고 있어요.", NotificationSound::systemDefault}}));
        } else {
            EXPECT_EQ(w.alerts.shown, (std::vector<FakeAlerts::Shown>{
                                          {"연결이 끊겼어요", "다시 연결하고 있어요.\n\n연결되면 사라져요.", {"확인"}}}));
        }
    }
}

TEST(PermissionMonitorTest, LossRegainLossReportsTwiceAndRegainingRemovesTheNotification) {
    World w(true);
    w.monitor->start();
    w.setTrustAndTick(false);
    w.notifications.answerAuthorizations(true);
    w.queue.drain();
    // Confirms that a notification is on display, so that the removal checked next has something
    // to remove.
    ASSERT_EQ(w.notifications.delivered, Strings{kLost});

    w.setTrustAndTick(true);
    // The regained permission withdraws the report by the same identifier it was posted under.
    EXPECT_EQ(w.notifications.removals, std::vector<Strings>{{kLost}});
    EXPECT_TRUE(w.notifications.delivered.empty());
    EXPECT_TRUE(w.keyTap.installed());
    EXPECT_EQ(w.log.lines.back(), (Line{LogLevel::Default, log_message::trustedChanged(true)}));

    w.setTrustAndTick(false);
    // The earlier answer is not remembered: each loss makes its own authorization request, as the
    // two requests in the call list below show.
    w.notifications.answerAuthorizations(true);
    w.queue.drain();
    // The first "true" is the report from start(), as the records were not cleared in this test.
    EXPECT_EQ(w.changes, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(w.notifications.calls,
              (Strings{"setDelegate", "requestAuthorization", "post", "removeDelivered", "requestAuthorization", "post"}));
    EXPECT_EQ(w.notifications.delivered, Strings{kLost});
}

TEST(PermissionMonitorTest, TheAlertHasNoSettingsButtonOnLinuxSoNoAnswerOpensAnything) {
    struct Case {
        int answer;
        Strings actionsPerLoss;
    };
    // The alert has one button, so the second value matches no button and 0 is no button value
    // either. None of them may prompt or open settings.
    for (const auto& c : {Case{Alerts::kFirstButton, {}}, Case{Alerts::kFirstButton + 1, {}}, Case{0, {}}}) {
        SCOPED_TRACE(c.answer);
        World w(true);
        w.monitor->start();
        w.alerts.answer = c.answer;
        Strings expected;
        // The permission returns at the end of each round, so the second round is a new loss and
        // shows a second alert. The recorded calls are not cleared between rounds, so expected is
        // the running total.
        for (int loss = 1; loss <= 2; ++loss) {
            w.setTrustAndTick(false);
            w.notifications.answerAuthorizations(false);
            w.queue.drain();
            EXPECT_EQ(w.alerts.shown.size(), std::size_t(loss));
            expected.insert(expected.end(), c.actionsPerLoss.begin(), c.actionsPerLoss.end());
            EXPECT_EQ(w.trustActions(), expected);
            w.setTrustAndTick(true);
        }
    }
}

// No loss has been posted here, so the identifier alone decides what a click does. For the known
// one the prompt comes before the settings.
TEST(PermissionMonitorTest, OnlyAClickOnTheLossNotificationLeadsToTheSettingsAfterTheCompletion) {
    World w(true);
    w.monitor->start();
    struct Case {
        std::string identifier;
        Strings actions;
    };
    for (const auto& c : {Case{kLost, {"prompt", "openSettings"}}, Case{"something-else", {}}, Case{"", {}}}) {
        SCOPED_TRACE(c.identifier);
        w.accessibility.calls.clear();
        EXPECT_TRUE(w.notifications.click(c.identifier));
        // click() has already returned, yet nothing has been asked of the permission; the actions
        // wait for the next turn of the queue.
        EXPECT_TRUE(w.trustActions().empty()) << "the completion comes first";
        w.queue.drain();
        EXPECT_EQ(w.trustActions(), c.actions);
    }
    EXPECT_TRUE(w.notifications.posted.empty());
    EXPECT_TRUE(w.alerts.calls.empty());
}

TEST(PermissionMonitorTest, EveryNotificationIsPresentedAsABannerWithSoundWhileInFront) {
    World w(false);
    // The monitor becomes the notification delegate in start(), not in its constructor, so before
    // that nobody answers how to present.
    EXPECT_EQ(w.notifications.present(kLost), std::nullopt) << "not the delegate before start";
    w.monitor->start();
    for (const std::string& identifier : {kLost, std::string("other")}) {
        // 16 for banner plus 2 for sound gives 18.
        EXPECT_EQ(w.notifications.present(identifier), NotificationOptions{18u});  // banner | sound
    }
}

TEST(PermissionMonitorTest, AChangeUndoneWithinOneIntervalIsNotSeen) {
    for (bool trusted : {true, false}) {
        SCOPED_TRACE(trusted);
        World w(trusted);
        w.monitor->start();
        w.clearRecords();
        // The permission differs only from 0.5 to 2.5 seconds after start, between two polls. The
        // poll interval must stay longer than 2.5 seconds for this test to hold.
        w.queue.advance(Seconds{0.5});
        w.accessibility.isTrusted = !trusted;
        w.queue.advance(Seconds{2.0});
        w.accessibility.isTrusted = trusted;
        w.ticks(10);
        EXPECT_TRUE(w.log.lines.empty());
        EXPECT_TRUE(w.changes.empty());
        EXPECT_TRUE(w.notifications.calls.empty());
        EXPECT_EQ(w.keyTap.installs + w.keyTap.removals, 0);
    }
}

TEST(PermissionMonitorTest, AnswersAndClicksArrivingAfterTheMonitorIsGoneDoNothing) {
    World w(true);
    w.monitor->start();
    w.setTrustAndTick(false);
    // At this point the authorization request is unanswered and the click's action is still
    // queued. Both outlive the monitor destroyed on the next line, so neither may touch it when it
    // finally runs.
    EXPECT_TRUE(w.notifications.click(kLost));
    w.monitor.reset();
    // Destruction also withdraws the delegate, so later notification events cannot reach a dead
    // monitor.
    EXPECT_EQ(w.notifications.delegate(), nullptr);
    w.notifications.answerAuthorizations(true);
    w.ticks(3);
    EXPECT_TRUE(w.notifications.posted.empty());
    EXPECT_TRUE(w.trustActions().empty());
}

}  // namespace
