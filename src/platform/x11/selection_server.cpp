/*
 * Answers selection requests from the offers registered per selection. A request enters through
 * answer(), which has the data written into the requestor's property and then sends a
 * SelectionNotify. An answer larger than one piece only has its size announced there and becomes a
 * Transfer, which the requestor's later property deletions, passed to handle(), move on piece by
 * piece. There is no timer here: the event loop has to feed in the events and call expire() when
 * the time from deadline() comes.
 */
#include "platform/x11/selection_server.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/x11/x11_properties.h"

namespace quillbin::x11 {

namespace {

// Counted anew from each piece sent, so a large transfer may last far longer as long as its
// requestor keeps asking.
constexpr auto kIdleLimit = std::chrono::seconds(10);
constexpr std::size_t kMaxMultiplePairs = 64;

}  // namespace

SelectionServer::SelectionServer(xcb_connection_t* c, SelectionAtoms& atoms) : c_(c), atoms_(atoms) {}

// Null is never stored, because answer() dereferences what it finds and serves() goes by the key
// alone. Transfers already begun hold the bytes themselves, so replacing or removing an offer does
// not cut them short.
void SelectionServer::setOffer(xcb_atom_t selection, std::shared_ptr<const ClipboardOffer> offer) {
    if (offer) {
        offers_[selection] = std::move(offer);
    } else {
        offers_.erase(selection);
    }
}

// The property is written before the event is sent on the same connection, so the data is in place
// when the requestor hears of it. A refusal is the same event with no property.
void SelectionServer::answer(const xcb_selection_request_event_t& request) {
    const auto found = offers_.find(request.selection);
    // Old clients leave the property out and mean the target's name.
    const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    if (found == offers_.end()) {
        notify(request, XCB_ATOM_NONE);
        return;
    }
    const ClipboardOffer& offer = *found->second;
    // The list of pairs is read from the property the requestor named, so the fallback to the
    // target's name is of no use for MULTIPLE.
    if (request.target == atoms_.multiple && request.property != XCB_ATOM_NONE) {
        writeMultiple(offer, request.selection, request.requestor, property);
        notify(request, property);
        return;
    }
    const bool written = write(offer, request.selection, request.requestor, request.target, property, true);
    notify(request, written ? property : xcb_atom_t{XCB_ATOM_NONE});
}

bool SelectionServer::write(const ClipboardOffer& offer, xcb_atom_t selection, xcb_window_t requestor,
                            xcb_atom_t target, xcb_atom_t property, bool allowPieces) {
    if (target == atoms_.targets) {
        // These three are answered by this class itself, so they are listed whatever the offer
        // holds.
        std::vector<xcb_atom_t> list{atoms_.targets, atoms_.timestamp, atoms_.multiple};
        for (const auto& offered : offer) list.push_back(atoms_.intern(offered.target));
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, atoms_.atom, 32,
                            std::uint32_t(list.size()), list.data());
        return true;
    }
    if (target == atoms_.timestamp) {
        const auto since = since_.find(selection);
        // Without a recorded time the answer is XCB_CURRENT_TIME, which is 0; setOwnedSince() has
        // to come before the first request for a real one.
        const std::uint32_t time = since == since_.end() ? std::uint32_t{XCB_CURRENT_TIME} : since->second;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, atoms_.integer, 32, 1, &time);
        return true;
    }
    // Offers are kept by target name, so the requested atom is turned back into its name for the
    // search.
    const std::string name = atoms_.names({target}).front();
    const auto it = std::ranges::find_if(offer, [&](const OfferedTarget& t) { return t.target == name; });
    if (it == offer.end()) return false;
    const xcb_atom_t type = atoms_.intern(it->type);
    const Bytes& bytes = *it->bytes;
    // Exactly 262144 bytes still go in one property; one byte more takes the INCR path, or is
    // refused inside MULTIPLE.
    if (bytes.size() <= kPieceBytes) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, type, 8, std::uint32_t(bytes.size()),
                            bytes.data());
        return true;
    }
    if (!allowPieces) return false;
    // The requestor deletes the property to ask for each next piece.
    watch(requestor, true);
    // The INCR property carries a 32-bit size, so a larger one is capped instead of wrapping to a
    // small number.
    const std::uint32_t size = std::uint32_t(std::min<std::size_t>(bytes.size(), UINT32_MAX));
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, atoms_.incr, 32, 1, &size);
    // Sharing the bytes keeps them alive until the last piece, even if the clipboard changes
    // meanwhile. No data is sent yet: the first deletion brings the first piece.
    transfers_.push_back(Transfer{requestor, property, type, it->bytes, 0, Clock::now() + kIdleLimit});
    return true;
}

