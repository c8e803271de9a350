#pragma once

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/logger.h"
#include "platform/linux/clipboard/clipboard_contents.h"
#include "platform/linux/clipboard/gnome_put_back.h"

namespace quillbin::x11 {

using linux_desktop::clipboard::ClipboardContents;
using linux_desktop::clipboard::ClipboardOffer;

class SelectionAtoms;
class SelectionReader;
class SelectionServer;

// The clipboard's X side, on a thread of its own with its own X connection, so
// no other program's answer (or silence) is ever waited for on the main thread.
//
// It reads each new outside copy (see SelectionReader) and hands the result
// over through `deliver`; it serves what this program writes; and, as the
// session's clipboard manager, it answers SAVE_TARGETS and keeps the last copy
// alive after its owner is gone, unless that copy was concealed. When another
// manager holds the duty, it takes the duty back once that manager has gone.
//
// Every take of the clipboard on behalf of a program that left is made as of
// the time that program took it, so the X server refuses it when any program
// has copied since: a newer copy always wins.
class ClipboardWorker {
public:
    struct Options {
        std::string display;  // empty: $DISPLAY
        // Says on stderr what happened when an owner went away (end-to-end tests).
        bool reportForTests = false;
        // The X server is GNOME Shell's XWayland: the shell puts back the text
        // of a copy whose program went, marker or not (see GnomePutBackWatch);
        // such a put-back of a copy not to be kept is neither read nor
        // delivered, and the latest kept copy takes its place.
        bool gnomeShell = false;
        // Called on the worker thread with each outside copy as read, and the
        // number of this program's writes the worker had seen before it began
        // reading; must pass the contents on to the main thread.
        std::function<void(std::uint64_t writesSeen, ClipboardContents contents)> deliver;
        // Where the worker says what went wrong or what it dropped; called on
        // the worker thread (and on the constructing one, during construction).
        std::function<void(LogLevel level, std::string message)> log;
        // Called once on the worker thread when its X connection breaks; the
        // clipboard is neither read nor served after that.
        std::function<void()> connectionLost;
    };

    // Check connected() afterwards: false without an X server.
    explicit ClipboardWorker(Options options);
    ~ClipboardWorker();
    ClipboardWorker(const ClipboardWorker&) = delete;
    ClipboardWorker& operator=(const ClipboardWorker&) = delete;

    bool connected() const { return connection_ != nullptr; }

    // From the main thread: serve `offer` as the clipboard (the writes-th write).
    void publish(std::uint64_t writes, std::shared_ptr<const ClipboardOffer> offer);
    // From the main thread: serve `offer` as the primary selection as well.
    void offerPrimary(std::shared_ptr<const ClipboardOffer> offer);
    // From the main thread: calls `done` on the worker thread once the X server
    // has taken every offer published before this call (so that a request sent
    // afterwards on any connection finds them in place) and the program of the
    // active window has asked for the clipboard's targets since this program
    // last took it, and been answered; or after `limit`. Programs learn of a new
    // copy from the owner-change notice and ask for its targets then (to know
    // whether they can paste it): a key press that reaches them before that
    // answer may find their paste switched off, or refused while the question
    // is still out.
    void afterLookedAt(std::function<void()> done, std::chrono::milliseconds limit);
    // From the main thread: calls `done` on the worker thread once the X server
    // has taken every offer published before this call, so that a key press
    // sent afterwards on any connection pastes the new copy, not the one before.
    void afterTaken(std::function<void()> done);
    // From the main thread, before the program exits: returns once a copy being
    // read (or announced by the X server before this call) has been handed to
    // `deliver`, or after `limit`.
    void finishReading(std::chrono::milliseconds limit);

private:
    // One waiter of finishReading.
    struct ReadWait {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        void finish();
    };
    struct Command {
        xcb_atom_t selection;
        std::uint64_t writes;
        std::shared_ptr<const ClipboardOffer> offer;
        std::function<void()> published;  // set: no offer, only this once the server is done (and it was looked at)
        std::chrono::milliseconds lookLimit;  // zero: no wait for a look
        std::shared_ptr<ReadWait> readWait = nullptr;  // set: nothing but that wait
    };
    // A wait for the active window's program to read the targets of this program's offer.
    struct LookWait {
        std::function<void()> done;
        std::chrono::steady_clock::time_point deadline;
        std::uint32_t clientBase;  // 0: whichever program asks
    };

