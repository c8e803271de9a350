#include "platform/x11/selection_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/pasteboard.h"
#include "platform/linux/clipboard/uri_list.h"
#include "platform/x11/x11_properties.h"

namespace quillbin::x11 {

namespace {

using xcb::Reply;

constexpr std::size_t kMaxTargetsBytes = SelectionReader::kMaxTargets * 4;
constexpr std::size_t kMaxHintBytes = 1024;
constexpr std::size_t kPropertyCount = 8;
constexpr std::string_view kPasswordHint = "x-kde-passwordManagerHint";
constexpr std::string_view kConcealedType = "org.nspasteboard.ConcealedType";

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

std::vector<std::string> offered(const std::vector<std::string>& targets, std::vector<std::string> wanted) {
    std::erase_if(wanted, [&](const std::string& name) { return !contains(targets, name); });
    return wanted;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

}  // namespace

SelectionReader::SelectionReader(xcb_connection_t* c, SelectionAtoms& atoms, xcb_window_t root,
                                 std::vector<std::string> concealedMarkers, Done done, Log log)
    : c_(c),
      atoms_(atoms),
      root_(root),
      concealedMarkers_(std::move(concealedMarkers)),
      done_(std::move(done)),
      log_(std::move(log)) {
    renewWindow();
    // Several properties in turn, so an owner still answering an abandoned
    // request writes where the next read does not look.
    for (std::size_t i = 0; i < kPropertyCount; ++i) {
        properties_.push_back(atoms_.intern("QUILLBIN_CLIPBOARD_" + std::to_string(i)));
    }
}

SelectionReader::~SelectionReader() { xcb_destroy_window(c_, window_); }

void SelectionReader::renewWindow() {
    if (window_ != XCB_WINDOW_NONE) xcb_destroy_window(c_, window_);
    window_ = xcb_generate_id(c_);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
}

xcb_atom_t SelectionReader::freshProperty() {
    nextProperty_ = (nextProperty_ + 1) % properties_.size();
    return properties_[nextProperty_];
}

void SelectionReader::start(xcb_timestamp_t time) {
    abort();
    time_ = time;
    contents_ = {};
    steps_ = {Step{Slot::targets, {"TARGETS"}, kMaxTargetsBytes}};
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
    giveUp();
    finish(false);
}

void SelectionReader::nextStep() {
    if (steps_.empty()) {
        finish(true);
        return;
    }
    candidate_ = 0;
    request();
}

void SelectionReader::request() {
    const Step& step = steps_.front();
    target_ = atoms_.intern(step.candidates[candidate_]);
    property_ = freshProperty();
    incoming_ = {};
    xcb_delete_property(c_, window_, property_);
    xcb_convert_selection(c_, window_, atoms_.clipboard, target_, property_, time_);
    state_ = State::awaitingAnswer;
    deadline_ = Clock::now() + kIdleLimit;
}

bool SelectionReader::handle(const xcb_generic_event_t* event) {
    const auto type = event->response_type & 0x7f;
    if (type == XCB_SELECTION_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        if (notify->requestor != window_ || notify->selection != atoms_.clipboard) return false;
        if (state_ != State::awaitingAnswer || notify->target != target_) return true;  // a stale answer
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
        if (state_ == State::incremental && notify->atom == property_ && notify->state == XCB_PROPERTY_NEW_VALUE) {
            readChunk();
        }
        return true;
    }
    return false;
}

void SelectionReader::refused() {
    Step& step = steps_.front();
    if (++candidate_ < step.candidates.size()) {
        request();
        return;
    }
    if (step.slot == Slot::targets) {
        // An owner without TARGETS: ask for the plain text forms directly.
        steps_.pop_front();
        steps_.push_back(Step{Slot::text, {"UTF8_STRING", "STRING"}, kMaxTextBytes});
        nextStep();
        return;
    }
    steps_.pop_front();
    nextStep();
}

void SelectionReader::readAnswer() {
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
        xcb_delete_property(c_, window_, property_);
        return;
    }
    const Step& step = steps_.front();
    // Of a long list of types the first ones are looked at, and the rest skipped.
    const bool cutShort = step.slot == Slot::targets && head->bytes_after > step.cap;
    if (head->bytes_after > step.cap && !cutShort) {
        tooLarge();
        return;
    }
    if (cutShort) skippedTargets(head->bytes_after / 4);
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
    const std::size_t room = cap - std::min(cap, incoming_.size());
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c_, xcb_get_property(c_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, std::uint32_t(room / 4 + 1)),
        nullptr));
    if (!reply) return;
    const auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    const auto bytes = std::size_t(xcb_get_property_value_length(reply.get()));  // in bytes, whatever the format
    if (reply->bytes_after > 0 || bytes > room) {
        if (steps_.front().slot != Slot::targets) {
            tooLarge();
            return;
        }
        // The first types are enough: the rest of the answer is left unread.
        incoming_.insert(incoming_.end(), value, value + std::min(bytes, room));
        skippedTargets(0);
        renewWindow();
        take(std::move(incoming_), reply->type);
        return;
    }
    deadline_ = Clock::now() + kIdleLimit;
    if (bytes == 0) {
        take(std::move(incoming_), reply->type);
        return;
    }
    incoming_.insert(incoming_.end(), value, value + bytes);
}

