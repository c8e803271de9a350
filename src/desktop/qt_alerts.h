#pragma once

#include "platform/alerts.h"

namespace quillbin::desktop {

// Alerts as QMessageBox dialogs, raised above the other applications' windows.
class QtAlerts final : public Alerts {
public:
    int runModal(const std::string& message, const std::string& informativeText,
                 const std::vector<std::string>& buttons) override;
    void showError(const std::string& text) override;
    void beep() override;
    void bringAppToFront() override;
};

}  // namespace quillbin::desktop
