// Capture: turning what another application put on the clipboard into an entry.
#include <cstring>

#include "store/clipboard_store.h"
#include "files/files.h"
#include "image/picture_to_keep.h"
#include "store/html_text.h"
#include "store/sha256.h"
#include "text/utf8.h"
#include "text/unicode.h"

namespace quillbin {

namespace {

constexpr std::size_t kMaxRtfBytes = 2'000'000;
// The conversion buffer is kept between captures up to this size (a 4K
// screenshot fits); a larger picture's memory goes back after its capture.
constexpr std::size_t kKeptBufferBytes = std::size_t{48} << 20;

bool isIgnoredType(const std::string& type) {
    for (const auto& marker : ClipboardStore::ignoredTypes()) {
        if (type == marker || text::canonicallyEqual(type, marker)) return true;
    }
    return false;
}

std::string_view lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return path;
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool ClipboardStore::offersIgnoredType(Pasteboard& pasteboard) {
    for (const auto& type : pasteboard.types()) {
        if (isIgnoredType(type)) return true;
    }
    return false;
}

void ClipboardStore::capture(Pasteboard& pasteboard) {
    if (offersIgnoredType(pasteboard)) return;
    std::optional<std::string> source;
    if (auto app = services_.workspace.frontmostApplication(); app && !app->name.empty()) {
        source = std::move(app->name);
        utf8::sanitize(*source);
    }
    (void)captureFrom(pasteboard, source);
}

std::optional<Uuid> ClipboardStore::record(Pasteboard& offer, std::optional<std::string> source) {
    if (offersIgnoredType(offer)) return std::nullopt;
    if (source) utf8::sanitize(*source);
    if (!captureFrom(offer, source) || items_.empty()) return std::nullopt;
    return items_.front().id;
}

bool ClipboardStore::captureFrom(Pasteboard& pasteboard, const std::optional<std::string>& source) {
    auto newItem = [&](Kind kind) {
        ClipItem item;
        item.id = Uuid::random();
        item.kind = kind;
        item.date = services_.queue.now();
        item.sourceApp = source;
        return item;
    };

    if (auto paths = pasteboard.filePaths(); !paths.empty()) {
        ClipItem item = newItem(Kind::files);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (i > 0) item.text += '\n';
            item.text += lastPathComponent(paths[i]);
        }
        item.filePaths = std::move(paths);
        // Paths are bytes on Linux; the history file holds UTF-8 only.
        for (auto& path : item.filePaths) utf8::sanitize(path);
        utf8::sanitize(item.text);
        add(std::move(item));
        return true;
    }

    if (auto string = pasteboard.string(); string && !text::isBlank(*string)) {
        ClipItem item = newItem(Kind::text);
        item.text = std::move(*string);
        utf8::sanitize(item.text);
        if (auto rtf = pasteboard.data(pasteboard_type::rtf); rtf && rtf->size() <= kMaxRtfBytes) {
            item.rtf = std::move(rtf);
        }
        if (auto html = pasteboard.data(pasteboard_type::html)) item.html = htmlFromClipboard(*html);
        add(std::move(item));
        return true;
    }

    return captureImage(pasteboard, source);
}

bool ClipboardStore::captureImage(Pasteboard& pasteboard, const std::optional<std::string>& source) {
    const bool captured = captureImageWithBuffers(pasteboard, source);
    if (pngBuffer_.capacity() > kKeptBufferBytes) Bytes().swap(pngBuffer_);
    return captured;
}

bool ClipboardStore::captureImageWithBuffers(Pasteboard& pasteboard, const std::optional<std::string>& source) {
    auto data = pasteboard.data(pasteboard_type::png);
    if (!data) data = pasteboard.data(pasteboard_type::tiff);
    if (!data) return false;

    // A PNG is kept as it came once it reads whole; other forms become PNG.
    // Either way the pixels are never held whole.
    const auto picture = image::pictureToKeep(*data, pngBuffer_);
    if (!picture) return false;

    std::string hash = sha256Hex(picture->png);
    if (hash.empty()) return false;
    index_.ensureBuilt(items_);
    if (auto existing = index_.findImage(items_, hash)) {
        moveToTop(*existing, source);
        return true;
    }

    std::string fileName = Uuid::random().toString() + ".png";
    if (!files::writeNewFile(imagesDir_ / fileName, picture->png)) return false;

    ClipItem item;
    item.id = Uuid::random();
    item.kind = Kind::image;
    item.text = "이미지 " + std::to_string(picture->width) + "×" + std::to_string(picture->height);
    item.imageFile = std::move(fileName);
    item.imageHash = std::move(hash);
    item.date = services_.queue.now();
    item.sourceApp = source;
    add(std::move(item));
    return true;
}

}  // namespace quillbin
