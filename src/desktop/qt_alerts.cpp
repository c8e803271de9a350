#include "desktop/qt_alerts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "desktop/test_hooks.h"

namespace quillbin::desktop {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The box's own window comes up in front of whatever the user was in; a window
// manager that prevents focus stealing still gets the raise and activate requests.
int runInFront(QMessageBox& box) {
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    return box.exec();
}

}  // namespace

int QtAlerts::runModal(const std::string& message, const std::string& informativeText,
                       const std::vector<std::string>& buttons) {
    reportAlert(message);
    QMessageBox box;
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(QStringLiteral("Quillbin"));
    box.setText(fromUtf8(message));
    if (!informativeText.empty()) box.setInformativeText(fromUtf8(informativeText));
    if (buttons.empty()) {
        box.setStandardButtons(QMessageBox::Ok);
        runInFront(box);
        return kFirstButton;
    }
    // Roles keep the given order on the usual X11 button layouts: the action
    // first (and default), the last one the answer to Escape or closing.
    std::vector<QAbstractButton*> added;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const auto role = i == 0                    ? QMessageBox::AcceptRole
                          : i + 1 == buttons.size() ? QMessageBox::RejectRole
                                                    : QMessageBox::ActionRole;
        added.push_back(box.addButton(fromUtf8(buttons[i]), role));
    }
    box.setDefaultButton(static_cast<QPushButton*>(added.front()));
    box.setEscapeButton(added.back());
    runInFront(box);
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (box.clickedButton() == added[i]) return kFirstButton + int(i);
    }
    return kFirstButton + int(added.size()) - 1;
}

void QtAlerts::showError(const std::string& text) {
    reportAlert(text);
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Quillbin"));
    box.setText(fromUtf8(text));
    box.setStandardButtons(QMessageBox::Ok);
    runInFront(box);
}

void QtAlerts::beep() { QApplication::beep(); }

void QtAlerts::bringAppToFront() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        window->raise();
        window->activateWindow();
    }
}

}  // namespace quillbin::desktop