    void push(Command command);
    void run();
    void runCommands();
    void handle(const xcb_generic_event_t* event);
    void ownerChanged(xcb_window_t owner, xcb_timestamp_t time, bool gone);
    void readDone(ClipboardContents contents, bool complete);
    // Takes the manager's selection as of `since` (the time the last holder took
    // it, or now); false when another program holds it.
    bool becomeManager(xcb_timestamp_t since);
    void managerOwnerChanged(const xcb_xfixes_selection_notify_event_t& notify);
    void answerManagerRequest(const xcb_selection_request_event_t& request);
    void answerSave(const xcb_selection_request_event_t& request);
    // Serves the last copy read, taking the clipboard as of `since`, the time
    // its owner took it; false when there is nothing to keep or the X server
    // refused the take (a newer copy is on the clipboard).
    bool keepAlive(xcb_timestamp_t since);
    void reportGone(bool kept);
    // GNOME Shell (gnomeShell): the names of the copy being read, told before
    // anything of it is read; false when it is the shell's put-back of a copy
    // not to be kept, which then gives way to the latest kept copy. A copy
    // offering a mark is watched from here on, until it is read as one to keep.
    bool vetOffer(const std::vector<std::string>& names);
    // Whether `owner` is a window of the shell's own X connection (the one
    // that holds the window manager's selection).
    bool servedByShell(xcb_window_t owner);
    // False when the X server refused the take (only a take as of a past time can be).
    bool takeSelection(xcb_atom_t selection, std::shared_ptr<const ClipboardOffer> offer,
                       xcb_timestamp_t time = XCB_CURRENT_TIME);
    void say(LogLevel level, std::string message);
    void releaseReadWaits();
    void wake();
    void waitForLook(std::function<void()> done, std::chrono::milliseconds limit);
    void lookedAt(const xcb_selection_request_event_t& request);
    void endLookWait();
    std::uint32_t activeClientBase();

    Options options_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::uint8_t xfixesEvent_ = 0;
    std::unique_ptr<SelectionAtoms> atoms_;
    std::unique_ptr<SelectionReader> reader_;
    std::unique_ptr<SelectionServer> server_;

    // Worker thread state.
    std::uint64_t writesSeen_ = 0;
    xcb_window_t owner_ = XCB_WINDOW_NONE;  // the clipboard's owner as last reported
    xcb_timestamp_t ownerSince_ = XCB_CURRENT_TIME;  // when owner_ took it; CurrentTime: not known
    bool manager_ = false;
    bool managerLeftToOther_ = false;  // said once: another manager holds the duty
    std::optional<ClipboardContents> lastCopy_;  // the owner_'s copy, once read in full
    std::vector<xcb_selection_request_event_t> pendingSaves_;
    // The owner went away while its copy was still being read: once the read
    // ends, the copy is kept alive if it came whole.
    bool ownerGoneDuringRead_ = false;
    xcb_timestamp_t goneOwnerSince_ = XCB_CURRENT_TIME;
    // Clipboard takes the X server has not yet reported back: requests seen
    // while none is outstanding were made of this program's latest offer.
    int takesUnconfirmed_ = 0;
    std::optional<LookWait> lookWait_;
    // The programs (their connections' id bases) that read the targets of the latest offer.
    std::set<std::uint32_t> lookedSinceTake_;
    std::vector<std::shared_ptr<ReadWait>> readWaits_;
    // GNOME Shell only (options_.gnomeShell).
    linux_desktop::clipboard::GnomePutBackWatch putBack_;
    xcb_atom_t windowManagerSelection_ = XCB_ATOM_NONE;
    bool ownerIsShell_ = false;                   // of the copy being read
    std::shared_ptr<const ClipboardOffer> latestKept_;  // what takes the place of a put-back

    int wakeFd_ = -1;
    std::mutex mutex_;
    std::deque<Command> commands_;
    std::atomic<bool> stopping_{false};
    bool running_ = false;  // under mutex_: the thread takes commands
    std::thread thread_;
};

}  // namespace quillbin::x11
