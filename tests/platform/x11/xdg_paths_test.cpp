/*
 * Checks how the user's folders are worked out, from the text of a user-dirs file and from the XDG
 * environment variables, with defaults under the home folder.
 */
#include "platform/x11/xdg_paths.h"

#include <gtest/gtest.h>

namespace quillbin::x11 {
namespace {

// $HOME is expanded and escaped quotes are undone, but the result has to be absolute. The key must
// match in full, so XDG_DESKTOP_DIRX is not taken for XDG_DESKTOP_DIR.
TEST(UserDirs, DesktopEntryIsExpandedAndValidated) {
    const std::filesystem::path home = "/home/me";
    struct Case {
        std::string text;
        std::optional<std::filesystem::path> expected;
    };
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/바탕 화면\"\n", home / "바탕 화면"},
        {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"/srv/desk\"\n", "/srv/desk"},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", home},
        {"XDG_DESKTOP_DIR=\"relative/desk\"\n", std::nullopt},
        {"XDG_DESKTOP_DIRX=\"$HOME/x\"\n", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOME/a\\\"b\"\n", home / "a\"b"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseUserDir(c.text, "XDG_DESKTOP_DIR", home), c.expected) << c.text;
    }
}

TEST(XdgPaths, RelativeOrEmptyVariablesFallBackToHome) {
    setenv("HOME", "/home/tester", 1);
    setenv("XDG_DATA_HOME", "relative/data", 1);
    setenv("XDG_CONFIG_HOME", "", 1);
    setenv("XDG_DATA_DIRS", "/opt/share:relative:/usr/share", 1);
    EXPECT_EQ(quillbinDataDir(), "/home/tester/.local/share/Quillbin");
    EXPECT_EQ(quillbinConfigDir(), "/home/tester/.config/Quillbin");
    // The user's data folder leads the list, and the relative entry is dropped from it.
    EXPECT_EQ(dataDirs(), (std::vector<std::filesystem::path>{"/home/tester/.local/share", "/opt/share",
                                                               "/usr/share"}));
    // The variable is read at each call, so the new value shows at once.
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(quillbinDataDir(), "/data/Quillbin");
}

}  // namespace
}  // namespace quillbin::x11
