// The real program in a real X session records what other applications copy.
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <csignal>
#include <fstream>

#include "quillbin_session.h"
#include "test_images.h"

namespace quillbin::e2e {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// Base64 takes 4 characters for every 3 bytes begun: 4 bytes give 4 * ((4 + 2) / 3) = 8.
// EVP_EncodeBlock also writes a terminating NUL after them, which lands on the string's own
// terminator, so the size needs no extra byte.
std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                    reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    return out;
}

// Gives lowercase hex, high half of each byte first, so 0xAF becomes "af"; the tests compare it
// with imageHash as a string.
std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string hex;
    for (unsigned char byte : digest) {
        static constexpr char digits[] = "0123456789abcdef";
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// The error_code overload turns a missing folder into an empty list instead of an exception.
// Directory order is unspecified, so callers may index the result only when it holds one file.
std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) files.push_back(entry.path());
    return files;
}

json::array stringArray(const std::vector<std::string>& items) {
    json::array array;
    for (const auto& item : items) array.emplace_back(item);
    return array;
}

class Capture : public QuillbinSession {
protected:
    void SetUp() override {
        QuillbinSession::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the program would be started on a session that was not set up.
        if (HasFatalFailure()) return;
        quillbin = startQuillbin("quillbin", {"QUILLBIN_TEST_LOG_HISTORY=1"});
        ASSERT_NE(quillbin, nullptr);
    }
    // Set for each test by SetUp; a test that restarts the program must point this at the new
    // process, or later log output comes from the stopped one.
    Process* quillbin = nullptr;
};

TEST_F(Capture, KoreanTextIsRecordedExactlyAsCopied) {
    // The leading spaces, final newline and decomposed e + U+0301 would each be lost or changed if
    // the text were trimmed or Unicode-normalised on its way into the history.
    const std::string text = "  안녕하세요, 클립보드!\n둘째 줄 🎉 e\u0301\n";
    xclipCopy("UTF8_STRING", writeFile("korean.txt", text));
    auto entry = waitForTopText(text);
    ASSERT_TRUE(entry) << quillbin->log();
    EXPECT_EQ(entry->at("kind"), "text");
    EXPECT_FALSE(entry->contains("rtf"));
    EXPECT_FALSE(entry->contains("sourceApp")) << "no window is active in the session";
    EXPECT_EQ(entry->at("filePaths"), json::array());
    EXPECT_EQ(entry->at("pinned"), false);
}

