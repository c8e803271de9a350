// Saving the clipboard image into the file manager's folder.
#include <variant>

#include "finder_paste/finder_image_paster.h"
#include "finder_paste/new_file.h"
#include "finder_paste/pasted_image_name.h"
#include "image/bitmap.h"
#include "platform/log_messages.h"
#include "platform/platform_texts.h"

namespace quillbin {

namespace {

constexpr Seconds kSelectionDelay{0.3};

constexpr std::string_view kAutomationMessage = platform_texts::shown(platform_texts::kAutomationMessage);
constexpr std::string_view kAutomationInformative = platform_texts::shown(platform_texts::kAutomationInformative);

}  // namespace

void FinderImagePaster::saveClipboardImage(const RunningApplication& fileManager) {
    auto png = clipboardPNG();
    if (!png) {
        services_.alerts.beep();
        return;
    }

    std::filesystem::path folder;
    auto found = finderInsertionFolder(fileManager);
    if (auto* path = std::get_if<std::filesystem::path>(&found)) {
        folder = std::move(*path);
    } else if (std::get<FolderError>(found).kind == FolderError::Kind::notAllowed) {
        showAutomationHelp();
        return;
    } else {
        folder = services_.fileManager.desktopFolder();
    }

    if (folder.empty() || folder.is_relative()) {
        // Never a file in whatever the current directory happens to be.
        services_.alerts.beep();
        services_.logger.log(LogLevel::Error, log_message::couldNotSaveImage("no folder to save into"));
        return;
    }
    const auto target = uniquePastedImagePath(folder, pastedImageStem(services_.queue.now()));
    if (auto error = writeNewFile(target, *png)) {
        services_.alerts.beep();
        services_.logger.log(LogLevel::Error, log_message::couldNotSaveImage(*error));
        return;
    }
    services_.logger.log(LogLevel::Default, log_message::savedImage(target.string()));
    services_.queue
        .asyncAfter(kSelectionDelay,
                    [weak = std::weak_ptr(self_), target] {
                        if (auto self = weak.lock()) (*self)->services_.fileManager.select(target);
                    })
        .release();
}

std::optional<Bytes> FinderImagePaster::clipboardPNG() {
    if (auto png = services_.pasteboard.data(pasteboard_type::png); png && !png->empty()) return png;
    auto tiff = services_.pasteboard.data(pasteboard_type::tiff);
    if (!tiff) return std::nullopt;
    auto bitmap = image::decodeTIFF(*tiff);
    if (!bitmap) return std::nullopt;
    Bytes png;
    if (!image::encodePNG(*bitmap, png)) return std::nullopt;
    return png;
}

InsertionFolder FinderImagePaster::finderInsertionFolder(const RunningApplication& fileManager) {
    auto found = services_.fileManager.insertionFolder(fileManager);
    if (auto* error = std::get_if<FolderError>(&found)) {
        services_.logger.log(LogLevel::Error, log_message::folderLookupFailed(error->description));
    }
    return found;
}

void FinderImagePaster::showAutomationHelp() {
    services_.alerts.beep();
    if (shownAutomationHelp_) return;
    shownAutomationHelp_ = true;  // before showing, so no answer brings the alert back
    services_.alerts.bringAppToFront();
    const int answer = services_.alerts.runModal(std::string(kAutomationMessage), std::string(kAutomationInformative),
                                                 platform_texts::settingsAlertButtons());
    if (answer == Alerts::kFirstButton && platform_texts::offersSettings()) {
        services_.fileManager.openAutomationSettings();
    }
}

}  // namespace quillbin
