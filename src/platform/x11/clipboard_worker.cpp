#include "platform/x11/clipboard_worker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/linux/clipboard/read_plan.h"
#include "platform/x11/selection_atoms.h"
#include "platform/x11/selection_reader.h"
#include "platform/x11/selection_server.h"
#include "platform/x11/x11_properties.h"

namespace quillbin::x11 {

namespace {

using Clock = std::chrono::steady_clock;

using xcb::Reply;

}  // namespace

ClipboardWorker::ClipboardWorker(Options options) : options_(std::move(options)) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(options_.display.empty() ? nullptr : options_.display.c_str(), &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) {
        say(LogLevel::Error, "the X server has no XFIXES extension; the clipboard is not watched");
        xcb_disconnect(c);
        return;
    }
    Reply<xcb_xfixes_query_version_reply_t>(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    xfixesEvent_ = xfixes->first_event;

    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    root_ = screens.data->root;
    window_ = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    connection_ = c;
    atoms_ = std::make_unique<SelectionAtoms>(c);
    // The clipboard's owners, and the manager's (to take the duty back when another manager goes).
    for (const xcb_atom_t selection : {atoms_->clipboard, atoms_->clipboardManager}) {
        xcb_xfixes_select_selection_input(c, window_, selection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    reader_ = std::make_unique<SelectionReader>(
        c, *atoms_, root_,
        [this](ClipboardContents contents, bool complete) { readDone(std::move(contents), complete); },
        [this](LogLevel level, std::string message) { say(level, std::move(message)); },
        [this](const std::vector<std::string>& names) { return vetOffer(names); });
    if (options_.gnomeShell) windowManagerSelection_ = atoms_->intern("WM_S" + std::to_string(screenNumber));
    server_ = std::make_unique<SelectionServer>(c, *atoms_);
    becomeManager(XCB_CURRENT_TIME);

    // The copy already on the clipboard is read like any new one.
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atoms_->clipboard), nullptr));
    if (owner && owner->owner != XCB_WINDOW_NONE) ownerChanged(owner->owner, XCB_CURRENT_TIME, false);
    xcb_flush(c);

    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    running_ = true;  // before the thread: nothing pushed meanwhile is lost
    thread_ = std::thread([this] { run(); });
}

ClipboardWorker::~ClipboardWorker() {
    if (thread_.joinable()) {
        stopping_ = true;
        wake();
        thread_.join();
    }
    if (wakeFd_ >= 0) close(wakeFd_);
    // Closing the connection gives up the clipboard and the manager's selection.
    if (connection_) xcb_disconnect(connection_);
}

void ClipboardWorker::publish(std::uint64_t writes, std::shared_ptr<const ClipboardOffer> offer) {
    push(Command{atoms_->clipboard, writes, std::move(offer), nullptr, {}, nullptr});
}

void ClipboardWorker::offerPrimary(std::shared_ptr<const ClipboardOffer> offer) {
    push(Command{atoms_->primary, 0, std::move(offer), nullptr, {}, nullptr});
}

void ClipboardWorker::afterLookedAt(std::function<void()> done, std::chrono::milliseconds limit) {
    push(Command{XCB_ATOM_NONE, 0, nullptr, std::move(done), limit, nullptr});
}

void ClipboardWorker::afterTaken(std::function<void()> done) {
    afterLookedAt(std::move(done), std::chrono::milliseconds(0));
}

void ClipboardWorker::finishReading(std::chrono::milliseconds limit) {
    auto wait = std::make_shared<ReadWait>();
    push(Command{XCB_ATOM_NONE, 0, nullptr, nullptr, {}, wait});
    std::unique_lock lock(wait->mutex);
    wait->done.wait_for(lock, limit, [&] { return wait->finished; });
}

void ClipboardWorker::push(Command command) {
    bool taken = false;
    {
        std::lock_guard lock(mutex_);
        if (running_) {
            commands_.push_back(std::move(command));
            taken = true;
        }
    }
    if (taken) {
        wake();
        return;
    }
    // The worker has stopped (its connection broke): nothing is served or read
    // any more, and nobody is kept waiting for it.
    if (command.published) command.published();
    if (command.readWait) command.readWait->finish();
}

void ClipboardWorker::ReadWait::finish() {
    std::lock_guard lock(mutex);
    finished = true;
    done.notify_all();
}

void ClipboardWorker::releaseReadWaits() {
    for (const auto& wait : std::exchange(readWaits_, {})) wait->finish();
}

void ClipboardWorker::say(LogLevel level, std::string message) {
    if (options_.log) options_.log(level, std::move(message));
}

void ClipboardWorker::wake() {
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) (void)!write(wakeFd_, &one, sizeof one);
}

