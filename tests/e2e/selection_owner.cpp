// A test-only clipboard owner on raw xcb that can offer any bytes under any
// target, and misbehave on purpose: stay silent, answer in slow INCR pieces,
// hand its copy to the clipboard manager, or vanish without handing it over;
// and copy again as one program does (--then-offer…): on SIGUSR1 from the same
// window, or, with --exit-after-served, from a new window in the same write
// that takes the first one away (a program leaving while another copies).
// --one-transfer-per-window answers INCR as GTK 3 does: a requestor's deletion
// moves on only the transfer first started for its window, so a transfer the
// requestor abandoned stalls every later one to that window.
//
//   selection_owner [--selection NAME] [--offer TARGET VALUE] [--offer-file TARGET PATH] [--offer-size TARGET BYTES]
//                   [--stall all|data] [--piece BYTES --delay-ms MS] [--one-transfer-per-window]
//                   [--save-on-exit] [--exit-after-served TARGET] [--measure-takeover]
//                   [--then-offer TARGET VALUE] [--then-offer-size TARGET BYTES] [--term-after-served PID]
//
// --term-after-served sends SIGTERM to PID the moment its first answer other
// than TARGETS is on its way (a quit right after a copy was read).
// Prints "offered" once it owns CLIPBOARD, "request <target>" and "served
// <target>" for each request, "save answered <yes|no>" after a SAVE_TARGETS
// hand-over, "offered again" for the next copy, and "takeover_ms <ms>" for
// --measure-takeover (the time from destroying its window to a new owner of
// CLIPBOARD). Exits when it loses the clipboard, or after the hand-over or
// vanishing it was told to do.
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <csignal>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

xcb_connection_t* c = nullptr;

xcb_atom_t atom(const std::string& name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.data()), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return result;
}

