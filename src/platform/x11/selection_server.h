#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/linux/clipboard/clipboard_contents.h"
#include "platform/x11/selection_atoms.h"

namespace quillbin::x11 {

using linux_desktop::clipboard::ClipboardOffer;
using linux_desktop::clipboard::OfferedTarget;

// Answers other programs' requests for a selection this program owns: TARGETS,
// TIMESTAMP, MULTIPLE and each offered target, large answers in INCR pieces.
class SelectionServer {
public:
    using Clock = std::chrono::steady_clock;
    // Answers above this size go in pieces of this size.
    static constexpr std::size_t kPieceBytes = 256u << 10;

    SelectionServer(xcb_connection_t* c, SelectionAtoms& atoms);

    // Serves `offer` on `selection` from now on; null stops serving it.
    void setOffer(xcb_atom_t selection, std::shared_ptr<const ClipboardOffer> offer);
    bool serves(xcb_atom_t selection) const { return offers_.contains(selection); }
    void setOwnedSince(xcb_atom_t selection, xcb_timestamp_t time) { since_[selection] = time; }

    void answer(const xcb_selection_request_event_t& request);
    // Takes the requestors' deletions that ask for an INCR answer's next piece.
    bool handle(const xcb_generic_event_t* event);
    std::optional<Clock::time_point> deadline() const;
    void expire(Clock::time_point now);
    // Tells the requestor its answer is in `property` (none: refused).
    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property);

private:
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        std::shared_ptr<const Bytes> bytes;
        std::size_t sent = 0;
        Clock::time_point deadline;
    };

    // Writes one target's answer into the requestor's property; false when the
    // target is not offered. `allowPieces` is false inside MULTIPLE.
    bool write(const ClipboardOffer& offer, xcb_atom_t selection, xcb_window_t requestor, xcb_atom_t target,
               xcb_atom_t property, bool allowPieces);
    void writeMultiple(const ClipboardOffer& offer, xcb_atom_t selection, xcb_window_t requestor,
                       xcb_atom_t property);
    void watch(xcb_window_t window, bool on);

    xcb_connection_t* c_;
    SelectionAtoms& atoms_;
    std::map<xcb_atom_t, std::shared_ptr<const ClipboardOffer>> offers_;
    std::map<xcb_atom_t, xcb_timestamp_t> since_;
    std::vector<Transfer> transfers_;
};

}  // namespace quillbin::x11
