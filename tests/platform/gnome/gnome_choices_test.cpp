// The GNOME back end's decisions that need no shell: which sessions are GNOME
// Shell on Wayland, how a hotkey preset is named to the shell, and which form
// of a copy a GNOME 43 copy carries.
#include <gtest/gtest.h>

#include "platform/gnome/gnome_hotkey_service.h"
#include "platform/gnome/gnome_pasteboard.h"
#include "platform/gnome/gnome_session.h"

namespace quillbin::gnome {
namespace {

// The desktop list is split at colons and must contain GNOME as a whole entry. Either a Wayland
// display or a session type of "wayland" is enough when the other is unset, and an empty display
// name counts as no display.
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

// The modifiers come out in a fixed order, whatever the order of the flags: Control before Shift,
// and Shift or Alt before Super. A key without modifiers is just its name.
TEST(GnomeHotKey, PresetsAreNamedInGtkAcceleratorNotation) {
    using namespace carbon_modifier;
    EXPECT_EQ(acceleratorFor(virtual_key::v, command | shift), "<Shift><Super>v");
    EXPECT_EQ(acceleratorFor(virtual_key::v, command | option), "<Alt><Super>v");
    EXPECT_EQ(acceleratorFor(virtual_key::v, control | shift), "<Control><Shift>v");
    EXPECT_EQ(acceleratorFor(virtual_key::grave, command), "<Super>grave");
    EXPECT_EQ(acceleratorFor(virtual_key::v, 0), "v");
    // An unknown key or modifier gives no accelerator at all, rather than one that leaves the
    // unknown part out and would name a different shortcut.
    EXPECT_EQ(acceleratorFor(42, command), std::nullopt);           // a key no preset uses
    EXPECT_EQ(acceleratorFor(virtual_key::v, 0x4000), std::nullopt);  // an unknown modifier bit
}

// Just one form can be carried, so each set of contents below checks one choice: plain text wins
// over HTML and RTF, PNG over TIFF, and a picture over a file list. HTML is used when it is all
// there is, and an unknown type gives nothing.
TEST(GnomePasteboard, OneFormPerCopyTextFirstThenPictureThenFiles) {
    using Contents = GnomePasteboard::Contents;
    const Bytes png{0x89, 'P', 'N', 'G'};
    const Bytes tiff{'I', 'I', '*', 0};
    Contents richText;
    richText.text = "plain";
    richText.data[std::string(pasteboard_type::html)] = Bytes{'<', 'b', '>'};
    richText.data[std::string(pasteboard_type::rtf)] = Bytes{'{', '}'};
    Contents pictures;
    pictures.data[std::string(pasteboard_type::tiff)] = tiff;
    pictures.data[std::string(pasteboard_type::png)] = png;
    Contents filesAndPicture;
    filesAndPicture.filePaths = {"/tmp/a b.txt"};
    filesAndPicture.data[std::string(pasteboard_type::png)] = png;
    Contents files;
    // The space in this path shows that the file list is made of percent-encoded URLs, each ended
    // by CRLF.
    files.filePaths = {"/tmp/a b.txt"};
    Contents htmlOnly;
    htmlOnly.data[std::string(pasteboard_type::html)] = Bytes{'<', 'b', '>'};
    Contents unknownOnly;
    unknownOnly.data["application/x-unknown"] = Bytes{1};
    struct Case {
        const Contents& contents;
        std::optional<std::string> target;
        // Left empty in the rows without a target, where it is not compared.
        std::string bytes;
    };
    for (const auto& c : std::initializer_list<Case>{
             {richText, "text/plain;charset=utf-8", "plain"},
             {pictures, "image/png", std::string(png.begin(), png.end())},
             {filesAndPicture, "image/png", std::string(png.begin(), png.end())},
             {files, "text/uri-list", "file:///tmp/a%20b.txt\r\n"},
             {htmlOnly, "text/html", "<b>"},
             {unknownOnly, std::nullopt, ""},
             {Contents{}, std::nullopt, ""},
         }) {
        const auto form = GnomePasteboard::offeredForm(c.contents);
        // An assertion, not an expectation: once the targets agree, a form implies that c.target
        // has a value, so it can be dereferenced below.
        ASSERT_EQ(form ? std::optional(form->target) : std::nullopt, c.target);
        if (form) {
            EXPECT_EQ(std::string(form->bytes->begin(), form->bytes->end()), c.bytes) << *c.target;
        }
    }
}

}  // namespace
}  // namespace quillbin::gnome
