#pragma once

// Outline of the store's public face, fixed so that the other subsystems can be
// written against it; the implementation may add private members freely.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancellable.h"
#include "base/lifetime.h"
#include "base/observer_list.h"
#include "platform/background_work.h"
#include "platform/logger.h"
#include "platform/main_queue.h"
#include "platform/pasteboard.h"
#include "platform/user_defaults.h"
#include "platform/workspace.h"
#include "image/bitmap.h"
#include "store/clip_item.h"
#include "store/dedup_index.h"
#include "store/history_codec.h"

namespace quillbin {

// The services the store reaches the system through; owned by the shell.
struct StoreServices {
    MainQueue& queue;
    Pasteboard& pasteboard;
    Workspace& workspace;
    UserDefaults& defaults;
    // Where the store reports what it repaired or kept aside; nothing when absent.
    Logger* logger = nullptr;
    // Where offered pictures are checked and written, off the main thread;
    // when absent, on the main thread as they come.
    BackgroundWork* background = nullptr;
};

class ClipboardStore {
public:
    // Creates the data folder with its images folder, removes the temporary
    // files an interrupted save left there, and loads history.json. The caller
    // holds the instance lock, so no other save can be under way.
    ClipboardStore(StoreServices services, std::filesystem::path baseDir);
    ~ClipboardStore();
    ClipboardStore(const ClipboardStore&) = delete;
    ClipboardStore& operator=(const ClipboardStore&) = delete;

    // The process's store, installed by the composition root (tests install their own).
    static ClipboardStore& shared();
    static void setShared(ClipboardStore* store);

    const std::vector<ClipItem>& items() const;
    const std::filesystem::path& baseDir() const;
    const std::filesystem::path& imagesDir() const;

    // Tells `onChange` after every change of items(); stops when the handle goes.
    [[nodiscard]] Cancellable observe(std::function<void()> onChange);

    void start();
    // Before the program exits: waits for a copy the platform is still reading
    // (see Pasteboard::finishReading) and records the clipboard's last change
    // at once, however recently it was looked at; then gives the pictures still
    // being checked a little time (kPictureWaitAtExit) and records those done,
    // each in its place among the copies.
    void captureBeforeExit();
    static constexpr Seconds kPictureWaitAtExit{3.0};
    void saveNow();
    void scheduleSave();
    void trim();

    void deleteItem(const Uuid& id);
    void togglePin(const Uuid& id);
    void clearUnpinned();

    // Records a copy another program hands over directly (not through the
    // clipboard) by the same rules as a copy seen on the clipboard: marker types
    // make it ignored, an equal entry moves to the top. `done` is told the
    // entry's id, or nothing when the offer held nothing to keep: at once, or
    // for a picture once it is checked (never, when the program quits first).
    using Recorded = std::function<void(std::optional<Uuid>)>;
    void record(Pasteboard& offer, std::optional<std::string> source, Recorded done);

    // Puts the entry back on the clipboard; false when it cannot (clipboard untouched).
    bool copyToPasteboard(const ClipItem& item, bool plainText);

    // imagesDir()/imageFile for an entry with a bare file name; nothing for an entry
    // without a file or with a name that would leave the images folder. Readers of
    // image files (thumbnails) go through this.
    std::optional<std::filesystem::path> imagePath(const ClipItem& item) const;

    // The clipboard types whose presence makes a copy be ignored.
    static const std::vector<std::string>& ignoredTypes();
    // The user-defaults key of the history's size limit.
    static constexpr std::string_view kMaxItemsKey = "maxItems";
    // The "maxItems" limit in force.
    std::int64_t maxItems() const;
    // The timestamped name an undecodable history file was moved to, if it was.
    const std::optional<std::filesystem::path>& setAsideHistory() const { return setAsideHistory_; }

private:
    void load();
    void giveRepeatedIdsFreshOnes();
    void onChangeReported();
    void tick();
    void log(LogLevel level, std::string_view message);
    void capture(Pasteboard& pasteboard);
    static bool offersIgnoredType(Pasteboard& pasteboard);
    // A copy taken in, in the order the copies came; a picture's stays until
    // the worker is done with it, and the copies behind it wait.
    struct PendingCopy;
    void takeIn(Pasteboard& pasteboard, const std::optional<std::string>& source, Recorded done);
    void submitPicture(std::shared_ptr<PendingCopy> copy, bool skipIfKept);
    void addPending();
    // False when the picture went back to the worker and still holds its place.
    bool applyPicture(const std::shared_ptr<PendingCopy>& copy);
    void add(ClipItem item);
    void moveToTop(std::size_t index, const std::optional<std::string>& source);
    bool trimItems();
    void removeFiles(const ClipItem& item);
    void setHistoryAside(std::string_view why);
    std::optional<std::size_t> indexOf(const Uuid& id) const;
    void notify();

    StoreServices services_;
    std::filesystem::path baseDir_;
    std::filesystem::path imagesDir_;
    std::filesystem::path dbPath_;
    std::vector<ClipItem> items_;
    std::int64_t lastChangeCount_ = 0;
    Cancellable timer_;  // the poll, or the one check after a reported change
    std::optional<TimePoint> lastCheck_;  // when a reported change was last looked at
    Cancellable changeReports_;
    Cancellable pendingSave_;
    std::optional<TimePoint> firstUnsavedChange_;
    DedupIndex index_;
    ObserverList observers_;
    // An unreadable history that could not be moved aside must not be overwritten.
    bool savingBlocked_ = false;
    std::optional<std::filesystem::path> setAsideHistory_;

    // Buffers kept between captures and saves: fresh memory is slow to touch.
    HistoryCodec codec_;
    OutputBuffer saveBuffer_;
    // A picture converted to PNG, used by one picture at a time on the worker.
    std::shared_ptr<Bytes> pngBuffer_ = std::make_shared<Bytes>();
    std::deque<std::shared_ptr<PendingCopy>> pending_;
    Lifetime lifetime_;  // last: the worker's answers find the store gone before its members
};

}  // namespace quillbin
