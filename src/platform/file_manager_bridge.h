#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "base/cancellable.h"
#include "platform/workspace.h"

namespace quillbin {

// Why the file manager did not tell its folder.
struct FolderError {
    enum class Kind {
        notAllowed,  // it refuses to answer this program
        other,
    };
    Kind kind = Kind::other;
    std::string description;  // what went wrong, for the log
};
using InsertionFolder = std::variant<std::filesystem::path, FolderError>;

// The user's file manager, as far as this program talks to it.
class FileManagerBridge {
public:
    FileManagerBridge() = default;
    FileManagerBridge(const FileManagerBridge&) = delete;
    FileManagerBridge& operator=(const FileManagerBridge&) = delete;
    virtual ~FileManagerBridge() = default;

    virtual bool isFileManager(const RunningApplication& app) = 0;
    // The folder `app` (the file manager in front) would put new items into.
    virtual InsertionFolder insertionFolder(const RunningApplication& app) = 0;
    // Where a file goes when the file manager's folder is unknown: the Desktop.
    virtual std::filesystem::path desktopFolder() = 0;
    // Shows the file selected in the file manager; fire and forget.
    virtual void select(const std::filesystem::path& file) = 0;
    // Opens the place where the user lets this program talk to the file manager.
    virtual void openAutomationSettings() = 0;

    // Where the file managers cannot say which folder they show, the picture is
    // handed to the file manager's own paste instead: written into a private
    // folder and offered on the clipboard as a file to copy.
    virtual bool pastesFileOffers() { return false; }
    // A new, empty folder of this program's own for one offered file; nothing
    // when none can be made.
    virtual std::optional<std::filesystem::path> newOfferFolder() { return std::nullopt; }
    // Calls `opened` once, on the main thread, when some program opens `file`
    // (the file manager copying it), until the handle goes away.
    [[nodiscard]] virtual Cancellable whenOpened(const std::filesystem::path& file, std::function<void()> opened) {
        (void)file;
        (void)opened;
        return {};
    }
};

}  // namespace quillbin
