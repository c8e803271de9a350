/*
 * Reads the clipboard straight from its owner over the X selection protocol, driven by events
 * instead of waiting for the owner. start() queues one step asking for TARGETS; plan() turns the
 * answer into further steps, one per form to read, each with its candidate names and size cap. For
 * each step request() sends a conversion, handle() receives the events, and readAnswer() or
 * readChunk() passes the bytes to take(), which stores them and moves on. The caller must feed
 * events to handle() and call expire() once deadline() has passed. finish() hands the result to
 * done_, but an aborted read or one turned down by vet_ ends without that call.
 */
#include "platform/x11/selection_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/pasteboard.h"
#include "platform/x11/x11_properties.h"

namespace quillbin::x11 {

namespace {

using xcb::Reply;
namespace clipboard = linux_desktop::clipboard;

// An atom is 4 bytes on the wire.
constexpr std::size_t kMaxTargetsBytes = SelectionReader::kMaxTargetAtoms * 4;
constexpr std::size_t kPropertyCount = 8;

}  // namespace

// atoms is kept by reference and must outlive the reader. The atoms interned here let plan()
// recognise the names that matter without asking the server for them.
SelectionReader::SelectionReader(xcb_connection_t* c, SelectionAtoms& atoms, xcb_window_t root, Done done, Log log,
                                 Vet vet)
    : c_(c), atoms_(atoms), root_(root), done_(std::move(done)), log_(std::move(log)), vet_(std::move(vet)) {
    renewWindow();
    // Several properties in turn, so an owner still answering an abandoned
    // request writes where the next read does not look.
    for (std::size_t i = 0; i < kPropertyCount; ++i) {
        properties_.push_back(atoms_.intern("QUILLBIN_CLIPBOARD_" + std::to_string(i)));
    }
    for (const auto name : clipboard::namesOfInterest()) atomsOfInterest_.push_back(atoms_.intern(name));
    for (const auto name : clipboard::protocolTargets()) atomsOfInterest_.push_back(atoms_.intern(name));
    atomsOfInterest_.push_back(atoms_.intern(clipboard::names::passwordHint));
    for (const auto name : pasteboard_type::concealedMarkers()) atomsOfInterest_.push_back(atoms_.intern(name));
}

SelectionReader::~SelectionReader() { xcb_destroy_window(c_, window_); }

// Answers are matched by window, so replacing it cuts off whatever an owner still sends for an
// earlier request; destroying the old one also discards its properties.
void SelectionReader::renewWindow() {
    if (window_ != XCB_WINDOW_NONE) xcb_destroy_window(c_, window_);
    window_ = xcb_generate_id(c_);
    // Pieces of an incremental answer are announced only by PropertyNotify, which this mask
    // selects. The window is never mapped.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
}

// Goes round the eight properties: after index 7 comes 0.
xcb_atom_t SelectionReader::freshProperty() {
    nextProperty_ = (nextProperty_ + 1) % properties_.size();
    return properties_[nextProperty_];
}

void SelectionReader::start(xcb_timestamp_t time) {
    abort();
    time_ = time;
    contents_.reset();
    // A step without a form is the TARGETS request, and the other methods tell it apart that way.
    steps_ = {Step{std::nullopt, {"TARGETS"}, kMaxTargetsBytes}};
    nextStep();
}

void SelectionReader::abort() { giveUp(); }

void SelectionReader::giveUp() {
    // The owner may still be answering (or sending pieces) to the window that asked.
    if (state_ != State::idle) renewWindow();
    state_ = State::idle;
    steps_.clear();
    incoming_ = {};
}

// Only ever brings the deadline forward: with 10 s left, a grace of 1 s leaves 1 s, while with
// half a second left nothing changes.
void SelectionReader::ownerGone(std::chrono::milliseconds grace) {
    if (state_ != State::idle) deadline_ = std::min(deadline_, Clock::now() + grace);
}

std::optional<SelectionReader::Clock::time_point> SelectionReader::deadline() const {
    if (state_ == State::idle) return std::nullopt;
    return deadline_;
}

void SelectionReader::expire(Clock::time_point now) {
    if (state_ == State::idle || now < deadline_) return;
    if (log_) {
        log_(LogLevel::Default, "the clipboard's owner did not answer within " +
                                    std::to_string(std::chrono::seconds(kIdleLimit).count()) +
                                    " s; its copy is taken as read so far");
    }
    // Must come before giveUp(), which clears the steps that show whether a hint was being read.
    // finish(false) then reports what was read so far as incomplete.
    hintUnread();
    giveUp();
    finish(false);
}

void SelectionReader::nextStep() {
    if (steps_.empty()) {
        finish(true);
        return;
    }
    // Each step starts at its first candidate. refused() and take() call request() directly to
    // keep the index they have advanced.
    candidate_ = 0;
    request();
}

void SelectionReader::request() {
    const Step& step = steps_.front();
    target_ = atoms_.intern(step.candidates[candidate_]);
    property_ = freshProperty();
    incoming_ = {};
    // Clears leftovers from an earlier use of this property, so what is read later was written
    // after this point.
    xcb_delete_property(c_, window_, property_);
    xcb_convert_selection(c_, window_, atoms_.clipboard, target_, property_, time_);
    state_ = State::awaitingAnswer;
    deadline_ = Clock::now() + kIdleLimit;
}

bool SelectionReader::handle(const xcb_generic_event_t* event) {
    // The top bit marks events sent by another client, as selection answers are, and must be
    // masked off before comparing types.
    const auto type = event->response_type & 0x7f;
    if (type == XCB_SELECTION_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        // False means the event is not for this reader. Stale events on its own window return
        // true, so the caller treats them as handled.
        if (notify->requestor != window_ || notify->selection != atoms_.clipboard) return false;
        if (state_ != State::awaitingAnswer || notify->target != target_) return true;  // a stale answer
        // An owner that cannot supply the target answers with no property.
        if (notify->property == XCB_ATOM_NONE) {
            refused();
        } else if (notify->property == property_) {
            readAnswer();
        }
        return true;
    }
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window != window_) return false;
        // Deleting a property raises PropertyNotify too; only a new value means that a piece has
        // arrived.
        if (state_ == State::incremental && notify->atom == property_ && notify->state == XCB_PROPERTY_NEW_VALUE) {
            readChunk();
        }
        return true;
    }
    return false;
}

