/*
 * Picks the first screen whose frame holds the pointer, or else the main one, and clamps the
 * panel's bottom-left origin to that screen's visible frame.
 */
#include "panel/placement.h"

namespace quillbin {

namespace {
constexpr double kPointerOffset = 20;
constexpr double kMargin = 8;

// Lower bound first, then the upper bound, which therefore wins when they cross.
double clampUpperLast(double value, double lower, double upper) {
    if (value <= lower) value = lower;
    if (upper < value) value = upper;
    return value;
}
}  // namespace

std::optional<Point> positionNearMouse(const std::vector<ScreenInfo>& screens,
                                       const std::optional<ScreenInfo>& mainScreen, Point mouse,
                                       Size panelSize) {
    const ScreenInfo* chosen = nullptr;
    for (const auto& screen : screens) {
        if (screen.frame.containsMouse(mouse)) {
            chosen = &screen;
            break;
        }
    }
    if (!chosen && mainScreen) chosen = &*mainScreen;
    if (!chosen) return std::nullopt;

    const Rect& v = chosen->visibleFrame;
    const double w = panelSize.width;
    const double h = panelSize.height;
    // A 300 by 400 panel with the pointer at (100, 700) in a visible frame of 1000 by 800 from (0,
    // 0) gets x = 80 and y = 320, which puts its top edge at 720.
    return Point{
        clampUpperLast(mouse.x - kPointerOffset, v.minX() + kMargin, v.maxX() - w - kMargin),
        clampUpperLast(mouse.y - h + kPointerOffset, v.minY() + kMargin, v.maxY() - h - kMargin),
    };
}

}  // namespace quillbin