std::string name(xcb_atom_t a) {
    auto* reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr);
    std::string result = reply ? std::string(xcb_get_atom_name_name(reply), std::size_t(xcb_get_atom_name_name_length(reply))) : "";
    std::free(reply);
    return result;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property, type;
    const std::string* bytes;
    std::size_t sent = 0;
    std::string target;
    std::optional<Clock::time_point> nextAt;  // the next piece once this time comes
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> offers, nextOffers;
    bool oneTransferPerWindow = false;
    pid_t termAfterServed = 0;
    std::string stall;
    std::size_t piece = 0;
    int delayMs = 0;
    bool saveOnExit = false, measureTakeover = false;
    std::string exitAfterServed;
    std::string selection = "CLIPBOARD";
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "selection_owner: %s needs a value\n", option.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (option == "--offer") {
            auto target = next();
            offers.emplace_back(target, next());
        } else if (option == "--offer-file") {
            auto target = next();
            std::ifstream file(next(), std::ios::binary);
            offers.emplace_back(target, std::string(std::istreambuf_iterator<char>(file), {}));
        } else if (option == "--offer-size") {
            auto target = next();
            offers.emplace_back(target, std::string(std::stoull(next()), 'x'));
        } else if (option == "--then-offer") {
            auto target = next();
            nextOffers.emplace_back(target, next());
        } else if (option == "--then-offer-size") {
            auto target = next();
            nextOffers.emplace_back(target, std::string(std::stoull(next()), 'y'));
        } else if (option == "--term-after-served") {
            termAfterServed = pid_t(std::stol(next()));
        } else if (option == "--one-transfer-per-window") {
            oneTransferPerWindow = true;
        } else if (option == "--selection") {
            selection = next();
        } else if (option == "--stall") {
            stall = next();
        } else if (option == "--piece") {
            piece = std::stoull(next());
        } else if (option == "--delay-ms") {
            delayMs = std::stoi(next());
        } else if (option == "--save-on-exit") {
            saveOnExit = true;
        } else if (option == "--exit-after-served") {
            exitAfterServed = next();
        } else if (option == "--measure-takeover") {
            measureTakeover = true;
        } else {
            std::fprintf(stderr, "selection_owner: bad argument %s\n", option.c_str());
            return 2;
        }
    }

    // SIGUSR1 asks for the next copy.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);

    int screenNumber = 0;
    c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) return 3;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    auto makeWindow = [&] {
        const xcb_window_t window = xcb_generate_id(c);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        return window;
    };
    xcb_window_t window = makeWindow();
    const xcb_atom_t clipboard = atom("CLIPBOARD"), targets = atom("TARGETS"), incr = atom("INCR"),
                     manager = atom("CLIPBOARD_MANAGER"), saveTargets = atom("SAVE_TARGETS"),
                     handover = atom("QUILLBIN_TEST_SAVE"), owned = atom(selection);

    // The takeover figure watches the clipboard's owner from a second window.
    xcb_window_t watcher = XCB_WINDOW_NONE;
    std::uint8_t xfixesEvent = 0;
    if (measureTakeover) {
        const auto* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (!xfixes || !xfixes->present) return 3;
        std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        xfixesEvent = xfixes->first_event;
        watcher = makeWindow();
        xcb_xfixes_select_selection_input(c, watcher, clipboard, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    }

    xcb_set_selection_owner(c, window, owned, XCB_CURRENT_TIME);
    xcb_flush(c);
    say("offered");

    std::vector<Transfer> transfers;
    std::optional<Clock::time_point> vanishAt;
    Clock::time_point vanished{};
    bool gone = false;
    auto vanish = [&] {
        vanished = Clock::now();
        xcb_destroy_window(c, window);
        xcb_flush(c);
        gone = true;
    };
    // The next copy; the transfers under way go on.
    std::vector<std::vector<std::pair<std::string, std::string>>> earlierOffers;  // transfers still point into them
    auto copyAgain = [&] {
        earlierOffers.push_back(std::exchange(offers, std::exchange(nextOffers, {})));
        xcb_set_selection_owner(c, window, owned, XCB_CURRENT_TIME);
        xcb_flush(c);
        say("offered again");
    };

    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> holder(event, &std::free);
            const auto type = event->response_type & 0x7f;
            if (measureTakeover && type == xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
                if (gone && notify->owner != XCB_WINDOW_NONE) {
                    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - vanished).count();
                    say("takeover_ms " + std::to_string(ms));
                    return 0;
                }
            } else if (type == XCB_SELECTION_CLEAR) {
                const auto* clear = reinterpret_cast<xcb_selection_clear_event_t*>(event);
                if (clear->selection == owned && !saveOnExit) {
                    say("lost");
                    return 0;
                }
            } else if (type == XCB_SELECTION_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                if (notify->selection == manager) {
                    say(std::string("save answered ") + (notify->property != XCB_ATOM_NONE ? "yes" : "no"));
                    return 0;
                }
            } else if (type == XCB_SELECTION_REQUEST) {
                const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                const std::string target = name(request->target);
                say("requestor " + std::to_string(request->requestor));
                say("request " + target);
                if (stall == "all" || (stall == "data" && request->target != targets)) continue;
                xcb_selection_notify_event_t answer{};
                answer.response_type = XCB_SELECTION_NOTIFY;
                answer.time = request->time;
                answer.requestor = request->requestor;
                answer.selection = request->selection;
                answer.target = request->target;
                answer.property = request->property;
                const auto found = std::find_if(offers.begin(), offers.end(),
                                                [&](const auto& offer) { return offer.first == target; });
                bool served = false;
                if (request->target == targets) {
                    std::vector<xcb_atom_t> list{targets};
                    for (const auto& offer : offers) list.push_back(atom(offer.first));
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                        XCB_ATOM_ATOM, 32, std::uint32_t(list.size()), list.data());
                    served = true;
                } else if (found == offers.end()) {
                    answer.property = XCB_ATOM_NONE;
                } else if (piece > 0 && found->second.size() > piece) {
                    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(c, request->requestor, XCB_CW_EVENT_MASK, &mask);
                    const std::uint32_t size = std::uint32_t(found->second.size());
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, incr, 32,
                                        1, &size);
                    transfers.push_back(Transfer{request->requestor, request->property, request->target,
                                                 &found->second, 0, target, std::nullopt});
                } else {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                        request->target, 8, std::uint32_t(found->second.size()),
                                        found->second.data());
                    served = true;
                }
                xcb_send_event(c, 0, request->requestor, 0, reinterpret_cast<const char*>(&answer));
                xcb_flush(c);
                if (served && request->target != targets && termAfterServed > 0) {
                    kill(std::exchange(termAfterServed, 0), SIGTERM);
                }
                if (served) {
                    say("served " + target);
                    if (target == exitAfterServed) {
                        if (!nextOffers.empty()) {
                            // The window goes, and a new one copies, in one write.
                            xcb_destroy_window(c, window);
                            window = makeWindow();
                            exitAfterServed.clear();
                            copyAgain();
                        } else if (measureTakeover) {
                            // Give the manager a moment to finish reading, then vanish.
                            vanishAt = Clock::now() + std::chrono::milliseconds(300);
                        } else {
                            return 0;
                        }
                    }
                }
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (notify->state != XCB_PROPERTY_DELETE) continue;
                for (auto& transfer : transfers) {
                    if (transfer.requestor != notify->window) continue;
                    if (transfer.property == notify->atom) {
                        transfer.nextAt = Clock::now() + std::chrono::milliseconds(delayMs);
                    }
                    if (oneTransferPerWindow) break;
                }
            }
        }
        if (xcb_connection_has_error(c)) return 4;

        const auto now = Clock::now();
        for (auto it = transfers.begin(); it != transfers.end();) {
            if (!it->nextAt || *it->nextAt > now) {
                ++it;
                continue;
            }
            it->nextAt.reset();
            const std::size_t size = std::min(piece, it->bytes->size() - it->sent);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, it->requestor, it->property, it->type, 8,
                                std::uint32_t(size), it->bytes->data() + it->sent);
            it->sent += size;
            if (size == 0) {
                say("served " + it->target);
                it = transfers.erase(it);
            } else {
                ++it;
            }
        }
        if (vanishAt && *vanishAt <= now) {
            vanishAt.reset();
            vanish();
        }
        xcb_flush(c);

        if (saveOnExit && !gone) {
            // Leaving like a GTK or Qt program: ask the clipboard manager to keep the copy.
            std::vector<xcb_atom_t> list;
            for (const auto& offer : offers) list.push_back(atom(offer.first));
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, handover, XCB_ATOM_ATOM, 32,
                                std::uint32_t(list.size()), list.data());
            xcb_convert_selection(c, window, manager, saveTargets, handover, XCB_CURRENT_TIME);
            xcb_flush(c);
            gone = true;  // asked once
        }

        int timeout = -1;
        for (const auto& transfer : transfers) {
            if (transfer.nextAt) timeout = 5;
        }
        if (vanishAt) timeout = 5;
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {signalFd, POLLIN, 0}};
        poll(fds, 2, timeout);
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            while (read(signalFd, &info, sizeof info) == sizeof info) {
                if (!nextOffers.empty()) copyAgain();
            }
        }
    }
}