void SelectionReader::refused() {
    Step& step = steps_.front();
    // Tries the step's next name first; the step is given up only when its last name has been
    // refused.
    if (++candidate_ < step.candidates.size()) {
        request();
        return;
    }
    // Has to run while the refused step is still at the front. After a refused hint no steps
    // remain behind it, so nextStep() finishes the read.
    hintUnread();
    if (!step.form) {
        // An owner without TARGETS: ask for the plain text forms directly.
        steps_.pop_front();
        contents_.emplace(clipboard::planRead({}));
        steps_.push_back(Step{clipboard::Form::text,
                              {std::string(clipboard::names::utf8String), std::string(clipboard::names::latin1String)},
                              clipboard::kMaxTextBytes});
        nextStep();
        return;
    }
    steps_.pop_front();
    nextStep();
}

void SelectionReader::readAnswer() {
    // Asks for zero bytes and deletes nothing: the reply carries just the type and, in
    // bytes_after, the full size, so the cap is checked before any content is transferred.
    Reply<xcb_get_property_reply_t> head(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    if (!head) {
        refused();
        return;
    }
    if (head->type == atoms_.incr) {
        // The owner sends the answer in pieces, each after we delete the last.
        state_ = State::incremental;
        deadline_ = Clock::now() + kIdleLimit;
        // This deletion tells the owner to send the first piece, so the state is set before it.
        xcb_delete_property(c_, window_, property_);
        return;
    }
    const Step& step = steps_.front();
    // Of a long list of types the first ones are looked at, and the rest skipped.
    const bool cutShort = !step.form && head->bytes_after > step.cap;
    if (head->bytes_after > step.cap && !cutShort) {
        tooLarge();
        return;
    }
    if (cutShort) skippedTargets(head->bytes_after / 4);
    // Lengths are requested in 4-byte words, rounded up: 10 bytes need 3 words.
    const std::uint32_t words = std::uint32_t((std::min<std::size_t>(head->bytes_after, step.cap) + 3) / 4);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c_, xcb_get_property(c_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, words), nullptr));
    if (!reply) {
        refused();
        return;
    }
    const auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    const auto bytes = std::size_t(xcb_get_property_value_length(reply.get()));  // in bytes, whatever the format
    take(Bytes(value, value + bytes), reply->type);
}

void SelectionReader::readChunk() {
    const std::size_t cap = steps_.front().cap;
    // Asks for one word more than there is room for, so an overflow shows. With a cap of 100 and
    // 96 bytes held, room is 4 and 2 words are requested: 4 bytes fit, 8 are too many. Reading a
    // piece whole also deletes it, which asks the owner for the next.
    const std::size_t room = cap - std::min(cap, incoming_.size());
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c_, xcb_get_property(c_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, std::uint32_t(room / 4 + 1)),
        nullptr));
    if (!reply) return;
    const auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    const auto bytes = std::size_t(xcb_get_property_value_length(reply.get()));  // in bytes, whatever the format
    if (reply->bytes_after > 0 || bytes > room) {
        if (steps_.front().form) {
            tooLarge();
            return;
        }
        // The first types are enough: the rest of the answer is left unread.
        incoming_.insert(incoming_.end(), value, value + std::min(bytes, room));
        // The total of an incremental answer is unknown here, so 0 selects the "more than"
        // wording.
        skippedTargets(0);
        renewWindow();
        take(std::move(incoming_), reply->type);
        return;
    }
    // Each piece restarts the limit, so a long transfer may go on as long as the owner keeps
    // sending.
    deadline_ = Clock::now() + kIdleLimit;
    // A piece of zero length ends the transfer.
    if (bytes == 0) {
        take(std::move(incoming_), reply->type);
        return;
    }
    incoming_.insert(incoming_.end(), value, value + bytes);
}

