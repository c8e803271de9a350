#pragma once

#include "platform/file_manager_bridge.h"

namespace quillbin::x11 {

// The file manager over the session bus (org.freedesktop.FileManager1): the
// folder of the active window where the file manager publishes its windows'
// locations, and ShowItems to select a file. Nothing here starts a file manager
// to ask it something.
class X11FileManagerBridge final : public FileManagerBridge {
public:
    bool isFileManager(const RunningApplication& app) override;
    InsertionFolder insertionFolder(const RunningApplication& app) override;
    // XDG_DESKTOP_DIR; the home folder when that folder does not exist.
    std::filesystem::path desktopFolder() override;
    void select(const std::filesystem::path& file) override;
    // File managers have no setting for which programs may ask them for their
    // folder, so there is nothing to open.
    void openAutomationSettings() override {}
};

}  // namespace quillbin::x11
