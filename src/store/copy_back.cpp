// Putting an entry back on the clipboard.
#include <algorithm>

#include "store/clipboard_store.h"
#include "files/files.h"
#include "image/convert.h"

namespace quillbin {

bool ClipboardStore::copyToPasteboard(const ClipItem& item, bool plainText) {
    Pasteboard& pasteboard = services_.pasteboard;
    switch (item.kind) {
        case Kind::text:
            pasteboard.clearContents();
            if (!plainText && item.rtf) pasteboard.setData(*item.rtf, pasteboard_type::rtf);
            if (!plainText && item.html) {
                pasteboard.setData(Bytes(item.html->begin(), item.html->end()), pasteboard_type::html);
            }
            pasteboard.setString(item.text);
            break;
        case Kind::image: {
            const auto path = imagePath(item);
            if (!path) return false;
            auto png = files::readBytes(*path);
            if (!png) return false;
            // Row by row; a picture too large for an uncompressed TIFF goes as PNG only.
            std::optional<Bytes> tiff = image::convertPNGToTIFF(*png);
            pasteboard.clearContents();
            pasteboard.setData(std::move(*png), pasteboard_type::png);
            if (tiff) pasteboard.setData(std::move(*tiff), pasteboard_type::tiff);
            break;
        }
        case Kind::files:
            if (item.filePaths.empty()) return false;
            pasteboard.clearContents();
            pasteboard.writeFilePaths(item.filePaths);
            break;
    }
    // Our own write is not a new copy for the next tick.
    lastChangeCount_ = pasteboard.changeCount();

    if (const auto index = indexOf(item.id)) {
        const auto at = items_.begin() + static_cast<std::ptrdiff_t>(*index);
        std::rotate(items_.begin(), at, at + 1);
        items_.front().date = services_.queue.now();
        notify();
        scheduleSave();
    }
    return true;
}

}  // namespace quillbin
