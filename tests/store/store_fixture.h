/*
 * Gives a test its own temporary folder and fake platform objects, and builds the store over them
 * when asked. A test fills the folder with writeText, calls makeStore, then drives the store
 * through the fakes: copyText offers text on the pasteboard and moves the fake clock forward. The
 * destructor drops the store before it deletes the folder.
 */
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/fake/fake_logger.h"
#include "platform/fake/fake_main_queue.h"
#include "platform/fake/fake_pasteboard.h"
#include "platform/fake/fake_user_defaults.h"
#include "platform/fake/fake_workspace.h"
#include "store/clipboard_store.h"

namespace quillbin::testing {

namespace fs = std::filesystem;

// A fresh data folder per test (real files), the fake platform, and a store
// made on demand so a test can prepare the folder first.
class StoreFixture : public ::testing::Test {
protected:
    StoreFixture() {
        std::string pattern = (fs::temp_directory_path() / "quillbin-store-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so pattern must be a writable string and not a
        // literal.
        root_ = ::mkdtemp(pattern.data());
        baseDir = root_ / "Quillbin";
    }
    ~StoreFixture() override {
        store.reset();
        std::error_code ignored;
        // A test may have locked root_ itself; without owner access its contents could not be
        // removed.
        fs::permissions(root_, fs::perms::owner_all, ignored);
        fs::remove_all(root_, ignored);
    }

    ClipboardStore& makeStore() {
        // On a second call the new store is built before the old one is destroyed; call
        // store.reset() first if the two must not overlap.
        store = std::make_unique<ClipboardStore>(
            StoreServices{queue, pasteboard, workspace, defaults, &logger, background}, baseDir);
        return *store;
    }

    fs::path historyPath() const { return baseDir / "history.json"; }

    static std::string readText(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static void writeText(const fs::path& path, std::string_view content) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static unsigned mode(const fs::path& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        // Drops the file type bits, so a private regular file reads 0600 and not 0100600.
        return st.st_mode & 07777;
    }

    void copyText(std::string text, std::optional<std::string> app = std::nullopt) {
        if (app) workspace.frontmost = RunningApplication{*app, "", 1};
        fake::FakePasteboard::Offer offer;
        offer.string = std::move(text);
        pasteboard.simulateCopy(std::move(offer));
        queue.advance(Seconds{0.4});
    }

    fs::path root_;
    fs::path baseDir;
    fake::FakeMainQueue queue;
    fake::FakePasteboard pasteboard;
    fake::FakeWorkspace workspace;
    fake::FakeUserDefaults defaults;
    fake::FakeLogger logger;
    // Pictures are kept on the main thread as they come unless a test sets one.
    BackgroundWork* background = nullptr;
    std::unique_ptr<ClipboardStore> store;
};

}  // namespace quillbin::testing