// A PNG is kept byte for byte (its hash is that of the offered file), so the
// same file offered again is the same entry; a TIFF or a BMP becomes a PNG of
// its own, the same for the same pixels.
TEST_F(Capture, APngIsKeptAsOfferedAndATiffOrABmpBecomesAPng) {
    Picture picture;
    const fs::path png = session->root() / "picture.png";
    const fs::path tiff = session->root() / "picture.tiff";
    ASSERT_TRUE(writePng(picture, png) && writeTiff(picture, tiff));
    const std::string imageText = "이미지 4×3";

    xclipCopy("image/png", png);
    auto first = waitForTopText(imageText);
    ASSERT_TRUE(first) << quillbin->log();
    // Another entry has to take the top first. Otherwise the next wait for the image text would be
    // met at once by the old entry, and would prove nothing about the second copy.
    xclipCopy("UTF8_STRING", writeFile("between.txt", "between"));
    ASSERT_TRUE(waitForTopText("between"));
    xclipCopy("image/png", png);
    auto again = waitForTopText(imageText);
    ASSERT_TRUE(again) << "the same PNG moves the entry back to the top";
    EXPECT_EQ(again->at("id"), first->at("id"));
    // A single file here shows that the repeated copy reused the stored picture and left no second
    // file behind.
    auto images = filesIn(dataDir() / "images");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(fileText(images[0]), fileText(png));
    EXPECT_EQ(again->at("imageFile"), json::value(images[0].filename().string()));
    EXPECT_EQ(again->at("imageHash"), json::value(sha256Hex(fileText(png))));
    EXPECT_EQ(again->at("kind"), "image");

    xclipCopy("UTF8_STRING", writeFile("between2.txt", "between again"));
    ASSERT_TRUE(waitForTopText("between again"));
    xclipCopy("image/tiff", tiff);
    auto fromTiff = waitForTopText(imageText);
    ASSERT_TRUE(fromTiff) << quillbin->log();
    images = filesIn(dataDir() / "images");
    ASSERT_EQ(images.size(), 2u);
    // The entry names its own file, which picks out the converted picture whatever order the
    // folder is listed in.
    const fs::path converted = dataDir() / "images" / fromTiff->at("imageFile").as_string().c_str();
    // These eight bytes are the PNG signature; the hash below is then checked against the
    // converted file, not the TIFF that was offered.
    EXPECT_EQ(fileText(converted).substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(fromTiff->at("imageHash"), json::value(sha256Hex(fileText(converted))));

    // The same pixels as a BMP, written by GTK's gdk-pixbuf (as X11 programs
    // offer image/bmp): the same PNG, so the TIFF's entry moves up.
    const fs::path bmp = session->root() / "picture.bmp";
    Process* writer = session->start(
        "gdk-pixbuf-bmp", {"/usr/bin/python3", "-c",
                           "import sys, gi; gi.require_version('GdkPixbuf', '2.0'); from gi.repository import GdkPixbuf;"
                           "GdkPixbuf.Pixbuf.new_from_file(sys.argv[1]).savev(sys.argv[2], 'bmp', [], [])",
                           png.string(), bmp.string()});
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(writer->wait(kDeadline), 0) << writer->log();
    // Confirms the helper really wrote a BMP, so that the match below comes from converting one.
    ASSERT_EQ(fileText(bmp).substr(0, 2), "BM");
    xclipCopy("UTF8_STRING", writeFile("between3.txt", "between once more"));
    ASSERT_TRUE(waitForTopText("between once more"));
    xclipCopy("image/bmp", bmp);
    auto fromBmp = waitForTopText(imageText);
    ASSERT_TRUE(fromBmp) << quillbin->log();
    EXPECT_EQ(fromBmp->at("id"), fromTiff->at("id"));
    EXPECT_EQ(filesIn(dataDir() / "images").size(), 2u);
}

TEST_F(Capture, FileUriListBecomesOneFilesEntry) {
    const fs::path dir = session->root() / "files";
    // The list mixes in a comment line and a web address, which must both be dropped, and
    // percent-encoded names: %20 is a space and %EB%AC%B8%EC%84%9C is the UTF-8 of 문서. The entry's
    // text is the decoded file names, one to a line.
    const std::string list =
        "# two files\r\n"
        "file://" + dir.string() + "/a%20b.txt\r\n"
        "https://example.com/not-a-file\r\n"
        "file://" + dir.string() + "/%EB%AC%B8%EC%84%9C.pdf\r\n";
    xclipCopy("text/uri-list", writeFile("list.uris", list));
    auto entry = waitForTopText("a b.txt\n문서.pdf");
    ASSERT_TRUE(entry) << quillbin->log();
    EXPECT_EQ(entry->at("kind"), "files");
    EXPECT_EQ(entry->at("filePaths"), stringArray({(dir / "a b.txt").string(), (dir / "문서.pdf").string()}));
}

TEST_F(Capture, RtfOfferedBesideTextIsKeptWithIt) {
    struct Case {
        std::string mime, text, rtf;
    };
    // Each case has its own text, so the wait in the second round cannot be satisfied by the entry
    // from the first.
    for (const Case& c : {Case{"text/rtf", "굵은 글씨", "{\\rtf1\\ansi {\\b bold}}"},
                          Case{"application/rtf", "기울임", "{\\rtf1\\ansi {\\i italic}}"}}) {
        auto* client = offer({"--text", c.text, "--data", c.mime, c.rtf});
        ASSERT_NE(client, nullptr);
        auto entry = waitForTopText(c.text);
        ASSERT_TRUE(entry) << c.mime << "\n" << quillbin->log();
        EXPECT_EQ(entry->at("kind"), "text");
        EXPECT_EQ(entry->at("rtf"), json::value(base64(c.rtf))) << c.mime;
    }
}

TEST_F(Capture, PasswordManagerSecretIsSkippedUntilCopiedPlainly) {
    const std::string secret = "hunter2-비밀";
    auto* client = offer({"--text", secret, "--data", "x-kde-passwordManagerHint", "secret"});
    ASSERT_NE(client, nullptr);
    // The program has looked at the hint once the client served it.
    ASSERT_TRUE(waitFor([&] { return client->log().find("served x-kde-passwordManagerHint") != std::string::npos; },
                        kDeadline))
        << client->log();
    // That something was not recorded cannot be waited for. A later copy reaching the top shows
    // the program has moved past the secret, so its absence can then be checked once.
    xclipCopy("UTF8_STRING", writeFile("marker.txt", "after the secret"));
    ASSERT_TRUE(waitForTopText("after the secret")) << quillbin->log();
    EXPECT_TRUE(entriesWithText(*history(), secret).empty()) << "the secret was recorded";
    // The client logs the targets it serves, so this checks that the text was never even
    // requested, which is stricter than its not being kept.
    EXPECT_EQ(client->log().find("served text/plain"), std::string::npos) << "the secret was read";

    // The same hint type with another value: the value decides, not the presence of the hint.
    offer({"--text", secret, "--data", "x-kde-passwordManagerHint", "public"});
    ASSERT_TRUE(waitForTopText(secret)) << "the same text without the secret hint is recorded";
}

TEST_F(Capture, SourceAppIsTheActiveWindowsDesktopName) {
    // StartupWMClass ties this file to the window class used below, and the two names differ so
    // that the result shows which language was chosen.
    const std::string desktopFile =
        "[Desktop Entry]\nType=Application\nName=Notes\nName[ko]=메모\nExec=notes\nStartupWMClass=NotesWindow\n";
    fs::create_directories(session->dataHome() / "applications");
    std::ofstream(session->dataHome() / "applications/org.example.Notes.desktop") << desktopFile;
    // The program reads the user's language from the environment at start.
    quillbin->stop();
    // The first instance had to be stopped beforehand, since a second one in the same session
    // exits and leaves recording to it. The locale ko_KR has no exact match in the desktop file
    // and falls back to Name[ko].
    quillbin = startQuillbin("quillbin-ko", {"LC_MESSAGES=ko_KR.UTF-8"});

    offer({"--window", "NotesWindow", "--text", "from the notes app"});
    auto entry = waitForTopText("from the notes app");
    ASSERT_TRUE(entry) << quillbin->log();
    EXPECT_EQ(entry->at("sourceApp"), "메모");
}

TEST_F(Capture, SigtermRightAfterACopyStillSavesIt) {
    auto* client = offer({"--text", "saved on the way out"});
    ASSERT_NE(client, nullptr);
    // Right after the text is in the history the program is still waiting to save it.
    ASSERT_TRUE(waitFor([&] { return quillbin->log().find("test-hook: history changed") != std::string::npos; },
                        kDeadline))
        << client->log() << quillbin->log();
    // The signal must arrive after the entry is in memory but before the delayed save, so the test
    // waits for the log line and not for the history file, which would mean the save had already
    // happened.
    quillbin->signal(SIGTERM);
    EXPECT_EQ(quillbin->wait(kDeadline), 0) << quillbin->log();
    // Read once, without waiting: the process has exited, so whatever it was going to write is
    // already there.
    auto entries = history();
    ASSERT_TRUE(entries);
    EXPECT_EQ(entriesWithText(*entries, "saved on the way out").size(), 1u);
}

TEST_F(Capture, SecondInstanceInTheSameSessionLeavesTheHistoryToTheFirst) {
    xclipCopy("UTF8_STRING", writeFile("first.txt", "first"));
    ASSERT_TRUE(waitForTopText("first")) << quillbin->log();
    // The whole file is compared as bytes after the second instance has exited, so even a rewrite
    // that kept the same entries in another form would show.
    const std::string before = fileText(historyFile());

    // It asks the running one to open its panel, and leaves.
    auto* second = startQuillbin("quillbin-second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->wait(kDeadline), 0) << second->log();
    EXPECT_EQ(fileText(historyFile()), before);

    EXPECT_TRUE(quillbin->running());
    // Being alive is not enough; a new copy shows that the first instance still watches the
    // clipboard after the second has come and gone.
    xclipCopy("UTF8_STRING", writeFile("second.txt", "still recording"));
    EXPECT_TRUE(waitForTopText("still recording")) << quillbin->log();
}

}  // namespace
}  // namespace quillbin::e2e
