/*
 * Feeds chooseSession() a table of inputs and checks both the back end it picks and the reason it
 * gives. The rows fix an order of precedence: a recognised test switch wins, then a GNOME desktop
 * in a Wayland session, then the display name, then the session type, with X11 when nothing points
 * to Wayland. The reason names the input that decided, so a row also fails when the right back end
 * is chosen on the wrong grounds.
 */
#include "app/session_choice.h"

#include <gtest/gtest.h>

namespace quillbin::app {
namespace {

TEST(SessionChoice, FromTheDisplayTheSessionTypeTheDesktopAndTheTestSwitch) {
    struct Case {
        const char* display;
        const char* type;
        const char* forced;
        const char* desktop;
        SessionBackEnd backEnd;
        const char* reason;
    };
    constexpr auto x11 = SessionBackEnd::x11;
    constexpr auto wayland = SessionBackEnd::wayland;
    constexpr auto gnome = SessionBackEnd::gnome;
    // A null pointer stands for an unset variable, and an empty display counts as unset too, so
    // the session type decides that row. A switch value that is not recognised, such as
    // "gnome-please", is passed over and the other inputs decide.
    const Case cases[] = {
        {"wayland-1", "wayland", nullptr, nullptr, wayland, "WAYLAND_DISPLAY=wayland-1"},
        {"wayland-0", nullptr, nullptr, nullptr, wayland, "WAYLAND_DISPLAY=wayland-0"},
        // An X11 session with a nested compositor running still has the display set.
        {"wayland-0", "x11", nullptr, nullptr, wayland, "WAYLAND_DISPLAY=wayland-0"},
        {nullptr, "wayland", nullptr, nullptr, wayland, "XDG_SESSION_TYPE=wayland"},
        {"", "wayland", nullptr, nullptr, wayland, "XDG_SESSION_TYPE=wayland"},
        {nullptr, "x11", nullptr, nullptr, x11, "XDG_SESSION_TYPE=x11"},
        {"", "tty", nullptr, nullptr, x11, "XDG_SESSION_TYPE=tty"},
        {nullptr, nullptr, nullptr, nullptr, x11, "no WAYLAND_DISPLAY or XDG_SESSION_TYPE"},
        {"wayland-1", "wayland", "x11", nullptr, x11, "forced by the test switch"},
        {nullptr, "x11", "wayland", nullptr, wayland, "forced by the test switch"},
        {nullptr, "x11", "gnome-please", nullptr, x11, "XDG_SESSION_TYPE=x11"},
        {"wayland-0", "wayland", nullptr, "ubuntu:GNOME", gnome, "XDG_CURRENT_DESKTOP=ubuntu:GNOME"},
        {nullptr, "wayland", nullptr, "GNOME", gnome, "XDG_CURRENT_DESKTOP=GNOME"},
        // GNOME on Xorg is an X11 session; another Wayland desktop is not GNOME's.
        {nullptr, "x11", nullptr, "GNOME", x11, "XDG_SESSION_TYPE=x11"},
        {"wayland-0", "wayland", nullptr, "KDE", wayland, "WAYLAND_DISPLAY=wayland-0"},
        {"wayland-0", "wayland", "x11", "GNOME", x11, "forced by the test switch"},
        {nullptr, "x11", "gnome", nullptr, gnome, "forced by the test switch"},
    };
    for (const auto& c : cases) {
        const auto choice = chooseSession(c.display, c.type, c.forced, c.desktop);
        // std::string must not be built from a null pointer, hence the word "null" for unset
        // inputs.
        SCOPED_TRACE(std::string(c.display ? c.display : "null") + " " + (c.type ? c.type : "null") + " " +
                     (c.forced ? c.forced : "null"));
        EXPECT_EQ(choice.backEnd, c.backEnd);
        EXPECT_EQ(choice.reason, c.reason);
    }
}

}  // namespace
}  // namespace quillbin::app
