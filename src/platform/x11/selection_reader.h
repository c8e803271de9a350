#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/clipboard/clipboard_contents.h"
#include "platform/linux/clipboard/formats.h"
#include "platform/linux/clipboard/read_plan.h"
#include "platform/logger.h"
#include "platform/x11/selection_atoms.h"

namespace quillbin::x11 {

using linux_desktop::clipboard::ClipboardContents;

// Reads one owner's copy of the CLIPBOARD selection without ever waiting on the
// owner: each request is sent, and its answer is taken when its event arrives
// (INCR transfers included). Each answer is bounded in time and size; an owner
// that stays silent for `kIdleLimit` ends the read with what came so far.
//
// It asks from a window of its own, and from a fresh one after a read given up
// half-way: an owner may go on with an abandoned INCR answer to the window that
// asked (GTK keeps one for 30 s per requesting window) and would not answer a
// new request from that window meanwhile.
class SelectionReader {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kIdleLimit = linux_desktop::clipboard::kSilenceLimit;
    // Of a TARGETS answer, this many atoms are looked at: far more than any
    // real program offers. Among them, the names the clipboard policy reads
    // are found wherever they come; of the others it looks at its own number.
    static constexpr std::size_t kMaxTargetAtoms = 16384;

    // `complete` is false when the owner stopped answering before every wanted
    // form was read.
    using Done = std::function<void(ClipboardContents contents, bool complete)>;
    // Where the reader says what it dropped, on its own thread.
    using Log = std::function<void(LogLevel level, std::string message)>;
    // Told the names a copy is offered under (without the protocol's own)
    // before anything of it is read; false ends the read there: nothing more
    // is asked for, and `done` is not called.
    using Vet = std::function<bool(const std::vector<std::string>& names)>;

    SelectionReader(xcb_connection_t* c, SelectionAtoms& atoms, xcb_window_t root, Done done, Log log,
                    Vet vet = {});
    ~SelectionReader();
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    // Starts reading the copy whose ownership began at `time`; a read under
    // way is dropped.
    void start(xcb_timestamp_t time);
    void abort();
    bool busy() const { return state_ != State::idle; }
    // The owner is gone: only answers it sent before leaving can still come,
    // so the read waits for them no longer than `grace`.
    void ownerGone(std::chrono::milliseconds grace);

    // Takes SelectionNotify and PropertyNotify events meant for the reader.
    bool handle(const xcb_generic_event_t* event);
    std::optional<Clock::time_point> deadline() const;
    void expire(Clock::time_point now);

private:
    enum class State { idle, awaitingAnswer, incremental };
    // One form to read, or (no form) the owner's TARGETS.
    struct Step {
        std::optional<linux_desktop::clipboard::Form> form;
        std::vector<std::string> candidates;
        std::size_t cap;
    };

    void nextStep();
    void request();
    void refused();
    void readAnswer();
    void readChunk();
    void tooLarge();
    // Says that not every one of `offered` types (0: of more) is looked at.
    void skippedTargets(std::size_t offered);
    void take(Bytes bytes, xcb_atom_t type);
    // False when the copy was passed over (see Vet).
    bool plan(const std::vector<xcb_atom_t>& targets);
    // While the password hint is read: its answer cannot be had, so the copy is
    // taken for a secret.
    void hintUnread();
    void finish(bool complete);
    // Ends the exchange under way; an unfinished one leaves its window behind.
    void giveUp();
    void renewWindow();
    xcb_atom_t freshProperty();

    xcb_connection_t* c_;
    SelectionAtoms& atoms_;
    xcb_window_t root_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    // The names the policy reads, treats as markers or passes over as the
    // protocol's own: known by their atoms, so they count against no cap and
    // cost no name lookups.
    std::vector<xcb_atom_t> atomsOfInterest_;
    Done done_;
    Log log_;
    Vet vet_;
    std::vector<xcb_atom_t> properties_;
    std::size_t nextProperty_ = 0;

    State state_ = State::idle;
    xcb_timestamp_t time_ = XCB_CURRENT_TIME;
    std::deque<Step> steps_;
    std::size_t candidate_ = 0;
    xcb_atom_t target_ = XCB_ATOM_NONE;
    xcb_atom_t property_ = XCB_ATOM_NONE;
    Bytes incoming_;
    Clock::time_point deadline_{};
    std::optional<linux_desktop::clipboard::ContentsBuilder> contents_;
};

}  // namespace quillbin::x11
