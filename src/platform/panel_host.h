#pragma once

#include "panel/panel_controller.h"

namespace quillbin {

// The history panel as made at launch: its controller together with the window
// and view the controller drives, kept for the rest of the run.
class PanelHost {
public:
    PanelHost() = default;
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;
    virtual ~PanelHost() = default;

    virtual PanelController& controller() = 0;
};

}  // namespace quillbin
