#pragma once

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

    std::string identifier = "org.example.Files";
    InsertionFolder folder = FolderError{FolderError::Kind::other, "no folder set"};
    std::filesystem::path desktop;
    std::vector<std::string> folderAskedFor;
    std::vector<std::filesystem::path> selected;
    int automationSettingsOpened = 0;
};

}  // namespace quillbin::fake
