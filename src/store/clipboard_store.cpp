// The store's list: creation and loading, de-duplicating insertion, moving to the
// top, the item limit, observers and saving.
#include "store/clipboard_store.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>

#include "base/shared_instance.h"
#include "store/atomic_file_writer.h"
#include "store/files.h"
#include "store/iso_date.h"

namespace quillbin {

namespace {

ClipboardStore* gShared = nullptr;

constexpr Seconds kPollInterval{0.4};
constexpr Seconds kSaveDelay{0.5};
constexpr std::int64_t kDefaultMaxItems = 500;
constexpr std::string_view kMaxItemsKey = "maxItems";

}  // namespace

struct ClipboardStore::Observers {
    std::uint64_t next = 0;
    std::map<std::uint64_t, std::function<void()>> callbacks;
};

ClipboardStore::ClipboardStore(StoreServices services, std::filesystem::path baseDir)
    : services_(services),
      baseDir_(std::move(baseDir)),
      imagesDir_(baseDir_ / "images"),
      dbPath_(baseDir_ / "history.json"),
      observers_(std::make_shared<Observers>()) {
    // Failure is tolerated here: later writes then fail quietly as well.
    files::makePrivateDirectory(baseDir_);
    files::makePrivateDirectory(imagesDir_);
    lastChangeCount_ = services_.pasteboard.changeCount();
    load();
}

ClipboardStore::~ClipboardStore() {
    if (gShared == this) gShared = nullptr;
}

ClipboardStore& ClipboardStore::shared() {
    return requireShared(gShared, "ClipboardStore");
}

void ClipboardStore::setShared(ClipboardStore* store) { gShared = store; }

const std::vector<ClipItem>& ClipboardStore::items() const { return items_; }
const std::filesystem::path& ClipboardStore::baseDir() const { return baseDir_; }
const std::filesystem::path& ClipboardStore::imagesDir() const { return imagesDir_; }

void ClipboardStore::load() {
    files::FileContents bytes;
    switch (files::readFile(dbPath_, bytes)) {
        case files::ReadResult::missing: return;
        case files::ReadResult::failed: setHistoryAside(); return;
        case files::ReadResult::ok: break;
    }
    auto decoded = codec_.decode(bytes.view());
    if (!decoded) {
        setHistoryAside();
        return;
    }
    items_ = std::move(*decoded);
    // The lookup table is built at the first capture, not here: loading stays
    // as fast as reading the file.
    index_.invalidate();
}

void ClipboardStore::setHistoryAside() {
    // Keep the file for the user; the history starts empty. Should that fail, the
    // store never overwrites it.
    const std::string stem = dbPath_.string() + ".unreadable-" + iso_date::compactStamp(services_.queue.now());
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::filesystem::path target = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
        if (files::renameNoReplace(dbPath_, target)) {
            setAsideHistory_ = std::move(target);
            return;
        }
        if (errno != EEXIST) break;
    }
    savingBlocked_ = true;
}

Cancellable ClipboardStore::observe(std::function<void()> onChange) {
    const std::uint64_t key = observers_->next++;
    observers_->callbacks.emplace(key, std::move(onChange));
    std::weak_ptr<Observers> weak = observers_;
    return Cancellable([weak, key] {
        if (auto observers = weak.lock()) observers->callbacks.erase(key);
    });
}

void ClipboardStore::notify() {
    // Observers may stop observing (or start) while being told.
    std::vector<std::uint64_t> keys;
    keys.reserve(observers_->callbacks.size());
    for (const auto& [key, callback] : observers_->callbacks) keys.push_back(key);
    auto observers = observers_;
    for (auto key : keys) {
        auto it = observers->callbacks.find(key);
        if (it == observers->callbacks.end()) continue;
        auto callback = it->second;
        callback();
    }
}

