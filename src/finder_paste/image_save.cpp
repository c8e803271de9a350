// Saving the clipboard image into the file manager's folder.
#include <utility>
#include <variant>

#include "finder_paste/finder_image_paster.h"
#include "finder_paste/new_file.h"
#include "finder_paste/pasted_image_name.h"
#include "image/convert.h"
#include "platform/log_messages.h"
#include "platform/platform_texts.h"

namespace quillbin {

namespace {

constexpr Seconds kSelectionDelay{0.3};
// A file manager that has not opened the offered file by then is not going to
// for this press (it has copied the offer already or never will): the picture
// goes back on the clipboard all the same.
constexpr Seconds kOfferDeadline{5};
// Marks the file offer as this program's own passing write, so that history
// keepers (this program's store included) leave it out.
constexpr std::string_view kTransientType = "org.nspasteboard.TransientType";

constexpr std::string_view kAutomationMessage = platform_texts::shown(platform_texts::kAutomationMessage);
constexpr std::string_view kAutomationInformative = platform_texts::shown(platform_texts::kAutomationInformative);

}  // namespace

void FinderImagePaster::saveClipboardImage(const RunningApplication& fileManager) {
    auto png = clipboardPNG();
    if (!png) {
        services_.alerts.beep();
        return;
    }
    if (services_.fileManager.pastesFileOffers()) {
        offerToFileManager(*png);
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
                    lifetime_.guard([this, target] { services_.fileManager.select(target); }))
        .release();
}

void FinderImagePaster::offerToFileManager(const Bytes& png) {
    if (clipboardToRestore_) restoreClipboard();  // an earlier offer still out: that picture first
    const auto folder = services_.fileManager.newOfferFolder();
    if (!folder) {
        services_.alerts.beep();
        services_.logger.log(LogLevel::Error, log_message::couldNotSaveImage("no private folder for the file offer"));
        return;
    }
    // A fresh folder: the name is free, and it is the name the file manager gives the copy.
    const auto stem = pastedImageStem(services_.queue.now());
    lastOfferNumber_ = stem == lastOfferStem_ ? lastOfferNumber_ + 1 : 1;
    lastOfferStem_ = stem;
    const auto file =
        *folder / (lastOfferNumber_ == 1 ? stem + ".png" : stem + " " + std::to_string(lastOfferNumber_) + ".png");
    if (auto error = writeNewFile(file, png)) {
        services_.alerts.beep();
        services_.logger.log(LogLevel::Error, log_message::couldNotSaveImage(*error));
        return;
    }

    std::vector<SavedFormat> saved;
    for (const auto& type : services_.pasteboard.types()) {
        if (type == pasteboard_type::string) {
            if (auto text = services_.pasteboard.string()) saved.push_back({type, std::move(text), {}});
        } else if (auto bytes = services_.pasteboard.data(type)) {
            saved.push_back({type, std::nullopt, std::move(*bytes)});
        }
    }
    clipboardToRestore_ = std::move(saved);
    services_.pasteboard.clearContents();
    services_.pasteboard.writeFilePaths({file.string()});
    services_.pasteboard.setData(Bytes{'1'}, kTransientType);
    offerChangeCount_ = services_.pasteboard.changeCount();
    services_.logger.log(LogLevel::Default, log_message::savedImage(file.string()));

    auto restore = lifetime_.guard([this] { restoreClipboard(); });
    // The file manager opens the file to copy it once it has read the offer.
    offerOpened_ = services_.fileManager.whenOpened(file, [this, restore] {
        // Later, not from inside the watch that is being cancelled.
        services_.queue.async(restore);
    });
    offerDeadline_ = services_.queue.asyncAfter(kOfferDeadline, [this, restore] {
        services_.logger.log(LogLevel::Error,
                             log_message::couldNotSaveImage("the file manager did not take the offered file"));
        restore();
    });
    services_.keyTap.giveBack();
}

void FinderImagePaster::restoreClipboard() {
    offerOpened_.cancel();
    offerDeadline_.cancel();
    auto saved = std::exchange(clipboardToRestore_, std::nullopt);
    // A copy made since (by the user, in any program) is not overwritten.
    if (!saved || services_.pasteboard.changeCount() != offerChangeCount_) return;
    services_.pasteboard.clearContents();
    for (auto& format : *saved) {
        if (format.text) {
            services_.pasteboard.setString(std::move(*format.text));
        } else {
            services_.pasteboard.setData(std::move(format.bytes), format.type);
        }
    }
}

std::optional<Bytes> FinderImagePaster::clipboardPNG() {
    if (auto png = services_.pasteboard.data(pasteboard_type::png); png && !png->empty()) return png;
    auto tiff = services_.pasteboard.data(pasteboard_type::tiff);
    if (!tiff) return std::nullopt;
    Bytes png;
    if (!image::convertTIFFToPNG(*tiff, png)) return std::nullopt;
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
