#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/cancellable.h"

namespace quillbin {

// What the program may do to get the user's attention through notifications.
// The bit values are those of the system this program was first written for,
// so they can be compared with its documentation.
using NotificationOptions = std::uint32_t;
namespace notification_option {
inline constexpr NotificationOptions sound = 1u << 1;
inline constexpr NotificationOptions alert = 1u << 2;
inline constexpr NotificationOptions banner = 1u << 4;
}  // namespace notification_option

enum class NotificationSound { none, systemDefault };

// Told about this program's notifications while they are shown and when the user
// responds to one. Main thread only.
class NotificationDelegate {
public:
    NotificationDelegate() = default;
    NotificationDelegate(const NotificationDelegate&) = delete;
    NotificationDelegate& operator=(const NotificationDelegate&) = delete;
    virtual ~NotificationDelegate() = default;

    // A notification is about to be shown while this program is in front; the
    // completion says how to present it (no banner or alert bit: not shown).
    virtual void willPresent(const std::string& identifier,
                             std::function<void(NotificationOptions)> completion) = 0;
    // The user clicked the notification (or chose one of its actions).
    virtual void didReceive(const std::string& identifier, std::function<void()> completion) = 0;
};

// The desktop's notification service. Main thread only; completions and delegate
// calls arrive on the main thread, never from inside the call that caused them.
class Notifications {
public:
    Notifications() = default;
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;
    virtual ~Notifications() = default;

    // Asks whether this program may show notifications with `options`; the
    // completion receives the answer (false also when nobody could answer).
    virtual void requestAuthorization(NotificationOptions options, std::function<void(bool granted)> completion) = 0;
    // Shows a notification at once. A later post with the same identifier takes
    // the earlier one's place. The outcome is not reported.
    virtual void post(const std::string& identifier, const std::string& title, const std::string& body,
                      NotificationSound sound) = 0;
    // Takes away the shown notifications with these identifiers.
    virtual void removeDelivered(const std::vector<std::string>& identifiers) = 0;
    // One delegate at a time; it is told nothing once the handle goes.
    [[nodiscard]] virtual Cancellable setDelegate(NotificationDelegate& delegate) = 0;
};

}  // namespace quillbin
