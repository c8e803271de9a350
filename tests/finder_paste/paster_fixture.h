/*
 * Sets up the image paster on fake services and real temporary folders, so that a test can send a
 * key press and see what it leads to. A press goes through the fake key tap and returns its
 * verdict at once; saving, offering and giving back happen only when the test drains or advances
 * the fake queue, which also serves as the clock. Tests steer the paster by changing the public
 * fakes and read the results from the same fakes and from the folders. The paster works on these
 * fakes, so they must outlive it.
 */
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "finder_paste/finder_image_paster.h"
#include "image/bitmap.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_alerts.h"
#include "platform/fake/fake_file_manager_bridge.h"
#include "platform/fake/fake_key_tap.h"
#include "platform/fake/fake_logger.h"
#include "platform/fake/fake_main_queue.h"
#include "platform/fake/fake_pasteboard.h"
#include "platform/fake/fake_user_defaults.h"
#include "platform/fake/fake_workspace.h"

namespace quillbin::fake {
// Lets GoogleTest print a log line readably in failures. It has to be in the namespace of
// FakeLogger, because GoogleTest finds it by argument-dependent lookup.
inline void PrintTo(const FakeLogger::Line& line, std::ostream* out) {
    *out << (line.level == LogLevel::Error ? "error: " : "default: ") << line.message;
}
}  // namespace quillbin::fake

namespace quillbin::testing {

namespace fs = std::filesystem;
using fake::FakeLogger;

// The paster on the fake platform, trusted and with its tap installed; the file
// manager is in front showing `folder`, a PNG is on the clipboard, nothing is
// focused. Real files in a fresh temporary folder.
class PasterFixture : public ::testing::Test {
public:  // the case table reaches in
    static constexpr std::int64_t kFileManagerPid = 4242;
    // Too short to decode as a picture, so a test that finds these bytes in a saved file shows
    // that PNG data was copied and not encoded again.
    inline static const Bytes kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3};

    PasterFixture() {
        std::string pattern = (fs::temp_directory_path() / "quillbin-paste-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        folder = root / "folder";
        fs::create_directories(folder);
        fs::create_directories(root / "Desktop");
        fileManager.folder = folder;
        fileManager.desktop = root / "Desktop";
        // The front app borrows the bridge's identifier, which is how the paster can tell that the
        // file manager is in front.
        workspace.frontmost = RunningApplication{"Files", fileManager.identifier, kFileManagerPid};
        pasteboard.simulateCopy({.data = {{std::string(pasteboard_type::png), kPng}}});
        paster = std::make_unique<FinderImagePaster>(FinderImagePasterServices{
            queue, pasteboard, workspace, defaults, accessibility, keyTap, fileManager, alerts, logger});
        paster->sync(true);
        // Installing the tap logs that the paster is active. Clearing that line lets tests compare
        // the whole log, starting from the press.
        logger.lines.clear();
    }
    ~PasterFixture() override {
        // The paster goes first, while the key tap it takes down is still there.
        paster.reset();
        std::error_code ignored;
        // The error code overload keeps a failed cleanup from throwing out of the destructor.
        fs::remove_all(root, ignored);
    }

    // A 2×2 picture with transparency, and its TIFF form.
    static image::Bitmap picture() {
        // The last pixel has alpha 0 but a color of 10, 20, 30, so a conversion that drops the
        // color of transparent pixels is noticed.
        return {2, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 0}};
    }
    static Bytes tiff() { return image::encodeTIFF(picture()).value(); }

    static KeyEvent commandV(std::uint64_t flags = key_flag::command) {
        return {KeyEventType::keyDown, key_code::v, false, flags};
    }
    KeyVerdict press(const KeyEvent& event = commandV()) { return keyTap.press(event); }

    // The chord is caught and the queued save has run.
    void pasteAndSave() {
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_EQ(press(), KeyVerdict::swallow);
        queue.drain();
    }

    static std::vector<fs::path> filesIn(const fs::path& dir) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
        // Directory iteration has no fixed order, so the paths are sorted to make comparisons
        // repeatable.
        std::sort(files.begin(), files.end());
        return files;
    }
    // A file that cannot be opened gives empty bytes, so a missing file shows up as a mismatch and
    // not as an exception.
    static Bytes readBytes(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    int beeps() const { return int(std::count(alerts.calls.begin(), alerts.calls.end(), "beep")); }

    fs::path root;
    fs::path folder;
    fake::FakeMainQueue queue;
    fake::FakePasteboard pasteboard;
    fake::FakeWorkspace workspace;
    fake::FakeUserDefaults defaults;
    fake::FakeAccessibility accessibility;
    fake::FakeKeyTap keyTap;
    fake::FakeFileManagerBridge fileManager;
    fake::FakeAlerts alerts;
    fake::FakeLogger logger;
    std::unique_ptr<FinderImagePaster> paster;
};

}  // namespace quillbin::testing
