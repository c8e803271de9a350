#pragma once

#include <optional>
#include <vector>

#include "platform/geometry.h"
#include "platform/screens.h"

namespace quillbin {

// Where the panel's origin goes so that it opens under the pointer: its top
// edge 20 points above and its left edge 20 points left of the pointer, kept 8
// points inside the visible frame of the screen under the pointer (else the main
// screen). When the panel is too big, the top and right margins win. Nothing
// when there is no screen to place it on. Bottom-left coordinates throughout.
std::optional<Point> positionNearMouse(const std::vector<ScreenInfo>& screens,
                                       const std::optional<ScreenInfo>& mainScreen, Point mouse,
                                       Size panelSize);

}  // namespace quillbin
