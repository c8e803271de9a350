/*
 * Checks how desktop entry files become an application's id and display name. The first tests hand
 * file contents straight to readDesktopEntry, covering the choice of locale and the files to be
 * refused. The fixture then lays out a user and a system directory and looks applications up by
 * desktop id and by window class. The last test reads the machine's own /usr/share, so it depends
 * on what is installed there.
 */
#include "platform/linux/desktop_entries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_dir.h"

namespace quillbin::linux_desktop {
namespace {

// The \s escape must come out as a space, and the CR of each line end must not reach a value. For
// de_DE.UTF-8 the encoding and country are dropped to find Name[de]. For ko_KR the empty exact
// match leads to the plain name, not to Name[ko].
TEST(DesktopEntry, NameInTheLocaleThenThePlainName) {
    const std::string file =
        "# installed by a package\r\n"
        "[Desktop Entry]\r\n"
        "Name=Text Editor\r\n"
        "Name[ko]=텍스트\\s편집기\r\n"
        "Name[ko_KR]=\r\n"
        "Name[de]=Texteditor\r\n"
        "StartupWMClass=gedit\r\n"
        "[Desktop Action new]\r\n"
        "Name[fr]=Nouveau\r\n";
    struct Case {
        const char* locale;
        std::string name;
    } cases[] = {
        {"ko", "텍스트 편집기"},
        {"de_DE.UTF-8", "Texteditor"},
        {"ko_KR", "Text Editor"},  // an empty translation counts as none
        {"fr", "Text Editor"},     // the action's translation is not the application's
        {"C", "Text Editor"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readDesktopEntry(file, c.locale), (DesktopEntryFacts{c.name, "gedit"})) << c.locale;
    }
}

// One bad line anywhere refuses the whole file, even after a valid Name. The NUL sample passes its
// length, 25, because a plain literal would be cut at the NUL.
TEST(DesktopEntry, HiddenMalformedOrNamelessFilesAreNotApplications) {
    for (const char* file : {
             "[Desktop Entry]\nName=Gone\nHidden=true\n",
             "[Other]\nName=Elsewhere\n",
             "Name=Before any group\n[Desktop Entry]\nName=X\n",
             "[Desktop Entry]\nName=X\nnot a key\n",
             "[Desktop Entry]\nName=\xff\xfe\n",
             "[Desktop Entry]\nName=\n",
             "[Desktop Entry\nName=X\n",
             "",
         }) {
        EXPECT_EQ(readDesktopEntry(file, "ko"), std::nullopt) << file;
    }
    // A NUL byte ends the value rather than reaching the name.
    EXPECT_EQ(readDesktopEntry(std::string_view("[Desktop Entry]\nName=A\0B\n", 25), "ko"),
              (DesktopEntryFacts{"A", std::nullopt}));
}

class DesktopEntriesTest : public testing::Test {
protected:
    void SetUp() override {
        // The same id exists in both directories with different names, so a lookup shows which
        // file won.
        user.write("applications/org.example.Notes.desktop",
                   "[Desktop Entry]\nName=Notes (mine)\nName[ko]=메모\nStartupWMClass=NotesWindow\n");
        // A subdirectory becomes part of the id, joined with a dash: kde4/viewer.desktop is
        // kde4-viewer.
        user.write("applications/kde4/viewer.desktop", "[Desktop Entry]\nName=Viewer\n");
        system.write("applications/org.example.Notes.desktop", "[Desktop Entry]\nName=Notes (system)\n");
        system.write("applications/org.example.Gallery.desktop", "[Desktop Entry]\nName=Gallery\n");
        system.write("applications/calc.desktop", "[Desktop Entry]\nName=Calculator\nHidden=true\n");
        system.write("applications/broken.desktop", "[Desktop Entry]\nName=Broken\nno equals sign\n");
        // Never opened: reading a FIFO would wait for a writer.
        mkfifo((system.path() / "applications" / "pipe.desktop").c_str(), 0600);
    }
    // Declared before entries, whose initializer uses both paths.
    TempDir user, system;
    // Constructed before SetUp() writes the files, so the lookups must see files added after
    // construction. The user directory comes first and therefore wins.
    DesktopEntries entries{{user.path(), system.path()}, "ko"};
};

// The id is accepted with or without its .desktop suffix, and the answer carries it without.
TEST_F(DesktopEntriesTest, FindsByDesktopIdWithUserFilesHidingSystemOnes) {
    EXPECT_EQ(entries.byDesktopId("org.example.Notes"), (DesktopApp{"org.example.Notes", "메모"}));
    EXPECT_EQ(entries.byDesktopId("org.example.Gallery.desktop"), (DesktopApp{"org.example.Gallery", "Gallery"}));
    EXPECT_EQ(entries.byDesktopId("kde4-viewer"), (DesktopApp{"kde4-viewer", "Viewer"}));
    EXPECT_EQ(entries.byDesktopId("calc"), std::nullopt);
    EXPECT_EQ(entries.byDesktopId("broken"), std::nullopt);
    EXPECT_EQ(entries.byDesktopId("pipe"), std::nullopt);
}

// NotesWindow matches through StartupWMClass. Gallery declares no class, so it is found by its
// full id or the id's last part, ignoring case. The hidden calc entry stays unfound here too.
TEST_F(DesktopEntriesTest, FindsByWindowClass) {
    EXPECT_EQ(entries.byWindowClass("NotesWindow"), (DesktopApp{"org.example.Notes", "메모"}));
    EXPECT_EQ(entries.byWindowClass("ORG.EXAMPLE.GALLERY"), (DesktopApp{"org.example.Gallery", "Gallery"}));
    EXPECT_EQ(entries.byWindowClass("gallery"), (DesktopApp{"org.example.Gallery", "Gallery"}));
    EXPECT_EQ(entries.byWindowClass("Calc"), std::nullopt);
    EXPECT_EQ(entries.byWindowClass("Unknown"), std::nullopt);
}

// Needs Mousepad, with its Korean translation, and FeatherPad installed under /usr/share; it fails
// on a machine without them.
TEST(DesktopEntries, ReadsTheEditorsInstalledFromDebian) {
    DesktopEntries installed{{"/usr/share"}, "ko_KR.UTF-8"};
    EXPECT_EQ(installed.byWindowClass("Mousepad"), (DesktopApp{"org.xfce.mousepad", "마우스패드"}));
    EXPECT_EQ(installed.byWindowClass("featherpad"), (DesktopApp{"featherpad", "FeatherPad"}));
}

}  // namespace
}  // namespace quillbin::linux_desktop
