#pragma once

#include <QPoint>
#include <QRect>

#include "platform/screens.h"

namespace quillbin::desktop {

// Qt places y = 0 at the top of the virtual desktop and counts down; the panel's
// placement rule works with y = 0 at the bottom, counting up. These convert.
double virtualDesktopBottom();
Rect toBottomLeft(const QRect& topLeft);
Point toBottomLeft(const QPoint& topLeft);
QPoint toTopLeft(Point origin, double height);

// The screens and the pointer, from QScreen and QCursor.
class QtScreens final : public Screens {
public:
    Point mouseLocation() const override;
    std::vector<ScreenInfo> screens() const override;
    std::optional<ScreenInfo> mainScreen() const override;
};

}  // namespace quillbin::desktop
