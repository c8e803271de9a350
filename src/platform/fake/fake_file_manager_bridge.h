/*
 * Answers file manager queries from fields the test sets and records what it was asked to do.
 * Offer folders are the exception: they are really created on disk. One file is watched at a time,
 * from whenOpened() until its handle cancels, and simulateOpened() plays the opening.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/file_manager_bridge.h"

namespace quillbin::fake {

// A file manager known by its identifier, showing `folder`.
class FakeFileManagerBridge final : public FileManagerBridge {
public:
    bool isFileManager(const RunningApplication& app) override { return app.identifier == identifier; }
    InsertionFolder insertionFolder(const RunningApplication& app) override {
        folderAskedFor.push_back(app.identifier);
        return folder;
    }
    std::filesystem::path desktopFolder() override { return desktop; }
    void select(const std::filesystem::path& file) override { selected.push_back(file); }
    void openAutomationSettings() override { ++automationSettingsOpened; }

    bool pastesFileOffers() override { return offersFiles; }
    std::optional<std::filesystem::path> newOfferFolder() override {
        if (!offerRoot) return std::nullopt;
        // Counted up first, so the folders under the root are named 1, 2, 3 and no two offers from
        // this object share one.
        auto made = *offerRoot / std::to_string(++offerFolders);
        std::filesystem::create_directories(made);
        return made;
    }
    Cancellable whenOpened(const std::filesystem::path& file, std::function<void()> opened) override {
        watched = file;
        onOpened = std::make_shared<std::function<void()>>(std::move(opened));
        return Cancellable([this, current = onOpened] {
            // Clears the watch only if it is still this one: cancelling an older handle after a
            // second whenOpened() must not remove the newer handler.
            if (onOpened == current) onOpened.reset();
        });
    }
    // The file manager opens the watched file (nothing when no watch is left).
    void simulateOpened() {
        // The local copy keeps the function alive while it runs, even if the handler cancels its
        // own watch and so resets `onOpened`.
        if (auto handler = onOpened) (*handler)();
    }

    std::string identifier = "org.example.Files";
    bool offersFiles = false;
    std::optional<std::filesystem::path> offerRoot;
    int offerFolders = 0;
    std::filesystem::path watched;
    std::shared_ptr<std::function<void()>> onOpened;
    // An error until a test sets a folder, so the failure path is the default.
    InsertionFolder folder = FolderError{FolderError::Kind::other, "no folder set"};
    std::filesystem::path desktop;
    std::vector<std::string> folderAskedFor;
    std::vector<std::filesystem::path> selected;
    int automationSettingsOpened = 0;
};

}  // namespace quillbin::fake
