#include "permissions/permission_monitor.h"

#include <utility>

#include "base/shared_instance.h"
#include "finder_paste/finder_image_paster.h"
#include "hotkeys/paster.h"
#include "platform/log_messages.h"
#include "platform/platform_texts.h"

namespace quillbin {

namespace {

PermissionMonitor* sharedMonitor = nullptr;

constexpr const char* kLostTitle = "Quillbin 권한이 꺼졌어요";
constexpr std::string_view kLostNotificationBody =
    platform_texts::shown(platform_texts::kPermissionLostNotificationBody);
constexpr std::string_view kLostAlertInformative =
    platform_texts::shown(platform_texts::kPermissionLostAlertInformative);

constexpr NotificationOptions kAuthorizationOptions = notification_option::alert | notification_option::sound;
constexpr NotificationOptions kPresentationOptions = notification_option::banner | notification_option::sound;

}  // namespace

PermissionMonitor::PermissionMonitor(PermissionMonitorServices services)
    : services_(services),
      isTrusted_(services_.accessibility.trusted()) {}

PermissionMonitor::~PermissionMonitor() {
    if (sharedMonitor == this) sharedMonitor = nullptr;
}

PermissionMonitor& PermissionMonitor::shared() {
    return requireShared(sharedMonitor, "PermissionMonitor");
}

void PermissionMonitor::setShared(PermissionMonitor* monitor) { sharedMonitor = monitor; }

void PermissionMonitor::start(bool warningShown) {
    delegateRegistration_ = services_.notifications.setDelegate(*this);
    services_.logger.log(LogLevel::Default, log_message::startTrusted(isTrusted_));
    // Reported as it was read at construction: not a change, so no loss
    // report, unless no warning mark would ever show it.
    if (!isTrusted_) {
        services_.accessibility.prompt();
        if (!warningShown && !services_.accessibility.explainsLimitsAtStart()) notifyLost();
    }
    FinderImagePaster::shared().sync(isTrusted_);
    if (onChange) onChange(isTrusted_);
    // The timer dies with the monitor, so the tick never reaches a monitor that
    // is gone. A permission fixed for the session is not polled: every check
    // would give the same answer, and each would wake the program up.
    if (services_.accessibility.trustMayChange()) {
        timer_ = services_.queue.repeating(kPollInterval, [this] { check(); });
    }
    trustReports_ = services_.accessibility.notifyTrustChanges([this] { check(); });
}

void PermissionMonitor::check() {
    const bool trusted = services_.accessibility.trusted();
    if (trusted == isTrusted_) return;
    isTrusted_ = trusted;
    services_.logger.log(LogLevel::Default, log_message::trustedChanged(trusted));
    FinderImagePaster::shared().sync(trusted);
    if (onChange) onChange(trusted);
    if (trusted) {
        services_.notifications.removeDelivered({kLostNotificationIdentifier});
    } else {
        notifyLost();
    }
}

void PermissionMonitor::notifyLost() {
    // Asked on every loss: the user may have changed the answer since the last one.
    services_.notifications.requestAuthorization(
        kAuthorizationOptions,
        [report = lifetime_.guard([this](bool granted) {
             if (granted) {
                 postLostNotification();
             } else {
                 showLostAlert();
             }
         }),
         &queue = services_.queue](bool granted) {
            // The answer may come from elsewhere; the report runs on the main queue.
            queue.async([report, granted] { report(granted); });
        });
}

void PermissionMonitor::postLostNotification() {
    // A platform without a permission says in its own words what stopped.
    if (auto summary = services_.accessibility.untrustedSummary()) {
        services_.notifications.post(kLostNotificationIdentifier, summary->title, summary->body,
                                     NotificationSound::systemDefault);
        return;
    }
    // The platform's own account of what stopped, where it knows better.
    services_.notifications.post(kLostNotificationIdentifier, kLostTitle,
                                 services_.accessibility.untrustedExplanation().value_or(std::string(kLostNotificationBody)),
                                 NotificationSound::systemDefault);
}

void PermissionMonitor::showLostAlert() {
    services_.alerts.bringAppToFront();
    if (auto summary = services_.accessibility.untrustedSummary()) {
        services_.alerts.runModal(summary->title, services_.accessibility.untrustedExplanation().value_or(summary->body),
                                  {std::string(platform_texts::shown(platform_texts::kDismissButton))});
        return;
    }
    const int answer = services_.alerts.runModal(kLostTitle,
                                                 services_.accessibility.untrustedExplanation().value_or(
                                                     std::string(kLostAlertInformative)),
                                                 platform_texts::settingsAlertButtons());
    if (answer == Alerts::kFirstButton && platform_texts::offersSettings()) promptForTrust();
}

void PermissionMonitor::promptForTrust() {
    services_.accessibility.prompt();
    Paster::openAccessibilitySettings();
}

void PermissionMonitor::willPresent(const std::string&, std::function<void(NotificationOptions)> completion) {
    completion(kPresentationOptions);
}

void PermissionMonitor::didReceive(const std::string& identifier, std::function<void()> completion) {
    if (identifier == kLostNotificationIdentifier) {
        services_.queue.async(lifetime_.guard([this] { promptForTrust(); }));
    }
    completion();
}

}  // namespace quillbin