void ClipboardWorker::run() {
    xcb_connection_t* c = connection_;
    while (!stopping_) {
        runCommands();
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            handle(event);
            std::free(event);
        }
        if (xcb_connection_has_error(c)) {
            say(LogLevel::Error, "the clipboard's X connection was lost; copies are no longer recorded or kept");
            if (options_.connectionLost) options_.connectionLost();
            break;
        }
        // Every event the server sent before a wait began has been handled.
        if (!reader_->busy()) releaseReadWaits();
        xcb_flush(c);

        std::optional<Clock::time_point> deadline = reader_->deadline();
        if (auto serving = server_->deadline(); serving && (!deadline || *serving < *deadline)) deadline = serving;
        if (lookWait_ && (!deadline || lookWait_->deadline < *deadline)) deadline = lookWait_->deadline;
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            timeout = int(std::clamp<long long>(left, 0, 60'000));
        }
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN)) {
            std::uint64_t count = 0;
            (void)!read(wakeFd_, &count, sizeof count);
        }
        const auto now = Clock::now();
        reader_->expire(now);
        server_->expire(now);
        if (lookWait_ && now >= lookWait_->deadline) endLookWait();
    }
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    // What came in before that is let go too.
    runCommands();
    releaseReadWaits();
}

void ClipboardWorker::runCommands() {
    std::deque<Command> commands;
    {
        std::lock_guard lock(mutex_);
        commands.swap(commands_);
    }
    for (auto& command : commands) {
        if (command.readWait) {
            // A round trip: every event the server sent before it is in hand.
            Reply<xcb_get_input_focus_reply_t>(
                xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
            readWaits_.push_back(std::move(command.readWait));
            continue;
        }
        if (!running_) {
            // Stopped: nothing is taken, and nobody is kept waiting.
            if (command.published) command.published();
            continue;
        }
        if (command.published) {
            // A round trip: the server has run everything sent before it.
            Reply<xcb_get_input_focus_reply_t>(
                xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
            if (command.lookLimit.count() == 0) {
                command.published();
            } else {
                waitForLook(std::move(command.published), command.lookLimit);
            }
            continue;
        }
        if (command.selection == atoms_->clipboard) {
            writesSeen_ = command.writes;
            reader_->abort();
            ownerGoneDuringRead_ = false;
            lastCopy_.reset();
            // The shell keeps this copy from now on, not the one before.
            putBack_.reset();
            if (options_.gnomeShell && command.offer && !command.offer->empty()) latestKept_ = command.offer;
        }
        takeSelection(command.selection, std::move(command.offer));
    }
}

bool ClipboardWorker::takeSelection(xcb_atom_t selection, std::shared_ptr<const ClipboardOffer> offer,
                                    xcb_timestamp_t time) {
    server_->setOffer(selection, std::move(offer));
    // Taken anew even when this program owns it already: the change of owner
    // is how other programs learn that the clipboard holds something new.
    xcb_set_selection_owner(connection_, window_, selection, time);
    if (time != XCB_CURRENT_TIME) {
        // The server ignores a take as of a time before the selection last changed hands.
        Reply<xcb_get_selection_owner_reply_t> now(
            xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection), nullptr));
        if (!now || now->owner != window_) {
            server_->setOffer(selection, nullptr);
            return false;
        }
    }
    if (selection == atoms_->clipboard) {
        ++takesUnconfirmed_;
        lookedSinceTake_.clear();
        owner_ = window_;
    }
    return true;
}

void ClipboardWorker::handle(const xcb_generic_event_t* event) {
    const auto type = event->response_type & 0x7f;
    if (xfixesEvent_ && type == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection == atoms_->clipboardManager) {
            managerOwnerChanged(*notify);
            return;
        }
        if (notify->selection != atoms_->clipboard) return;
        if (notify->owner == window_) {
            server_->setOwnedSince(atoms_->clipboard, notify->selection_timestamp);
            takesUnconfirmed_ = std::max(0, takesUnconfirmed_ - 1);
            return;
        }
        ownerChanged(notify->owner, notify->selection_timestamp,
                     notify->subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER);
        return;
    }
    switch (type) {
        case XCB_SELECTION_REQUEST: {
            const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
            if (request->selection == atoms_->clipboardManager) {
                answerManagerRequest(*request);
            } else {
                server_->answer(*request);
                lookedAt(*request);
            }
            return;
        }
        case XCB_SELECTION_CLEAR: {
            const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
            if (clear->selection == atoms_->clipboardManager) {
                if (manager_) say(LogLevel::Default, "another clipboard manager took over; Quillbin leaves the clipboard to it");
                manager_ = false;
                managerLeftToOther_ = true;
            } else {
                server_->setOffer(clear->selection, nullptr);
            }
            return;
        }
        case XCB_SELECTION_NOTIFY:
        case XCB_PROPERTY_NOTIFY:
            if (!reader_->handle(event)) server_->handle(event);
            return;
        default:
            return;  // errors from requestors that went away, and the like
    }
}

