#pragma once

#include <memory>

#include "platform/workspace.h"
#include "platform/linux/desktop_entries.h"

namespace quillbin::x11 {

// The application in front, from the window manager's EWMH properties, named
// after its installed .desktop file where one is found.
class X11Workspace final : public Workspace {
public:
    X11Workspace();
    ~X11Workspace() override;

    std::optional<RunningApplication> frontmostApplication() override;
    bool open(std::string_view location) override;

private:
    struct Atoms;
    std::unique_ptr<Atoms> atoms_;  // interned on first use; none without an X connection
    linux_desktop::DesktopEntries desktopEntries_;
};

}  // namespace quillbin::x11
