/*
 * Converts between Qt's downward y axis and the panel's upward one by subtracting from the bottom
 * edge of the virtual desktop. That edge is read anew for each conversion, so a changed screen
 * layout counts at once.
 */
#include "desktop/panel/qt_screens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace quillbin::desktop {

double virtualDesktopBottom() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return 0;
    const QRect all = primary->virtualGeometry();
    // Not QRect::bottom(), which is one less: y = -200 and height 1280 give 1080.
    return all.y() + all.height();
}

Rect toBottomLeft(const QRect& r) {
    const double bottom = virtualDesktopBottom();
    return {{double(r.x()), bottom - (r.y() + r.height())}, {double(r.width()), double(r.height())}};
}

Point toBottomLeft(const QPoint& p) { return {double(p.x()), virtualDesktopBottom() - p.y()}; }

// Undoes toBottomLeft(): with the bottom at 1080, a 540-high window at top 100 has origin 440, and
// 1080 - 440 - 540 is 100 again.
QPoint toTopLeft(Point origin, double height) {
    return {int(std::lround(origin.x)), int(std::lround(virtualDesktopBottom() - origin.y - height))};
}

Point QtScreens::mouseLocation() const { return toBottomLeft(QCursor::pos()); }

std::vector<ScreenInfo> QtScreens::screens() const {
    std::vector<ScreenInfo> result;
    for (const QScreen* screen : QGuiApplication::screens()) {
        result.push_back({toBottomLeft(screen->geometry()), toBottomLeft(screen->availableGeometry())});
    }
    return result;
}

std::optional<ScreenInfo> QtScreens::mainScreen() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return std::nullopt;
    return ScreenInfo{toBottomLeft(primary->geometry()), toBottomLeft(primary->availableGeometry())};
}

}  // namespace quillbin::desktop