void SelectionReader::skippedTargets(std::size_t offered) {
    if (!log_) return;
    const std::string count = offered ? std::to_string(offered) : "more than " + std::to_string(kMaxTargets);
    log_(LogLevel::Default, "the clipboard offers " + count + " types; only the first " +
                                std::to_string(kMaxTargets) + " are looked at");
}

void SelectionReader::tooLarge() {
    const Step& step = steps_.front();
    if (log_) {
        log_(LogLevel::Default, "the clipboard's " + step.candidates[candidate_] + " is larger than " +
                                    std::to_string(step.cap) + " bytes and is not kept");
    }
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
    const Step step = std::move(steps_.front());
    steps_.pop_front();
    const std::string& target = step.candidates[candidate_];
    switch (step.slot) {
        case Slot::targets: {
            std::vector<xcb_atom_t> atoms(bytes.size() / 4);
            std::memcpy(atoms.data(), bytes.data(), atoms.size() * 4);
            if (atoms.size() > kMaxTargets) atoms.resize(kMaxTargets);
            plan(atoms_.names(atoms));
            break;
        }
        case Slot::hint: {
            const std::string_view hint(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (trimmed(hint) == "secret") {
                contents_.concealed = true;
                contents_.addType(kConcealedType);
                steps_.clear();
            }
            break;
        }
        case Slot::files: {
            const std::string_view list(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            contents_.filePaths = target == "text/uri-list" ? linux_desktop::clipboard::filePathsFromUriList(list)
                                                            : filePathsFromGnomeCopiedFiles(list);
            if (contents_.filePaths.empty() && candidate_ + 1 < step.candidates.size()) {
                steps_.push_front(step);
                ++candidate_;
                request();
                return;
            }
            if (!contents_.filePaths.empty()) contents_.addType(pasteboard_type::fileURL);
            break;
        }
        case Slot::text: {
            // TEXT is answered in whichever encoding the owner picked.
            const std::string_view meant = target != "TEXT" ? std::string_view(target)
                                           : type == XCB_ATOM_STRING ? std::string_view("STRING")
                                                                     : std::string_view("UTF8_STRING");
            contents_.text = textFromTarget(meant, bytes);
            contents_.addType(pasteboard_type::string);
            break;
        }
        case Slot::rtf:
            if (!bytes.empty()) contents_.data[std::string(pasteboard_type::rtf)] = std::move(bytes);
            break;
        case Slot::html:
            if (!bytes.empty()) contents_.data[std::string(pasteboard_type::html)] = htmlAsUtf8(std::move(bytes));
            break;
        case Slot::image:
            if (!bytes.empty()) contents_.data[coreTypeFor(target)] = std::move(bytes);
            break;
    }
    nextStep();
}

void SelectionReader::plan(const std::vector<std::string>& targets) {
    for (const auto& target : targets) {
        if (auto type = coreTypeFor(target); !type.empty()) contents_.addType(type);
    }
    if (std::ranges::any_of(targets, [&](const std::string& t) { return contains(concealedMarkers_, t); })) {
        // A secret or transient copy: nothing of it is read.
        contents_.concealed = true;
        return;
    }
    auto add = [&](Slot slot, std::vector<std::string> candidates, std::size_t cap) {
        if (auto present = offered(targets, std::move(candidates)); !present.empty()) {
            steps_.push_back(Step{slot, std::move(present), cap});
        }
    };
    add(Slot::hint, {std::string(kPasswordHint)}, kMaxHintBytes);
    add(Slot::files, {"text/uri-list", "x-special/gnome-copied-files", "x-special/mate-copied-files"}, kMaxFileListBytes);
    add(Slot::text, {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"}, kMaxTextBytes);
    add(Slot::rtf, {"text/rtf", "application/rtf"}, kMaxRichTextBytes);
    add(Slot::html, {"text/html"}, kMaxRichTextBytes);
    add(Slot::image, {"image/png", "image/tiff"}, kMaxImageBytes);
}

void SelectionReader::finish(bool complete) {
    state_ = State::idle;
    steps_.clear();
    incoming_ = {};
    if (done_) done_(std::move(contents_), complete);
    contents_ = {};
}

}  // namespace quillbin::x11
