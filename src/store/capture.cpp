// Capture: turning what another application put on the clipboard into an entry.
#include <unistd.h>

#include <cstring>

#include "store/clipboard_store.h"
#include "files/files.h"
#include "platform/log_messages.h"
#include "store/html_text.h"
#include "store/picture_file.h"
#include "text/utf8.h"
#include "text/unicode.h"

namespace quillbin {

namespace {

constexpr std::size_t kMaxRtfBytes = 2'000'000;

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

// A copy on its way into the list. Text and files are ready as they are taken
// in; a picture once the worker has checked and written it.
struct ClipboardStore::PendingCopy {
    std::optional<ClipItem> item;
    bool ready = false;
    Recorded done;
    // A picture's part: the offered bytes, the file it goes to, and what the
    // worker made of it.
    std::shared_ptr<const Bytes> offered;
    std::string fileName;
    PictureFile picture;
};

void ClipboardStore::capture(Pasteboard& pasteboard) {
    if (offersIgnoredType(pasteboard)) return;
    std::optional<std::string> source;
    if (auto app = services_.workspace.frontmostApplication(); app && !app->name.empty()) {
        source = std::move(app->name);
        utf8::sanitize(*source);
    }
    takeIn(pasteboard, source, nullptr);
}

void ClipboardStore::captureBeforeExit() {
    services_.pasteboard.finishReading();
    tick();
    if (services_.background) services_.background->finish(kPictureWaitAtExit);
    // A picture the worker had no time for is not kept; the copies after it are.
    const auto before = pending_.size();
    std::erase_if(pending_, [](const auto& copy) { return !copy->ready; });
    if (pending_.size() != before) log(LogLevel::Default, log_message::picturesNotKeptAtExit(before - pending_.size()));
    addPending();
}

void ClipboardStore::record(Pasteboard& offer, std::optional<std::string> source, Recorded done) {
    if (offersIgnoredType(offer)) {
        if (done) done(std::nullopt);
        return;
    }
    if (source) utf8::sanitize(*source);
    takeIn(offer, source, std::move(done));
}

void ClipboardStore::takeIn(Pasteboard& pasteboard, const std::optional<std::string>& source, Recorded done) {
    auto newItem = [&](Kind kind) {
        ClipItem item;
        item.id = Uuid::random();
        item.kind = kind;
        item.date = services_.queue.now();
        item.sourceApp = source;
        return item;
    };
    auto copy = std::make_shared<PendingCopy>();
    copy->done = std::move(done);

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
        copy->item = std::move(item);
    } else if (auto string = pasteboard.string(); string && !text::isBlank(*string)) {
        ClipItem item = newItem(Kind::text);
        item.text = std::move(*string);
        utf8::sanitize(item.text);
        if (auto rtf = pasteboard.data(pasteboard_type::rtf); rtf && rtf->size() <= kMaxRtfBytes) {
            item.rtf = std::move(rtf);
        }
        if (auto html = pasteboard.data(pasteboard_type::html)) item.html = htmlFromClipboard(*html);
        copy->item = std::move(item);
    } else {
        auto data = pasteboard.data(pasteboard_type::png);
        if (!data) data = pasteboard.data(pasteboard_type::tiff);
        if (!data) data = pasteboard.data(pasteboard_type::bmp);
        if (!data) {
            if (copy->done) copy->done(std::nullopt);
            return;
        }
        copy->item = newItem(Kind::image);
        copy->offered = std::make_shared<const Bytes>(std::move(*data));
        copy->fileName = Uuid::random().toString() + ".png";
        pending_.push_back(copy);
        submitPicture(std::move(copy), true);
        return;
    }
    copy->ready = true;
    pending_.push_back(std::move(copy));
    addPending();
}

void ClipboardStore::submitPicture(std::shared_ptr<PendingCopy> copy, bool skipIfKept) {
    // What the worker needs, by value: the history itself stays on this thread.
    auto kept = std::make_shared<KeptPictureHashes>();
    if (skipIfKept) {
        for (const auto& item : items_) {
            if (item.kind == Kind::image && item.imageHash) kept->insert(*item.imageHash);
        }
    }
    auto work = [copy, kept, file = imagesDir_ / copy->fileName, buffer = pngBuffer_] {
        copy->picture = keepPictureFile(*copy->offered, *kept, file, *buffer);
        // The offered bytes go back on the worker, unless they may yet need
        // the check they skipped.
        if (copy->picture.outcome != PictureFile::Outcome::alreadyKept) copy->offered.reset();
    };
    auto done = lifetime_.guard([this, copy] {
        copy->ready = true;
        addPending();
    });
    if (services_.background) {
        services_.background->submit(std::move(work), std::move(done));
    } else {
        work();
        done();
    }
}

void ClipboardStore::addPending() {
    while (!pending_.empty() && pending_.front()->ready) {
        const auto copy = pending_.front();
        if (copy->item && copy->item->kind == Kind::image && !applyPicture(copy)) return;
        pending_.pop_front();
        const bool kept = copy->item.has_value();
        if (kept) add(std::move(*copy->item));
        // Both adding and moving an equal entry up leave it on top.
        if (copy->done) copy->done(kept && !items_.empty() ? std::optional<Uuid>(items_.front().id) : std::nullopt);
    }
}

bool ClipboardStore::applyPicture(const std::shared_ptr<PendingCopy>& pending) {
    using Outcome = PictureFile::Outcome;
    PendingCopy& copy = *pending;
    const PictureFile& picture = copy.picture;
    if (picture.outcome == Outcome::refused || picture.outcome == Outcome::notWritten) {
        copy.item.reset();
        return true;
    }
    index_.ensureBuilt(items_);
    const auto existing = index_.findImage(items_, picture.hash);
    if (picture.outcome == Outcome::alreadyKept && !existing) {
        // Its entry went while the worker hashed it, and these bytes were
        // never checked: back to the worker, in its place among the copies.
        copy.ready = false;
        submitPicture(pending, false);
        return false;
    }
    if (existing) {
        // The entry already kept stands for it (also when an equal picture was
        // kept while this one was on the worker): the new file is not needed.
        if (picture.outcome == Outcome::written) ::unlink((imagesDir_ / copy.fileName).c_str());
        copy.item->imageHash = picture.hash;
        return true;
    }
    ClipItem& item = *copy.item;
    item.text = "이미지 " + std::to_string(picture.width) + "×" + std::to_string(picture.height);
    item.imageFile = copy.fileName;
    item.imageHash = picture.hash;
    return true;
}

}  // namespace quillbin