void SelectionReader::skippedTargets(std::size_t offered) {
    if (!log_) return;
    const std::string count = offered ? std::to_string(offered) : "more than " + std::to_string(kMaxTargetAtoms);
    log_(LogLevel::Default, "the clipboard offers " + count + " types; only the first " +
                                std::to_string(clipboard::kMaxOtherNames) + " are looked at");
}

void SelectionReader::tooLarge() {
    const Step& step = steps_.front();
    if (log_) {
        log_(LogLevel::Default, "the clipboard's " + step.candidates[candidate_] + " is larger than " +
                                    std::to_string(step.cap) + " bytes and is not kept");
    }
    // Called before the step is popped, because it looks at the front step; for a hint it also
    // drops the forms still queued.
    hintUnread();
    // The owner may go on sending pieces of this answer to the window that asked;
    // the next request comes from another.
    if (state_ == State::incremental) {
        renewWindow();
    } else {
        xcb_delete_property(c_, window_, property_);
    }
    incoming_ = {};
    steps_.pop_front();
    nextStep();
}

void SelectionReader::take(Bytes bytes, xcb_atom_t type) {
    // Moved out before the pop, since the names and the form are needed further down. candidate_
    // still points at the name that was answered.
    const Step step = std::move(steps_.front());
    steps_.pop_front();
    const std::string& target = step.candidates[candidate_];
    if (!step.form) {
        // Bytes beyond the last whole atom are dropped: 10 bytes give 2 atoms.
        std::vector<xcb_atom_t> atoms(bytes.size() / 4);
        std::memcpy(atoms.data(), bytes.data(), atoms.size() * 4);
        if (!plan(atoms)) {
            // Passed over: the read ends here, unreported.
            state_ = State::idle;
            steps_.clear();
            contents_.reset();
            return;
        }
        nextStep();
        return;
    }
    if (*step.form == clipboard::Form::hint) {
        // A secret: nothing beyond the hint is read.
        if (contents_->takeHint(bytes)) steps_.clear();
        nextStep();
        return;
    }
    // TEXT is answered in whichever encoding the owner picked.
    const std::string_view answeredAs =
        type == XCB_ATOM_STRING ? clipboard::names::latin1String : clipboard::names::utf8String;
    if (!contents_->take(*step.form, target, std::move(bytes), answeredAs) &&
        candidate_ + 1 < step.candidates.size()) {
        // Nothing usable under this name: the form's next one.
        steps_.push_front(step);
        ++candidate_;
        request();
        return;
    }
    nextStep();
}

bool SelectionReader::plan(const std::vector<xcb_atom_t>& targets) {
    // The names the policy looks for (and the protocol's own) are known by
    // their atoms, wherever they come; of the others, only as many as the
    // policy lists are looked up.
    std::vector<xcb_atom_t> looked;
    std::size_t others = 0;
    bool skipped = false;
    for (const xcb_atom_t atom : targets) {
        // Atoms of interest do not count towards the limit, so a name the policy needs is found
        // even at the end of a long list. Repeats of other atoms are passed over without using up
        // the limit.
        if (std::ranges::find(atomsOfInterest_, atom) != atomsOfInterest_.end()) {
            looked.push_back(atom);
        } else if (std::ranges::find(looked, atom) != looked.end()) {
            continue;
        } else if (others < clipboard::kMaxOtherNames) {
            looked.push_back(atom);
            ++others;
        } else {
            skipped = true;
        }
    }
    if (skipped) skippedTargets(targets.size());
    clipboard::OfferedTypes offered;
    for (const auto& name : atoms_.names(looked)) offered.add(name);
    // The vet sees only type names, before any content has been requested.
    if (vet_ && !vet_(offered.kept())) return false;
    const auto readPlan = clipboard::planRead(offered.kept());
    contents_.emplace(readPlan);
    // The hint is queued ahead of the forms, so a secret is recognised before its content is asked
    // for.
    if (readPlan.hint) steps_.push_back(Step{readPlan.hint->form, readPlan.hint->names, readPlan.hint->limit});
    for (const auto& form : readPlan.forms) steps_.push_back(Step{form.form, form.names, form.limit});
    return true;
}

void SelectionReader::hintUnread() {
    // A password hint that cannot be read is taken at its worst: a secret, of
    // which nothing more is read.
    if (steps_.empty() || steps_.front().form != clipboard::Form::hint || !contents_) return;
    contents_->conceal();
    // Keeps the front step, which the callers remove themselves.
    steps_.erase(steps_.begin() + 1, steps_.end());
}

void SelectionReader::finish(bool complete) {
    state_ = State::idle;
    steps_.clear();
    incoming_ = {};
    // Without contents, as when the TARGETS request expired, done_ gets an empty result. State,
    // steps and contents are reset before the call, so a done_ that calls start() finds the reader
    // idle and nothing afterwards disturbs the new read.
    ClipboardContents contents = contents_ ? contents_->finish() : ClipboardContents{};
    contents_.reset();
    if (done_) done_(std::move(contents), complete);
}

}  // namespace quillbin::x11
