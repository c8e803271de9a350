#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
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

#include "platform/x11/clipboard_contents.h"

namespace quillbin::x11 {

class SelectionAtoms;
class SelectionReader;
class SelectionServer;

// The clipboard's X side, on a thread of its own with its own X connection, so
// no other program's answer (or silence) is ever waited for on the main thread.
//
// It reads each new outside copy (see SelectionReader) and hands the result
// over through `deliver`; it serves what this program writes; and, as the
// session's clipboard manager, it answers SAVE_TARGETS and keeps the last copy
// alive after its owner is gone, unless that copy was concealed.
class ClipboardWorker {
public:
    struct Options {
        std::string display;  // empty: $DISPLAY
        std::vector<std::string> concealedMarkers;
        // Says on stderr what happened when an owner went away (end-to-end tests).
        bool reportForTests = false;
        // Called on the worker thread with each outside copy as read, and the
        // number of this program's writes the worker had seen before it began
        // reading; must pass the contents on to the main thread.
        std::function<void(std::uint64_t writesSeen, ClipboardContents contents)> deliver;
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

private:
    struct Command {
        xcb_atom_t selection;
        std::uint64_t writes;
        std::shared_ptr<const ClipboardOffer> offer;
        std::function<void()> published;  // set: no offer, only this once the server is done (and it was looked at)
        std::chrono::milliseconds lookLimit;  // zero: no wait for a look
    };
    // A wait for the active window's program to read the targets of this program's offer.
    struct LookWait {
        std::function<void()> done;
        std::chrono::steady_clock::time_point deadline;
        std::uint32_t clientBase;  // 0: whichever program asks
    };

    void run();
    void runCommands();
    void handle(const xcb_generic_event_t* event);
    void ownerChanged(xcb_window_t owner, xcb_timestamp_t time, bool gone);
    void readDone(ClipboardContents contents, bool complete);
    void becomeManager();
    void answerManagerRequest(const xcb_selection_request_event_t& request);
    void answerSave(const xcb_selection_request_event_t& request);
    bool keepAlive();
    void reportGone(bool kept);
    void takeSelection(xcb_atom_t selection, std::shared_ptr<const ClipboardOffer> offer);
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
    bool manager_ = false;
    std::optional<ClipboardContents> lastCopy_;  // the owner_'s copy, once read in full
    std::vector<xcb_selection_request_event_t> pendingSaves_;
    // The owner went away while its copy was still being read: once the read
    // ends, the copy is kept alive if it came whole.
    bool ownerGoneDuringRead_ = false;
    // Clipboard takes the X server has not yet reported back: requests seen
    // while none is outstanding were made of this program's latest offer.
    int takesUnconfirmed_ = 0;
    std::optional<LookWait> lookWait_;
    // The programs (their connections' id bases) that read the targets of the latest offer.
    std::set<std::uint32_t> lookedSinceTake_;

    int wakeFd_ = -1;
    std::mutex mutex_;
    std::deque<Command> commands_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace quillbin::x11
