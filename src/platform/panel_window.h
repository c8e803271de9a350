#pragma once

#include "platform/geometry.h"

namespace quillbin {

// The floating history panel's window, as the controller drives it.
class PanelWindow {
public:
    PanelWindow() = default;
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;
    virtual ~PanelWindow() = default;

    // Position and size in bottom-left screen coordinates.
    virtual Rect frame() const = 0;
    // Moves the window; its size stays.
    virtual void setFrameOrigin(Point origin) = 0;
    virtual bool isVisible() const = 0;
    // Brings the window to the front and gives it the keyboard focus.
    virtual void showAsKey() = 0;
    // Takes the window off screen; it stays alive for the next showing.
    virtual void hide() = 0;
};

}  // namespace quillbin
