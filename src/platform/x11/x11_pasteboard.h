#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/observer_list.h"
#include "platform/logger.h"
#include "platform/pasteboard.h"
#include "platform/linux/clipboard/clipboard_contents.h"

namespace quillbin::x11 {

using linux_desktop::clipboard::ClipboardContents;
using linux_desktop::clipboard::ClipboardOffer;

class ClipboardWorker;

// The CLIPBOARD selection. Another program's copy is read on a worker thread
// (see ClipboardWorker) and handed over whole before the change is reported, so
// every read here is from that copy in memory: the main thread never waits on
// another program. Without an X server (tests on the offscreen platform) only
// this program's own writes are seen.
class X11Pasteboard final : public Pasteboard {
public:
    // What of a copy is read, and what marks it not to be kept, is the
    // clipboard policy's (platform/linux/clipboard). What the clipboard's thread has to say goes to `logger` on
    // the main thread; `connectionLost` is called there once if its X
    // connection breaks. `gnomeShell`: the X server is GNOME Shell's XWayland
    // (see ClipboardWorker::Options::gnomeShell).
    explicit X11Pasteboard(Logger* logger = nullptr, std::function<void()> connectionLost = {},
                           bool gnomeShell = false);
    ~X11Pasteboard() override;

    std::int64_t changeCount() override { return changeCount_; }
    Cancellable notifyChanges(std::function<void()> handler) override;
    std::vector<std::string> types() override { return current_.types; }
    std::vector<std::string> filePaths() override { return current_.filePaths; }
    bool hasFileURLs() override { return !current_.filePaths.empty(); }
    std::optional<std::string> string() override { return current_.text; }
    std::optional<Bytes> data(std::string_view type) override;

    void clearContents() override;
    void setData(Bytes bytes, std::string_view type) override;
    void setString(std::string text) override;
    void writeFilePaths(std::vector<std::string> paths) override;
    // Waits at most kFinishReadingLimit for a copy being read to arrive.
    static constexpr std::chrono::milliseconds kFinishReadingLimit{1500};
    void finishReading() override;

    // Offers what this program last wrote as the primary selection too (for
    // pasting into terminals); nothing when another program's copy is current.
    // Calls `then` on the main thread once the X server serves both (at once
    // when there is nothing to offer): a key press typed afterwards pastes
    // this copy, never the one before it.
    void offerAsPrimary(std::function<void()> then);
    // Calls `then` on the main thread once everything written so far is served
    // by the X server and the program of the active window has read what the
    // clipboard offers (at most kLookLimit; at once without an X server): a key
    // press typed into that program afterwards finds the copy, and finds the
    // program ready to paste it.
    static constexpr std::chrono::milliseconds kLookLimit{400};
    void whenLookedAt(std::function<void()> then);

private:
    void written();
    void publishNow();
    void received(std::uint64_t writesSeen, ClipboardContents contents);
    void onMainThread(std::function<void()> task);

    QObject context_;  // main-thread target of the worker's hand-overs
    std::int64_t changeCount_ = 0;
    std::uint64_t writes_ = 0;
    bool ownWrite_ = false;
    bool publishPending_ = false;
    ClipboardContents current_;
    ObserverList changeObservers_;
    std::unique_ptr<ClipboardWorker> worker_;
};

}  // namespace quillbin::x11
