/*
 * Checks how an application's display name is found in .desktop files. languageCandidates() turns
 * a locale into the languages to try, desktopEntryName() picks a name from one file's text with
 * them, and DesktopEntries looks through a list of data folders by desktop id or window class.
 */
#include "platform/x11/desktop_entries.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace quillbin::x11 {
namespace {

// Candidates are tried in order and an empty value is passed over: ko_KR is blank, so ko wins,
// with \s read as a space. The French name belongs to an action's group and does not count. A
// hidden entry has no name at all.
TEST(DesktopEntryName, PrefersTheUsersLanguageThenThePlainName) {
    const std::string file =
        "[Desktop Entry]\r\n"
        "Name=Text Editor\r\n"
        "Name[ko]=텍스트\\s편집기\r\n"
        "Name[ko_KR]=\r\n"
        "Name[de]=Texteditor\r\n"
        "[Desktop Action new]\r\n"
        "Name[fr]=Nouveau\r\n";
    EXPECT_EQ(desktopEntryName(file, {"ko_KR", "ko"}), "텍스트 편집기");
    EXPECT_EQ(desktopEntryName(file, {"fr"}), "Text Editor");
    EXPECT_EQ(desktopEntryName(file, {}), "Text Editor");
    EXPECT_EQ(desktopEntryName("[Desktop Entry]\nName=Gone\nHidden=true\n", {}), std::nullopt);
    EXPECT_EQ(desktopEntryName("[Other]\nName=Elsewhere\n", {}), std::nullopt);
}

// The encoding is dropped and the @modifier kept, with the most specific form first. C and POSIX
// name no language, which leaves the plain Name.
TEST(DesktopEntryName, LanguageCandidatesFromLocale) {
    EXPECT_EQ(languageCandidates("ko_KR.UTF-8"), (std::vector<std::string>{"ko_KR", "ko"}));
    EXPECT_EQ(languageCandidates("sr_RS.UTF-8@latin"),
              (std::vector<std::string>{"sr_RS@latin", "sr_RS", "sr@latin", "sr"}));
    EXPECT_EQ(languageCandidates("de"), (std::vector<std::string>{"de"}));
    EXPECT_TRUE(languageCandidates("C.UTF-8").empty());
    EXPECT_TRUE(languageCandidates("POSIX").empty());
}

class DesktopEntriesTest : public testing::Test {
protected:
    void SetUp() override {
        user.write("applications/org.example.Notes.desktop",
                   "[Desktop Entry]\nName=Notes (mine)\nName[ko]=메모\nStartupWMClass=NotesWindow\n");
        // A subfolder becomes part of the id, joined by a dash: kde4-viewer.
        user.write("applications/kde4/viewer.desktop", "[Desktop Entry]\nName=Viewer\n");
        system.write("applications/org.example.Notes.desktop", "[Desktop Entry]\nName=Notes (system)\n");
        system.write("applications/org.example.Gallery.desktop", "[Desktop Entry]\nName=Gallery\n");
        system.write("applications/calc.desktop", "[Desktop Entry]\nName=Calculator\nHidden=true\n");
    }
    TempDir user, system;
    // Declared after the folders because it takes their paths. It is built before SetUp() writes
    // the files, so these tests need the folders to be read later than in the constructor.
    DesktopEntries entries{{user.path(), system.path()}, {"ko"}};
};

// The user's folder comes first in the list, so its Notes hides the system's. The .desktop ending
// is optional in the query and absent from the returned id.
TEST_F(DesktopEntriesTest, FindsByDesktopIdWithUserFilesHidingSystemOnes) {
    EXPECT_EQ(entries.byDesktopId("org.example.Notes"), (DesktopApp{"org.example.Notes", "메모"}));
    EXPECT_EQ(entries.byDesktopId("org.example.Gallery.desktop"), (DesktopApp{"org.example.Gallery", "Gallery"}));
    EXPECT_EQ(entries.byDesktopId("kde4-viewer"), (DesktopApp{"kde4-viewer", "Viewer"}));
    EXPECT_EQ(entries.byDesktopId("calc"), std::nullopt);
}

// StartupWMClass leads to its entry, and so does the id in any case; "gallery" alone is enough for
// org.example.Gallery. The hidden calculator stays unfound here too.
TEST_F(DesktopEntriesTest, FindsByWindowClass) {
    EXPECT_EQ(entries.byWindowClass("NotesWindow"), (DesktopApp{"org.example.Notes", "메모"}));
    EXPECT_EQ(entries.byWindowClass("ORG.EXAMPLE.GALLERY"), (DesktopApp{"org.example.Gallery", "Gallery"}));
    EXPECT_EQ(entries.byWindowClass("gallery"), (DesktopApp{"org.example.Gallery", "Gallery"}));
    EXPECT_EQ(entries.byWindowClass("Calc"), std::nullopt);
    EXPECT_EQ(entries.byWindowClass("Unknown"), std::nullopt);
}

}  // namespace
}  // namespace quillbin::x11