void ClipboardWorker::ownerChanged(xcb_window_t owner, xcb_timestamp_t time, bool gone) {
    if (gone || owner == XCB_WINDOW_NONE) putBack_.ownerGone(Clock::now());
    if (gone && owner_ != window_ && reader_->busy()) {
        // Its last answers may still be on their way: finish the read first.
        ownerGoneDuringRead_ = true;
        goneOwnerSince_ = time;
        reader_->ownerGone(std::chrono::milliseconds(500));
        return;
    }
    reader_->abort();
    ownerGoneDuringRead_ = false;
    for (const auto& request : std::exchange(pendingSaves_, {})) server_->notify(request, XCB_ATOM_NONE);
    if (gone || owner == XCB_WINDOW_NONE) {
        // Its program went away without handing the copy over (or emptied the
        // clipboard): keep the copy alive if it was recorded. Either way the
        // copy as read stays what the program sees, so a copy whose owner left
        // at once is still recorded.
        const bool kept = gone && owner_ != window_ && keepAlive(time);
        if (gone) reportGone(kept);
        if (!kept) {
            owner_ = XCB_WINDOW_NONE;
            lastCopy_.reset();
        }
        return;
    }
    // A report that reaches us after our own later write is about a copy that is gone.
    Reply<xcb_get_selection_owner_reply_t> current(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, atoms_->clipboard), nullptr));
    if (current && current->owner == window_) return;
    owner_ = owner;
    ownerSince_ = time;
    lastCopy_.reset();
    ownerIsShell_ = options_.gnomeShell && servedByShell(owner);
    reader_->start(time);
}

bool ClipboardWorker::vetOffer(const std::vector<std::string>& names) {
    if (!options_.gnomeShell) return true;
    if (!putBack_.watching() || !putBack_.isPutBack(names, ownerIsShell_, Clock::now())) {
        // A copy that offers a mark is watched for from here: its program may
        // leave before the mark is read, and a mark never read counts as secret.
        const auto plan = linux_desktop::clipboard::planRead(names);
        if (plan.hint || plan.concealed) putBack_.notKept(names, ownerIsShell_);
        return true;
    }
    // Not read, not delivered: the latest kept copy (or an empty text) takes its place.
    const auto inPlace = latestKept_ ? latestKept_
                                     : std::make_shared<const ClipboardOffer>(
                                           offerFor(linux_desktop::clipboard::inPlaceOfPutBack(nullptr)));
    lastCopy_.reset();
    takeSelection(atoms_->clipboard, inPlace);
    say(LogLevel::Default, "GNOME Shell put back the text of a copy not to be kept; the latest kept copy takes its place");
    if (options_.reportForTests) std::fputs("test-hook: GNOME's put-back replaced\n", stderr);
    return false;
}

bool ClipboardWorker::servedByShell(xcb_window_t owner) {
    Reply<xcb_get_selection_owner_reply_t> shell(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, windowManagerSelection_), nullptr));
    if (!shell || shell->owner == XCB_WINDOW_NONE) return false;
    const std::uint32_t client = ~xcb_get_setup(connection_)->resource_id_mask;
    return (shell->owner & client) == (owner & client);
}

void ClipboardWorker::readDone(ClipboardContents contents, bool complete) {
    if (complete) lastCopy_ = contents;
    // GNOME Shell: a copy read as not to be kept stays watched (see vetOffer).
    if (options_.gnomeShell && !contents.concealed) {
        putBack_.reset();
        if (complete && contents.hasContent()) latestKept_ = std::make_shared<const ClipboardOffer>(offerFor(contents));
    }
    if (options_.deliver) options_.deliver(writesSeen_, std::move(contents));
    for (const auto& request : std::exchange(pendingSaves_, {})) answerSave(request);
    if (std::exchange(ownerGoneDuringRead_, false)) {
        const bool kept = keepAlive(goneOwnerSince_);
        reportGone(kept);
        if (!kept) {
            owner_ = XCB_WINDOW_NONE;
            lastCopy_.reset();
        }
    }
}

void ClipboardWorker::reportGone(bool kept) {
    if (!options_.reportForTests) return;
    std::fputs(kept ? "test-hook: clipboard owner gone, copy kept\n" : "test-hook: clipboard owner gone, nothing kept\n",
               stderr);
}

