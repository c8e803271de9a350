/*
 * Checks the login item that is kept as a desktop entry file in an autostart folder. Registering
 * writes the file, unregistering removes it, and the status is expected to follow what the file
 * says. Success comes back as an empty optional and failure as a text. Each test works in a
 * temporary folder, so the user's own autostart entries stay untouched.
 */
#include "platform/linux/xdg_autostart_login_item.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "temp_dir.h"

namespace quillbin::linux_desktop {
namespace {

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(XdgAutostartLoginItem, RegisterWritesTheEntryUnregisterRemovesItAndStatusFollows) {
    TempDir dir;
    // Neither folder exists yet, so registering has to create both.
    const auto entry = dir.path() / "config" / "autostart" / "quillbin.desktop";
    XdgAutostartLoginItem item(entry, "/opt/quill bin/quillbin");
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    EXPECT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    // Exec is a command line, so a path with a space needs quotes. TryExec is a single path and
    // stands without them.
    EXPECT_EQ(readText(entry),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Quillbin\n"
              "Comment=Clipboard history\n"
              "Exec=\"/opt/quill bin/quillbin\"\n"
              "TryExec=/opt/quill bin/quillbin\n"
              "Icon=quillbin\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");

    EXPECT_EQ(item.unregisterItem(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

TEST(XdgAutostartLoginItem, AnEntrySwitchedOffWithHiddenIsNotEnabledAndRegisteringReplacesIt) {
    // Hidden counts with spaces around the equals sign and with a CRLF ending, but only in the
    // main group: under [Desktop Action x] it changes nothing. A line that can't be parsed makes
    // the entry not registered, while an empty file is enabled. Exec isn't compared with the
    // item's own program.
    struct Case {
        const char* text;
        LoginItemStatus status;
    } cases[] = {
        {"[Desktop Entry]\nExec=quillbin\nHidden=true\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nHidden = true\r\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nHidden=false\n", LoginItemStatus::enabled},
        {"[Desktop Entry]\nExec=quillbin\nnot a key file line\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nExec=quillbin\n[Desktop Action x]\nHidden=true\n", LoginItemStatus::enabled},
        {"", LoginItemStatus::enabled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        const auto entry = dir.write("quillbin.desktop", c.text);
        XdgAutostartLoginItem item(entry, "/usr/bin/quillbin");
        EXPECT_EQ(item.status(), c.status);
        // Registering must overwrite the existing file, not leave it because one is there.
        if (c.status == LoginItemStatus::notRegistered) {
            EXPECT_EQ(item.registerItem(), std::nullopt);
            EXPECT_EQ(item.status(), LoginItemStatus::enabled);
        }
    }
}

// A dollar sign becomes \$ by quoting and \\$ in the file. One backslash is doubled twice and ends
// up as four. A percent sign is doubled just once, as %%, because a single one would start a field
// code.
TEST(XdgAutostartLoginItem, ExecQuotesReservedCharactersAndRefusesLineBreaks) {
    // The Exec line as written in the file: argument quoting, then the key
    // file's string escapes (a backslash doubled).
    struct Case {
        std::string path;
        std::optional<std::string> execLine;
    } cases[] = {
        {"/usr/bin/quillbin", "\"/usr/bin/quillbin\""},
        {"/home/a b/$HOME/`x`/100%/q\"t", "\"/home/a b/\\\\$HOME/\\\\`x\\\\`/100%%/q\\\\\"t\""},
        {"/odd\\dir/quillbin", "\"/odd\\\\\\\\dir/quillbin\""},
        {"/line\nbreak", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto text = XdgAutostartLoginItem::entryText(c.path);
        // Compares presence first, so that execLine is dereferenced below only when it holds a
        // value.
        ASSERT_EQ(text.has_value(), c.execLine.has_value());
        if (text) {
            // The line breaks on both sides make this match the whole line, so that TryExec or
            // extra text at the end can't pass for it.
            EXPECT_NE(text->find("\nExec=" + *c.execLine + "\n"), std::string::npos) << *text;
        }
    }
}

TEST(XdgAutostartLoginItem, FailuresComeBackAsTextsAndChangeNothing) {
    TempDir dir;
    // A regular file where the autostart folder should be.
    dir.write("autostart", "not a folder");
    XdgAutostartLoginItem blocked(dir.path() / "autostart" / "quillbin.desktop", "/usr/bin/quillbin");
    // The parent folder can't be created where a file of that name stands, and the text must name
    // the path concerned.
    const auto error = blocked.registerItem();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("autostart"), std::string::npos) << *error;

    XdgAutostartLoginItem unknownProgram(dir.path() / "quillbin.desktop", "");
    // With an empty program path there is nothing to start, so registering reports an error and
    // writes no entry.
    EXPECT_TRUE(unknownProgram.registerItem());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "quillbin.desktop"));
}

}  // namespace
}  // namespace quillbin::linux_desktop
