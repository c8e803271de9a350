/*
 * Checks how the session kind follows from the display and session type values, and that the
 * reported reason names the value that decided it. One table feeds sessionKind with set, empty and
 * null strings.
 */
#include "platform/wayland/session_choice.h"

#include <gtest/gtest.h>

namespace quillbin::wayland {
namespace {

TEST(SessionKind, WaylandWhenTheDisplayOrTheSessionTypeSaysSo) {
    struct Case {
        const char* display;
        const char* type;
        bool wayland;
        const char* reason;
    };
    // A non-empty display wins over the type. An empty one counts as unset, so "" with "wayland"
    // is decided by the type and reported as such.
    const Case cases[] = {
        {"wayland-1", "wayland", true, "WAYLAND_DISPLAY=wayland-1"},
        {"wayland-0", nullptr, true, "WAYLAND_DISPLAY=wayland-0"},
        // An X11 session with a nested compositor running still has the display set.
        {"wayland-0", "x11", true, "WAYLAND_DISPLAY=wayland-0"},
        {nullptr, "wayland", true, "XDG_SESSION_TYPE=wayland"},
        {"", "wayland", true, "XDG_SESSION_TYPE=wayland"},
        {nullptr, "x11", false, "XDG_SESSION_TYPE=x11"},
        {"", "tty", false, "XDG_SESSION_TYPE=tty"},
        {nullptr, nullptr, false, "no WAYLAND_DISPLAY or XDG_SESSION_TYPE"},
    };
    for (const auto& c : cases) {
        const auto kind = sessionKind(c.display, c.type);
        EXPECT_EQ(kind.wayland, c.wayland) << (c.display ? c.display : "null") << " " << (c.type ? c.type : "null");
        EXPECT_EQ(kind.reason, c.reason);
    }
}

}  // namespace
}  // namespace quillbin::wayland