void SelectionServer::writeMultiple(const ClipboardOffer& offer, xcb_atom_t selection, xcb_window_t requestor,
                                    xcb_atom_t property) {
    xcb::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxMultiplePairs * 2),
        nullptr));
    if (!reply || reply->format != 32) return;
    // The length is in bytes and a pair takes 8: 20 bytes give 20 / 8 * 2 = 4 atoms, and the odd
    // half pair is left off.
    const auto count = std::size_t(xcb_get_property_value_length(reply.get())) / 8 * 2;  // whole pairs
    std::vector<xcb_atom_t> pairs(count);
    std::memcpy(pairs.data(), xcb_get_property_value(reply.get()), count * 4);
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        if (pairs[i + 1] == XCB_ATOM_NONE ||
            !write(offer, selection, requestor, pairs[i], pairs[i + 1], false)) {
            pairs[i + 1] = XCB_ATOM_NONE;  // tells the requestor this one failed
        }
    }
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, atoms_.atomPair, 32,
                        std::uint32_t(pairs.size()), pairs.data());
}

void SelectionServer::notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request.time;
    event.requestor = request.requestor;
    event.selection = request.selection;
    event.target = request.target;
    event.property = property;
    xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
}

// Event masks are kept per client, so this does not disturb what the requestor selects on its own
// window. It has to be on before the INCR property is written, or the first deletion could be
// missed.
void SelectionServer::watch(xcb_window_t window, bool on) {
    const std::uint32_t mask = on ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
}

bool SelectionServer::handle(const xcb_generic_event_t* event) {
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    // Writing a piece raises a PropertyNotify too, with the state "new value"; only a deletion
    // asks for more.
    if (notify->state != XCB_PROPERTY_DELETE) return false;
    const auto it = std::ranges::find_if(transfers_, [&](const Transfer& t) {
        return t.requestor == notify->window && t.property == notify->atom;
    });
    if (it == transfers_.end()) return false;
    Transfer& transfer = *it;
    // For 614400 bytes, successive deletions bring pieces of 262144, 262144, 90112 and 0 bytes.
    const std::size_t piece = std::min(kPieceBytes, transfer.bytes->size() - transfer.sent);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property, transfer.type, 8,
                        std::uint32_t(piece), transfer.bytes->data() + transfer.sent);
    transfer.deadline = Clock::now() + kIdleLimit;
    if (piece == 0) {
        // The empty piece ends the transfer.
        const xcb_window_t requestor = transfer.requestor;
        // Erasing ends the life of what `transfer` refers to, so the window was copied out first.
        // It stays watched while another transfer to it is open.
        transfers_.erase(it);
        if (std::ranges::none_of(transfers_, [&](const Transfer& t) { return t.requestor == requestor; })) {
            watch(requestor, false);
        }
    } else {
        transfer.sent += piece;
    }
    return true;
}

std::optional<SelectionServer::Clock::time_point> SelectionServer::deadline() const {
    std::optional<Clock::time_point> first;
    for (const auto& transfer : transfers_) {
        if (!first || transfer.deadline < *first) first = transfer.deadline;
    }
    return first;
}

void SelectionServer::expire(Clock::time_point now) {
    // A requestor that stopped asking (or went away) does not hold its answer forever.
    std::erase_if(transfers_, [&](const Transfer& t) { return t.deadline <= now; });
}

}  // namespace quillbin::x11
