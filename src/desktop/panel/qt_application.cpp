#include "desktop/panel/qt_application.h"

#include <QApplication>
#include <QWidget>

#include <unistd.h>

#include "desktop/panel/x11_window_tools.h"

namespace quillbin::desktop {

bool QtApplication::isActive() const {
    // The window manager's view, which a just-hidden window does not change
    // until the manager has handled it; Qt's own view elsewhere.
    if (const auto active = x11_window_tools::activeWindowBelongsTo(::getpid())) return *active;
    return QApplication::activeWindow() != nullptr;
}

void QtApplication::hide() {
    // Every ordinary window steps aside; menus and the tray icon stay.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !(window->windowType() == Qt::Popup)) window->hide();
    }
}

void QtApplication::activate(const RunningApplication& app) { x11_window_tools::activateProcessWindow(app.pid); }

std::int64_t QtApplication::processId() const { return ::getpid(); }

}  // namespace quillbin::desktop
