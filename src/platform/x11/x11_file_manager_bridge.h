#pragma once

#include "platform/file_manager_bridge.h"

namespace quillbin::x11 {

// The file manager over the session bus (org.freedesktop.FileManager1): the
// folder of the active window where the file manager publishes its windows'
// locations, and ShowItems to select a file. Nothing here starts a file manager
// to ask it something.
//
// Most file managers on X11 publish no locations (Thunar, Nemo, Caja) or have no
// such service (PCManFM), so the picture is offered to the file manager's own
// paste instead (pastesFileOffers): it copies the file into the folder it shows
// and selects it, whichever file manager it is.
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

    bool pastesFileOffers() override { return true; }
    // Under $XDG_RUNTIME_DIR (else the data folder), mode 0700; folders of
    // offers older than an hour are removed on the way.
    std::optional<std::filesystem::path> newOfferFolder() override;
    // inotify on the file.
    Cancellable whenOpened(const std::filesystem::path& file, std::function<void()> opened) override;
};

}  // namespace quillbin::x11
