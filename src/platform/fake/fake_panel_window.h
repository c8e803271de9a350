/*
 * Stands in for a panel window with plain state: showing and hiding set a flag and log the call's
 * name, even when nothing changes, while moving alters only the frame's origin and is not logged.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/panel_window.h"

namespace quillbin::fake {

class FakePanelWindow final : public PanelWindow {
public:
    Rect frame() const override { return frameRect; }
    void setFrameOrigin(Point origin) override { frameRect.origin = origin; }
    bool isVisible() const override { return visible; }
    void showAsKey() override {
        visible = true;
        calls.push_back("showAsKey");
    }
    void hide() override {
        visible = false;
        calls.push_back("hide");
    }

    Rect frameRect{{0, 0}, {460, 540}};
    bool visible = false;
    std::vector<std::string> calls;
};

}  // namespace quillbin::fake