void ClipboardStore::start() {
    // Where the platform reports changes, the store does not wake up while
    // nothing happens: a change arms one check an interval later (no later than
    // the poll would have looked), so changes close together are still taken
    // as one, as with the poll.
    changeReports_ = services_.pasteboard.notifyChanges([this] {
        if (!timer_) timer_ = services_.queue.asyncAfter(kPollInterval, [this] {
            timer_.release();
            tick();
        });
    });
    if (!changeReports_) timer_ = services_.queue.repeating(kPollInterval, [this] { tick(); });
    capture(services_.pasteboard);
}

void ClipboardStore::tick() {
    const std::int64_t count = services_.pasteboard.changeCount();
    if (count == lastChangeCount_) return;
    lastChangeCount_ = count;  // first, so a change that capture skips is not retried
    capture(services_.pasteboard);
}

std::optional<std::size_t> ClipboardStore::indexOf(const Uuid& id) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].id == id) return i;
    }
    return std::nullopt;
}

void ClipboardStore::add(ClipItem item) {
    index_.ensureBuilt(items_);
    if (auto match = index_.find(items_, item)) {
        if (item.rtf) items_[*match].rtf = std::move(item.rtf);
        moveToTop(*match, item.sourceApp);
        return;
    }
    index_.insert(item);
    items_.insert(items_.begin(), std::move(item));
    trimItems();
    notify();
    scheduleSave();
}

void ClipboardStore::moveToTop(std::size_t index, const std::optional<std::string>& source) {
    std::rotate(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(index),
                items_.begin() + static_cast<std::ptrdiff_t>(index) + 1);
    ClipItem& item = items_.front();
    item.date = services_.queue.now();
    if (source) item.sourceApp = source;
    notify();
    scheduleSave();
}

std::int64_t ClipboardStore::maxItems() const {
    const auto stored = services_.defaults.integer(kMaxItemsKey);
    return stored && *stored >= 1 ? *stored : kDefaultMaxItems;
}

bool ClipboardStore::trimItems() {
    const std::int64_t limit = maxItems();
    const auto unpinned = std::count_if(items_.begin(), items_.end(),
                                        [](const ClipItem& item) { return !item.pinned; });
    if (unpinned <= limit) return false;
    std::vector<ClipItem> kept;
    kept.reserve(items_.size() - static_cast<std::size_t>(unpinned - limit));
    std::int64_t counted = 0;
    for (auto& item : items_) {
        if (item.pinned || ++counted <= limit) {
            kept.push_back(std::move(item));
        } else {
            removeFiles(item);
            index_.erase(item);
        }
    }
    items_ = std::move(kept);
    return true;
}

void ClipboardStore::trim() {
    if (trimItems()) notify();
}

void ClipboardStore::scheduleSave() {
    // Replacing the handle cancels the save scheduled before.
    pendingSave_ = services_.queue.asyncAfter(kSaveDelay, [this] { saveNow(); });
}

void ClipboardStore::saveNow() {
    if (savingBlocked_) return;
    // Written while it is encoded: the disk is busy with the first pieces while
    // the later ones are made. The file is replaced only once all is on disk.
    files::AtomicFileWriter file(dbPath_);
    const auto write = [&file](std::string_view piece) { return file.write(piece); };
    if (codec_.encode(items_, saveBuffer_, write)) file.commit();
}

std::optional<std::filesystem::path> ClipboardStore::imagePath(const ClipItem& item) const {
    if (!item.imageFile || !files::isBareFileName(*item.imageFile)) return std::nullopt;
    return imagesDir_ / *item.imageFile;
}

void ClipboardStore::removeFiles(const ClipItem& item) {
    // unlink, not remove: a folder that happens to carry the name stays.
    if (auto path = imagePath(item)) ::unlink(path->c_str());
}

const std::vector<std::string>& ClipboardStore::ignoredTypes() {
    static const std::vector<std::string> types = {
        "org.nspasteboard.ConcealedType",
        "org.nspasteboard.TransientType",
        "org.nspasteboard.AutoGeneratedType",
        "com.agilebits.onepassword",
        "de.petermaurer.TransientPasteboardType",
        "Pasteboard generator type",
    };
    return types;
}

}  // namespace quillbin
