#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/lifetime.h"
#include "platform/accessibility.h"
#include "platform/alerts.h"
#include "base/cancellable.h"
#include "platform/logger.h"
#include "platform/main_queue.h"
#include "platform/notifications.h"

namespace quillbin {

// The services the monitor reaches the system through; owned by the composition root.
struct PermissionMonitorServices {
    MainQueue& queue;
    Accessibility& accessibility;
    Notifications& notifications;
    Alerts& alerts;
    Logger& logger;
};

// Keeps track of the accessibility permission ("trusted"), which pasting and the
// file-manager image paste need. Polls it every 3 s; on each change it tells the
// file-manager image paster and `onChange`, and announces a loss with a
// notification, or with an alert when notifications are not allowed. It also
// answers for the program's notifications: shown even in front, and a click on
// the loss notification leads to the settings. Main thread only.
class PermissionMonitor final : private NotificationDelegate {
public:
    static constexpr Seconds kPollInterval{3.0};
    static constexpr const char* kLostNotificationIdentifier = "accessibility-lost";

    // Reads the trust state once; nothing else happens until start().
    explicit PermissionMonitor(PermissionMonitorServices services);
    ~PermissionMonitor() override;

    // The process's monitor, installed by the composition root (tests install their own).
    static PermissionMonitor& shared();
    static void setShared(PermissionMonitor* monitor);

    // Told the trust state at start and every change of it.
    std::function<void(bool trusted)> onChange;

    // The last trust state seen: read at construction, then changed only by check().
    bool isTrusted() const { return isTrusted_; }

    // Reports the state read at construction (not as a change) and starts polling;
    // the first poll comes one interval later. Called once. `warningShown`:
    // something on screen shows that the program is not trusted (the status
    // icon's warning mark). Where nothing does (no tray), a start without trust
    // is told once as a loss is, unless the platform tells of its limits itself.
    void start(bool warningShown = true);
    // One poll: acts only when the state differs from the last one seen.
    void check();

private:
    void notifyLost();
    void postLostNotification();
    void showLostAlert();
    // The system's own prompt, then the settings page.
    void promptForTrust();

    void willPresent(const std::string& identifier, std::function<void(NotificationOptions)> completion) override;
    void didReceive(const std::string& identifier, std::function<void()> completion) override;

    PermissionMonitorServices services_;
    bool isTrusted_;
    Cancellable delegateRegistration_;
    Cancellable timer_;
    Cancellable trustReports_;
    // Work that comes back later (authorisation answers, queued clicks) holds
    // this weakly, so a monitor that is gone is never called.
    Lifetime lifetime_;
};

}  // namespace quillbin
