#include "app/session_choice.h"

#include <gtest/gtest.h>

namespace quillbin::app {
namespace {

TEST(SessionChoice, FromTheDisplayTheSessionTypeAndTheTestSwitch) {
    struct Case {
        const char* display;
        const char* type;
        const char* forced;
        SessionBackEnd backEnd;
        const char* reason;
    };
    constexpr auto x11 = SessionBackEnd::x11;
    constexpr auto wayland = SessionBackEnd::wayland;
    const Case cases[] = {
        {"wayland-1", "wayland", nullptr, wayland, "WAYLAND_DISPLAY=wayland-1"},
        {"wayland-0", nullptr, nullptr, wayland, "WAYLAND_DISPLAY=wayland-0"},
        // An X11 session with a nested compositor running still has the display set.
        {"wayland-0", "x11", nullptr, wayland, "WAYLAND_DISPLAY=wayland-0"},
        {nullptr, "wayland", nullptr, wayland, "XDG_SESSION_TYPE=wayland"},
        {"", "wayland", nullptr, wayland, "XDG_SESSION_TYPE=wayland"},
        {nullptr, "x11", nullptr, x11, "XDG_SESSION_TYPE=x11"},
        {"", "tty", nullptr, x11, "XDG_SESSION_TYPE=tty"},
        {nullptr, nullptr, nullptr, x11, "no WAYLAND_DISPLAY or XDG_SESSION_TYPE"},
        {"wayland-1", "wayland", "x11", x11, "forced by the test switch"},
        {nullptr, "x11", "wayland", wayland, "forced by the test switch"},
        {nullptr, "x11", "gnome-please", x11, "XDG_SESSION_TYPE=x11"},
    };
    for (const auto& c : cases) {
        const auto choice = chooseSession(c.display, c.type, c.forced);
        SCOPED_TRACE(std::string(c.display ? c.display : "null") + " " + (c.type ? c.type : "null") + " " +
                     (c.forced ? c.forced : "null"));
        EXPECT_EQ(choice.backEnd, c.backEnd);
        EXPECT_EQ(choice.reason, c.reason);
    }
}

}  // namespace
}  // namespace quillbin::app
