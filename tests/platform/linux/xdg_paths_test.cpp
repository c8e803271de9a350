/*
 * Checks how folders are derived from HOME, the XDG variables and user-dirs.dirs. The environment
 * belongs to the whole process and isn't restored, so each test first sets the variables it
 * depends on.
 */
#include "platform/linux/xdg_paths.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace quillbin::linux_desktop {
namespace {

TEST(UserDirs, TheDesktopFolderFollowsUserDirsAsItChanges) {
    TempDir home;
    // Points HOME and the configuration at a temporary folder, so the real user's settings can't
    // affect the result.
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    // Without user-dirs.dirs, and with a value that is no folder.
    EXPECT_EQ(desktopDir(), home.path() / "Desktop");
    home.write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/\"\n");
    EXPECT_EQ(desktopDir(), home.path() / "Desktop");
    // Each step rewrites the file of the running program.
    struct Step {
        std::string text;
        std::filesystem::path expected;
    } steps[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/바탕 화면\"\n", home.path() / "바탕 화면"},
        {"# moved\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"/srv/desk/\"\n", "/srv/desk"},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", home.path()},
    };
    // No step creates its folder, so the configured path is returned without having to exist.
    // $HOME is expanded, and the trailing slash of "/srv/desk/" is dropped.
    for (const auto& step : steps) {
        home.write("config/user-dirs.dirs", step.text);
        EXPECT_EQ(desktopDir(), step.expected) << step.text;
    }
}

TEST(XdgPaths, RelativeOrEmptyVariablesFallBackToHome) {
    setenv("HOME", "/home/tester", 1);
    setenv("XDG_DATA_HOME", "relative/data", 1);
    setenv("XDG_CONFIG_HOME", "", 1);
    // The relative entry in the middle is skipped without ending the list, and the user's own data
    // folder goes first.
    setenv("XDG_DATA_DIRS", "/opt/share:relative:/usr/share", 1);
    EXPECT_EQ(quillbinDataDir(), "/home/tester/.local/share/Quillbin");
    EXPECT_EQ(quillbinConfigDir(), "/home/tester/.config/Quillbin");
    EXPECT_EQ(dataDirs(), (std::vector<std::filesystem::path>{"/home/tester/.local/share", "/opt/share",
                                                               "/usr/share"}));
    // The new value must show at once, so the variable can't be cached from the earlier call.
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(quillbinDataDir(), "/data/Quillbin");
}

}  // namespace
}  // namespace quillbin::linux_desktop
