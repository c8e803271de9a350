#pragma once

#include <optional>
#include <vector>

#include "platform/geometry.h"

namespace quillbin {

struct ScreenInfo {
    Rect frame;         // the whole screen
    Rect visibleFrame;  // without panels, docks and other reserved areas
    friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

// The displays and the pointer, in bottom-left screen coordinates.
class Screens {
public:
    Screens() = default;
    Screens(const Screens&) = delete;
    Screens& operator=(const Screens&) = delete;
    virtual ~Screens() = default;

    virtual Point mouseLocation() const = 0;
    // In the window system's order.
    virtual std::vector<ScreenInfo> screens() const = 0;
    // Absent when there is no display at all.
    virtual std::optional<ScreenInfo> mainScreen() const = 0;
};

}  // namespace quillbin
