#pragma once

#include <string>
#include <vector>

namespace quillbin {

// Modal dialogs and the system beep. Main thread only; the queue's timers keep
// running while a dialog is up.
class Alerts {
public:
    // runModal's answer for the first button; the n-th button answers this + n.
    static constexpr int kFirstButton = 1000;

    Alerts() = default;
    Alerts(const Alerts&) = delete;
    Alerts& operator=(const Alerts&) = delete;
    virtual ~Alerts() = default;

    // Shows the alert and waits for the answer. The first button is the default
    // one; with no buttons the platform's single OK button is shown. An empty
    // informative text shows none. Closing without a button answers as the last
    // button when there are two or more.
    virtual int runModal(const std::string& message, const std::string& informativeText,
                         const std::vector<std::string>& buttons) = 0;
    // The platform's alert for a failed operation, showing the error's text.
    virtual void showError(const std::string& text) = 0;
    virtual void beep() = 0;
    // Brings this program in front of the other applications.
    virtual void bringAppToFront() = 0;
};

}  // namespace quillbin