bool ClipboardWorker::keepAlive(xcb_timestamp_t since) {
    if (!manager_ || !lastCopy_ || lastCopy_->concealed || !lastCopy_->hasContent()) return false;
    return takeSelection(atoms_->clipboard, std::make_shared<const ClipboardOffer>(offerFor(*lastCopy_)), since);
}

bool ClipboardWorker::becomeManager(xcb_timestamp_t since) {
    xcb_connection_t* c = connection_;
    Reply<xcb_get_selection_owner_reply_t> before(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atoms_->clipboardManager), nullptr));
    bool taken = false;
    if (!before || before->owner == XCB_WINDOW_NONE) {
        xcb_set_selection_owner(c, window_, atoms_->clipboardManager, since);
        Reply<xcb_get_selection_owner_reply_t> after(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atoms_->clipboardManager), nullptr));
        taken = after && after->owner == window_;
    }
    if (!taken) {
        if (!std::exchange(managerLeftToOther_, true)) {
            say(LogLevel::Default, "another clipboard manager is running; Quillbin leaves the clipboard to it");
        }
        return false;
    }
    if (std::exchange(managerLeftToOther_, false)) {
        say(LogLevel::Default, "the other clipboard manager has gone; Quillbin keeps the clipboard again");
    }
    manager_ = true;
    // Tell clients waiting for a clipboard manager that there is one now.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = root_;
    event.type = atoms_->manager;
    event.data.data32[0] = since;
    event.data.data32[1] = atoms_->clipboardManager;
    event.data.data32[2] = window_;
    xcb_send_event(c, 0, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
    return true;
}

void ClipboardWorker::managerOwnerChanged(const xcb_xfixes_selection_notify_event_t& notify) {
    // Only a departure matters: a new holder is reported by the SelectionClear.
    if (manager_ || notify.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER) return;
    // As of the time the leaving manager took the duty: one that took it since keeps it.
    becomeManager(notify.selection_timestamp);
}

void ClipboardWorker::answerManagerRequest(const xcb_selection_request_event_t& request) {
    const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    if (request.target == atoms_->targets) {
        const xcb_atom_t list[] = {atoms_->targets, atoms_->saveTargets};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, atoms_->atom, 32, 2,
                            list);
        server_->notify(request, property);
    } else if (request.target == atoms_->saveTargets && manager_) {
        // The owner is leaving and hands its copy over; once the copy has been
        // read, Quillbin takes the clipboard and answers.
        if (reader_->busy()) {
            pendingSaves_.push_back(request);
        } else {
            answerSave(request);
        }
    } else {
        server_->notify(request, XCB_ATOM_NONE);
    }
}

void ClipboardWorker::answerSave(const xcb_selection_request_event_t& request) {
    const bool kept = owner_ == window_ || keepAlive(ownerSince_);
    const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    server_->notify(request, kept ? property : xcb_atom_t{XCB_ATOM_NONE});
    if (options_.reportForTests) {
        std::fputs(kept ? "test-hook: clipboard handed over\n" : "test-hook: clipboard hand-over refused\n", stderr);
    }
}

void ClipboardWorker::waitForLook(std::function<void()> done, std::chrono::milliseconds limit) {
    endLookWait();  // an earlier wait is overtaken: its press goes first
    lookWait_ = LookWait{std::move(done), Clock::now() + limit, activeClientBase()};
    // It may have looked already, between the take and this wait.
    if (lookedSinceTake_.contains(lookWait_->clientBase) || (lookWait_->clientBase == 0 && !lookedSinceTake_.empty())) {
        endLookWait();
    }
}

void ClipboardWorker::lookedAt(const xcb_selection_request_event_t& request) {
    if (request.selection != atoms_->clipboard || request.target != atoms_->targets || takesUnconfirmed_ > 0 ||
        !server_->serves(atoms_->clipboard)) {
        return;
    }
    const std::uint32_t base = request.requestor & ~xcb_get_setup(connection_)->resource_id_mask;
    lookedSinceTake_.insert(base);
    if (!lookWait_ || (lookWait_->clientBase != 0 && base != lookWait_->clientBase)) return;
    // The answer is on its way to the requestor before anything another
    // connection of this program sends after the wait ends.
    Reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    endLookWait();
}

void ClipboardWorker::endLookWait() {
    if (auto wait = std::exchange(lookWait_, std::nullopt)) wait->done();
}

// The part of the active window's id that names the program's X connection
// (every window a program makes shares it); 0 when there is no active window.
std::uint32_t ClipboardWorker::activeClientBase() {
    const auto window = xcb::activeWindow(connection_, root_, atoms_->intern("_NET_ACTIVE_WINDOW"));
    if (!window) return 0;
    return *window & ~xcb_get_setup(connection_)->resource_id_mask;
}

}  // namespace quillbin::x11
