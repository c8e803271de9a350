// Which applications count as file managers, and which folder a file manager's
// published window locations give for the active window.
#include <gtest/gtest.h>

#include "platform/linux/file_manager_identity.h"

namespace quillbin::linux_desktop {
namespace {

TEST(FileManagerIdentity, CommonFileManagersByDesktopIdOrWindowClass) {
    // The list mixes full desktop ids, a desktop file name and bare window classes, so a lookup
    // must accept the same program in each of these forms.
    for (const char* id : {"org.gnome.Nautilus", "Nautilus", "org.gnome.Nautilus.desktop", "org.kde.dolphin", "dolphin",
                           "Nemo", "Thunar", "org.xfce.Thunar", "Pcmanfm", "pcmanfm-qt", "Caja", "caja-browser"}) {
        EXPECT_TRUE(isKnownFileManager(id)) << id;
    }
    // A suffix with nothing before it is no name, and "nautilus-preview" shows that merely
    // starting with a known name is not enough.
    for (const char* id : {"", ".desktop", "org.gnome.TextEditor", "nautilus-preview", "files", "quillbin"}) {
        EXPECT_FALSE(isKnownFileManager(id)) << id;
    }
}

TEST(FileManagerIdentity, TheActiveWindowsFirstLocalLocation) {
    WindowLocations locations;
    // Window 7 has two local folders and the first must win, with its percent escapes decoded as
    // UTF-8: %20 becomes a space and %22 a quote.
    locations.byXid = {{7, {"file:///home/u/%EC%82%AC%EC%A7%84%20%22a%22", "file:///tmp"}},
                       {8, {"trash:///"}},
                       {9, {}}};
    EXPECT_EQ(chooseFolder(locations, 7).path, "/home/u/사진 \"a\"");
    // Window 8 has only a non-file location, 9 an empty list, and 10 and 0 no entry; each must
    // come back with a reason instead of a path.
    for (std::uint32_t xid : {8u, 9u, 10u, 0u}) {
        const auto choice = chooseFolder(locations, xid);
        EXPECT_FALSE(choice.path) << xid;
        EXPECT_FALSE(choice.failure.empty()) << xid;
    }
}

TEST(FileManagerIdentity, WindowNamesAreBelievedForASingleWindowOnly) {
    WindowLocations one;
    one.byName = {{"/org/gnome/Nautilus/window/1", {"file:///srv/share"}}};
    EXPECT_EQ(chooseFolder(one, 7).path, "/srv/share");

    WindowLocations two = one;
    // With two names nothing says which belongs to window 7, so no folder is given.
    two.byName["/org/gnome/Nautilus/window/2"] = {"file:///tmp"};
    EXPECT_FALSE(chooseFolder(two, 7).path);
    EXPECT_FALSE(chooseFolder(WindowLocations{}, 7).path);
}

}  // namespace
}  // namespace quillbin::linux_desktop
