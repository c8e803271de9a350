// The GNOME back end's decisions that need no shell: which sessions are GNOME
// Shell on Wayland, how a hotkey preset is named to the shell, and which form
// of a copy a GNOME 43 copy carries.
#include <gtest/gtest.h>

#include "platform/gnome/gnome_hotkey_service.h"
#include "platform/gnome/gnome_pasteboard.h"
#include "platform/gnome/gnome_session.h"

namespace quillbin::gnome {
namespace {

TEST(GnomeSession, IsGnomeShellOnWaylandOnlyWithGnomeInTheDesktopListAndAWaylandSession) {
    struct Case {
        const char* desktop;
        const char* waylandDisplay;
        const char* sessionType;
        bool gnome;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"GNOME", "wayland-0", "wayland", true},
             {"ubuntu:GNOME", "wayland-0", nullptr, true},
             {"GNOME-Classic:GNOME", nullptr, "wayland", true},
             {"GNOME", nullptr, "x11", false},         // GNOME on Xorg: the X11 back end
             {"GNOME", "", "x11", false},
             {"KDE", "wayland-0", "wayland", false},
             {"GNOMEish", "wayland-0", "wayland", false},  // a whole name, not a prefix
             {nullptr, "wayland-0", "wayland", false},
             {"", "wayland-0", "wayland", false},
         }) {
        EXPECT_EQ(isGnomeShellOnWayland(c.desktop, c.waylandDisplay, c.sessionType), c.gnome)
            << (c.desktop ? c.desktop : "(unset)") << " " << (c.waylandDisplay ? c.waylandDisplay : "(unset)");
    }
}

TEST(GnomeHotKey, PresetsAreNamedInGtkAcceleratorNotation) {
    using namespace carbon_modifier;
    EXPECT_EQ(acceleratorFor(virtual_key::v, command | shift), "<Shift><Super>v");
    EXPECT_EQ(acceleratorFor(virtual_key::v, command | option), "<Alt><Super>v");
    EXPECT_EQ(acceleratorFor(virtual_key::v, control | shift), "<Control><Shift>v");
    EXPECT_EQ(acceleratorFor(virtual_key::grave, command), "<Super>grave");
    EXPECT_EQ(acceleratorFor(virtual_key::v, 0), "v");
    EXPECT_EQ(acceleratorFor(42, command), std::nullopt);           // a key no preset uses
    EXPECT_EQ(acceleratorFor(virtual_key::v, 0x4000), std::nullopt);  // an unknown modifier bit
}

TEST(GnomePasteboard, OneFormPerCopyTextFirstThenPictureThenFiles) {
    auto bytes = std::make_shared<const Bytes>();
    using Formats = GnomePasteboard::Formats;
    EXPECT_EQ(GnomePasteboard::offeredForm(Formats{{"text/html", bytes}, {"text/plain;charset=utf-8", bytes},
                                                   {"text/rtf", bytes}}),
              "text/plain;charset=utf-8");
    EXPECT_EQ(GnomePasteboard::offeredForm(Formats{{"image/tiff", bytes}, {"image/png", bytes}}), "image/png");
    EXPECT_EQ(GnomePasteboard::offeredForm(Formats{{"text/uri-list", bytes}, {"image/png", bytes}}), "image/png");
    EXPECT_EQ(GnomePasteboard::offeredForm(Formats{{"text/uri-list", bytes}}), "text/uri-list");
    EXPECT_EQ(GnomePasteboard::offeredForm(Formats{{"text/html", bytes}}), "text/html");
    EXPECT_EQ(GnomePasteboard::offeredForm(Formats{{"application/x-unknown", bytes}}), std::nullopt);
    EXPECT_EQ(GnomePasteboard::offeredForm(Formats{}), std::nullopt);
}

}  // namespace
}  // namespace quillbin::gnome
