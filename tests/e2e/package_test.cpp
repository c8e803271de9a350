// The Debian package scripts/package builds: unpacked with dpkg -x into a
// temporary root, checked for its files and for test switches in the program,
// and the installed program run once in the private X session.
#include <fstream>
#include <iterator>

#include "quillbin_session.h"

namespace quillbin::e2e {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> builtPackage() {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(QUILLBIN_PACKAGE_DIR, error)) {
        if (entry.path().extension() == ".deb") return entry.path();
    }
    return std::nullopt;
}

class Package : public QuillbinSession {
protected:
    void SetUp() override {
        QuillbinSession::SetUp();
        const auto deb = builtPackage();
        ASSERT_TRUE(deb) << "no .deb in " << QUILLBIN_PACKAGE_DIR << " (the package_build test makes it)";
        root = session->root() / "installed";
        ASSERT_EQ(run("dpkg-x", {"dpkg", "-x", deb->string(), root.string()}), 0);
    }

    // Runs a program in the session to its end; its exit status.
    int run(const std::string& name, std::vector<std::string> argv, std::string* log = nullptr) {
        Process* process = session->start(name, std::move(argv));
        if (!process) return -1;
        const int status = process->wait(kDeadline).value_or(-1);
        if (log) *log = process->log();
        return status;
    }

    fs::path root;
};

TEST_F(Package, InstallsTheProgramWithoutTestSwitchesAndItsDesktopFiles) {
    for (const char* file : {"usr/bin/quillbin", "usr/libexec/quillbin/quillbin-desktop",
                             "usr/share/applications/quillbin.desktop",
                             "usr/share/icons/hicolor/scalable/apps/quillbin.svg",
                             "usr/share/metainfo/io.github.quillbin.Quillbin.metainfo.xml",
                             "usr/share/dbus-1/interfaces/io.github.quillbin.Quillbin.xml",
                             "usr/share/man/man1/quillbin.1.gz", "usr/share/doc/quillbin/copyright",
                             "usr/share/doc/quillbin/changelog.gz",
                             // The shell extension, in the form Debian 12's GNOME 43 loads.
                             "usr/share/gnome-shell/extensions/quillbin@quillbin.github.io/extension.js",
                             "usr/share/gnome-shell/extensions/quillbin@quillbin.github.io/metadata.json"}) {
        EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
    }

    for (const char* file : {"usr/bin/quillbin", "usr/libexec/quillbin/quillbin-desktop"}) {
        std::ifstream program(root / file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(program), {}};
        ASSERT_FALSE(bytes.empty()) << file;
        EXPECT_EQ(bytes.find("QUILLBIN_TEST_"), std::string::npos) << file << " reads a test switch";
    }
    // The command a key binding runs loads no toolkit, no display library and
    // no bus library: the C library alone.
    std::string libraries;
    EXPECT_EQ(run("ldd", {"ldd", (root / "usr/bin/quillbin").string()}, &libraries), 0);
    EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    for (const char* library : {"libQt6", "libxcb", "libX11", "libwayland", "libsystemd", "libdbus", "libstdc++"}) {
        EXPECT_EQ(libraries.find(library), std::string::npos) << libraries;
    }
    std::string man;
    EXPECT_EQ(run("man", {"sh", "-c", "gzip -dc \"$0\" | grep -c 'quillbin list --dmenu'",
                          (root / "usr/share/man/man1/quillbin.1.gz").string()},
                  &man),
              0)
        << man;

    std::string log;
    EXPECT_EQ(run("validate", {"appstreamcli", "validate", "--no-net",
                               (root / "usr/share/metainfo/io.github.quillbin.Quillbin.metainfo.xml").string()},
                  &log),
              0)
        << log;
    EXPECT_EQ(run("version", {(root / "usr/bin/quillbin").string(), "--version"}, &log), 0);
    EXPECT_EQ(log, "quillbin " QUILLBIN_VERSION "\n");
    EXPECT_EQ(run("help", {(root / "usr/bin/quillbin").string(), "--help"}, &log), 0);
    EXPECT_NE(log.find("Usage: quillbin"), std::string::npos) << log;
}

TEST_F(Package, TheControlFieldsNameTheFontsAndWhatEachDesktopNeeds) {
    std::string fields;
    const auto deb = builtPackage()->string();
    ASSERT_EQ(run("fields", {"dpkg-deb", "-f", deb, "Recommends", "Suggests", "Description"}, &fields), 0);
    for (const char* expected :
         {"Recommends: fonts-noto-cjk | fonts-nanum, fonts-noto-color-emoji, at-spi2-core, qt6-wayland, "
          "xdg-desktop-portal\n",
          "Suggests: xdg-desktop-portal-kde | xdg-desktop-portal-gnome\n", "Description: searchable clipboard history",
          "clipboard manager"}) {
        EXPECT_NE(fields.find(expected), std::string::npos) << expected << "\n" << fields;
    }
}

TEST_F(Package, TheInstalledProgramKeepsACopyInItsHistory) {
    Process* quillbin = session->start("installed-quillbin", {(root / "usr/bin/quillbin").string()});
    ASSERT_TRUE(quillbin);
    // Copied again until it shows: the program does not say when it watches the
    // clipboard (that line is a test switch), and a copy before that is not news.
    const std::string text = "from the installed package";
    const auto file = writeFile("copied.txt", text);
    auto topIsText = [&] {
        const auto entries = history();
        return entries && !entries->empty() && entriesWithText(boost::json::array{(*entries)[0]}, text).size() == 1;
    };
    bool top = false;
    const auto giveUp = std::chrono::steady_clock::now() + 2 * kDeadline;
    while (!top && quillbin->running() && std::chrono::steady_clock::now() < giveUp) {
        xclipCopy("UTF8_STRING", file);
        top = waitFor(topIsText, 3s);
    }
    EXPECT_TRUE(top) << quillbin->log();
    EXPECT_TRUE(quillbin->running()) << quillbin->log();
}

}  // namespace
}  // namespace quillbin::e2e
