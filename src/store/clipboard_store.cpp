// The store's list: creation and loading, de-duplicating insertion, moving to the
// top, the item limit, observers and saving.
#include "store/clipboard_store.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <set>

#include "base/shared_instance.h"
#include "platform/log_messages.h"
#include "files/atomic_file_writer.h"
#include "files/files.h"
#include "store/iso_date.h"

namespace quillbin {

namespace {

ClipboardStore* gShared = nullptr;

constexpr Seconds kPollInterval{0.4};
constexpr Seconds kSaveDelay{0.5};
// A burst of changes postpones the save by kSaveDelay at each change, but
// never beyond this from the first unsaved one: a crash loses at most that.
constexpr Seconds kLongestSaveWait{5.0};
constexpr std::int64_t kDefaultMaxItems = 500;

}  // namespace

ClipboardStore::ClipboardStore(StoreServices services, std::filesystem::path baseDir)
    : services_(services),
      baseDir_(std::move(baseDir)),
      imagesDir_(baseDir_ / "images"),
      dbPath_(baseDir_ / "history.json") {
    // Failure is tolerated here: later writes then fail quietly as well.
    files::makePrivateDirectory(baseDir_);
    files::makePrivateDirectory(imagesDir_);
    if (const int removed = files::removeStaleTemporaries(dbPath_); removed > 0) {
        log(LogLevel::Default, log_message::staleTemporariesRemoved(removed));
    }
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
        case files::ReadResult::failed: setHistoryAside("read error"); return;
        case files::ReadResult::notRegular: setHistoryAside("not a regular file"); return;
        case files::ReadResult::ok: break;
    }
    auto decoded = codec_.decode(bytes.view());
    if (!decoded) {
        setHistoryAside("undecodable");
        return;
    }
    items_ = std::move(*decoded);
    giveRepeatedIdsFreshOnes();
    // The lookup table is built at the first capture, not here: loading stays
    // as fast as reading the file.
    index_.invalidate();
}

void ClipboardStore::giveRepeatedIdsFreshOnes() {
    // Ids are unique in every file this program writes; a hand-edited one may
    // repeat them. Sorted copies find repeats without a table in the common case.
    std::vector<Uuid> ids;
    ids.reserve(items_.size());
    for (const auto& item : items_) ids.push_back(item.id);
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.begin(), ids.end()) == ids.end()) return;

    std::set<Uuid> seen(ids.begin(), ids.end());  // every id in use, fresh ones included
    std::set<Uuid> met;
    std::size_t renewed = 0;
    for (auto& item : items_) {
        if (met.insert(item.id).second) continue;
        do item.id = Uuid::random();
        while (!seen.insert(item.id).second);
        met.insert(item.id);
        ++renewed;
    }
    log(LogLevel::Default, log_message::repeatedIdsRenewed(renewed));
    scheduleSave();  // so the file is repaired too
}

void ClipboardStore::log(LogLevel level, std::string_view message) {
    if (services_.logger) services_.logger->log(level, message);
}

void ClipboardStore::setHistoryAside(std::string_view why) {
    // Keep the file for the user; the history starts empty. Should that fail, the
    // store never overwrites it.
    const std::string stem = dbPath_.string() + ".unreadable-" + iso_date::compactStamp(services_.queue.now());
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::filesystem::path target = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
        if (files::renameNoReplace(dbPath_, target)) {
            log(LogLevel::Error, log_message::historyKeptAside(why, target.filename().string()));
            setAsideHistory_ = std::move(target);
            return;
        }
        if (errno != EEXIST) break;
    }
    log(LogLevel::Error, log_message::historyLeftInPlace(why));
    savingBlocked_ = true;
}

Cancellable ClipboardStore::observe(std::function<void()> onChange) { return observers_.add(std::move(onChange)); }

void ClipboardStore::notify() { observers_.notify(); }

void ClipboardStore::start() {
    // Where the platform reports changes, the store does not wake up while
    // nothing happens, and a lone copy is read at once; changes closer together
    // than the poll interval are still taken as one, as with the poll.
    changeReports_ = services_.pasteboard.notifyChanges([this] { onChangeReported(); });
    if (!changeReports_) timer_ = services_.queue.repeating(kPollInterval, [this] { tick(); });
    capture(services_.pasteboard);
}

void ClipboardStore::onChangeReported() {
    if (timer_) return;  // a check is due already; it reads the latest contents
    const TimePoint now = services_.queue.now();
    // A throttle: at most one check per interval. A change after a quiet
    // interval is read on the next turn of the queue; one within an interval
    // of the last check waits for that interval's end.
    Seconds wait{0};
    if (lastCheck_ && now - *lastCheck_ < kPollInterval) wait = kPollInterval - (now - *lastCheck_);
    timer_ = services_.queue.asyncAfter(wait, [this] {
        timer_.release();
        lastCheck_ = services_.queue.now();
        tick();
    });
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
        // The rich forms travel together: a copy that brings either replaces
        // both, so what is offered back always comes from one copy.
        if (item.rtf || item.html) {
            items_[*match].rtf = std::move(item.rtf);
            items_[*match].html = std::move(item.html);
        }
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
    const TimePoint now = services_.queue.now();
    if (!firstUnsavedChange_) firstUnsavedChange_ = now;
    const Seconds untilLatest = kLongestSaveWait - (now - *firstUnsavedChange_);
    const Seconds delay = std::max(Seconds{0}, std::min(kSaveDelay, untilLatest));
    // Replacing the handle cancels the save scheduled before.
    pendingSave_ = services_.queue.asyncAfter(delay, [this] { saveNow(); });
}

void ClipboardStore::saveNow() {
    firstUnsavedChange_.reset();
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
    static const std::vector<std::string> types(pasteboard_type::concealedMarkers().begin(),
                                                pasteboard_type::concealedMarkers().end());
    return types;
}

}  // namespace quillbin
