#include "stand_in_data_control.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

#include <wayland-server.h>

#include "ext-data-control-v1-server.h"
#include "platform/linux/pipe_io.h"

namespace quillbin::wayland {

// Owned by its wl_resource: created in createDataSource and deleted in sourceGone. The pointers in
// sources_, selection_ and primary_ do not own it.
struct StandInDataControl::Source {
    StandInDataControl* owner;
    wl_resource* resource;
    std::vector<std::string> types;
};

namespace {
// Remembers which selection the offer was made for. Once generation_ has moved on, say from 3 to
// 4, receive closes the descriptor unanswered and the reader gets no bytes.
struct Offer {
    StandInDataControl* owner;
    std::uint64_t generation;
};
}  // namespace

// The request handlers, with the stand-in's private state at hand.
struct Handlers {
    static StandInDataControl& owner(wl_resource* resource) {
        return *static_cast<StandInDataControl*>(wl_resource_get_user_data(resource));
    }
    static void destroy(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

    static void createDataSource(wl_client* client, wl_resource* manager, std::uint32_t id) {
        auto* resource = wl_resource_create(client, &ext_data_control_source_v1_interface,
                                            wl_resource_get_version(manager), id);
        auto* source = new StandInDataControl::Source{&owner(manager), resource, {}};
        owner(manager).sources_.push_back(source);
        wl_resource_set_implementation(resource, &sourceRequests, source, &sourceGone);
    }
    static void getDataDevice(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource*) {
        auto* device = wl_resource_create(client, &ext_data_control_device_v1_interface,
                                          wl_resource_get_version(manager), id);
        wl_resource_set_implementation(device, &deviceRequests, &owner(manager), &deviceGone);
        owner(manager).devices_.push_back(device);
        // A new device learns the current clipboard at once instead of waiting for the next
        // change.
        owner(manager).announce(device);
    }

    static StandInDataControl::Source* sourceOf(wl_resource* resource) {
        return resource ? static_cast<StandInDataControl::Source*>(wl_resource_get_user_data(resource)) : nullptr;
    }
    static void setSelection(wl_client*, wl_resource* device, wl_resource* source) {
        owner(device).setSelection(sourceOf(source));
    }
    static void setPrimarySelection(wl_client*, wl_resource* device, wl_resource* source) {
        auto& self = owner(device);
        auto* next = sourceOf(source);
        // Setting the same source again must not cancel it. Unlike setSelection, nothing is
        // announced to the devices here.
        if (self.primary_ && self.primary_ != next) ext_data_control_source_v1_send_cancelled(self.primary_->resource);
        self.primary_ = next;
        std::lock_guard lock(self.mutex_);
        self.seen_.clientOwnsPrimary = next != nullptr;
    }
    static void deviceGone(wl_resource* device) { std::erase(owner(device).devices_, device); }

    static void offerType(wl_client*, wl_resource* resource, const char* mimeType) {
        sourceOf(resource)->types.emplace_back(mimeType);
    }
    static void sourceGone(wl_resource* resource) {
        auto* source = sourceOf(resource);
        auto& self = *source->owner;
        // Every pointer to the source is dropped before the delete, which comes last because
        // setSelection still reads the old source through selection_.
        std::erase(self.sources_, source);
        if (self.primary_ == source) self.primary_ = nullptr;
        // The selection's owner went away: the clipboard is empty now.
        if (self.selection_ == source) self.setSelection(nullptr);
        delete source;
    }

    static void receive(wl_client*, wl_resource* resource, const char* mimeType, std::int32_t fd) {
        const auto* offer = static_cast<Offer*>(wl_resource_get_user_data(resource));
        auto& self = *offer->owner;
        if (offer->generation == self.generation_) {
            if (self.selection_) {
                // Sending the event duplicates the descriptor, so this side's copy is still closed
                // at the end of the function.
                ext_data_control_source_v1_send_send(self.selection_->resource, mimeType, fd);
            } else if (self.programOwns_) {
                {
                    // The lock ends before the form is looked up and served. Types that were not
                    // copied are recorded too, and then answered with an empty read.
                    std::lock_guard lock(self.mutex_);
                    self.asked_.emplace_back(mimeType);
                }
                const auto form = std::ranges::find_if(
                    self.copied_, [&](const StandInDataControl::Form& f) { return f.type == mimeType; });
                if (form != self.copied_.end()) {
                    // The writer thread now owns fd and closes it, so the close below must be
                    // skipped.
                    self.serveForm(*form, fd);
                    return;
                }
            }
        }
        ::close(fd);
    }
    static void offerGone(wl_resource* resource) { delete static_cast<Offer*>(wl_resource_get_user_data(resource)); }

    static const struct ext_data_control_manager_v1_interface managerRequests;
    static const struct ext_data_control_device_v1_interface deviceRequests;
    static const struct ext_data_control_source_v1_interface sourceRequests;
    static const struct ext_data_control_offer_v1_interface offerRequests;
};

const struct ext_data_control_manager_v1_interface Handlers::managerRequests = {&Handlers::createDataSource,
                                                                          &Handlers::getDataDevice, &Handlers::destroy};
// The entries are positional and must follow the order of the protocol's requests, where destroy
// stands between the two selection requests.
const struct ext_data_control_device_v1_interface Handlers::deviceRequests = {&Handlers::setSelection, &Handlers::destroy,
                                                                        &Handlers::setPrimarySelection};
const struct ext_data_control_source_v1_interface Handlers::sourceRequests = {&Handlers::offerType, &Handlers::destroy};
const struct ext_data_control_offer_v1_interface Handlers::offerRequests = {&Handlers::receive, &Handlers::destroy};

StandInDataControl::StandInDataControl() {
    display_ = wl_display_create();
    const char* socket = display_ ? wl_display_add_socket_auto(display_) : nullptr;
    if (!socket) throw std::runtime_error("the stand-in compositor cannot listen");
    socket_ = socket;
    wl_global_create(display_, &wl_seat_interface, 1, this, &StandInDataControl::bindSeat);
    wl_global_create(display_, &ext_data_control_manager_v1_interface, 1, this, &StandInDataControl::bindManager);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wakeSource_ = wl_event_loop_add_fd(
        wl_display_get_event_loop(display_), wake_, WL_EVENT_READABLE,
        [](int fd, std::uint32_t, void* data) {
            std::uint64_t count = 0;
            // Reading resets the counter, so several posts may arrive as one wake-up; the swap
            // below then takes all their items.
            [[maybe_unused]] const auto got = ::read(fd, &count, sizeof count);
            auto* self = static_cast<StandInDataControl*>(data);
            std::vector<std::function<void()>> work;
            {
                std::lock_guard lock(self->mutex_);
                // The items run after the lock is released: selectionChanged takes mutex_ itself,
                // and a std::mutex cannot be locked twice by one thread.
                work.swap(self->posted_);
            }
            for (auto& item : work) item();
            return 0;
        },
        this);
    // Started last, since from here on the display and the selection state belong to this thread.
    thread_ = std::thread([this] { wl_display_run(display_); });
}

StandInDataControl::~StandInDataControl() {
    // The loop is ended from its own thread. Once that is joined, no new writers can appear, so
    // they can be joined next. A finishing writer may still post, which is why wake_ is closed
    // last.
    post([this] { wl_display_terminate(display_); });
    thread_.join();
    for (auto& writer : writers_) writer.join();
    wl_event_source_remove(wakeSource_);
    wl_display_destroy_clients(display_);
    wl_display_destroy(display_);
    ::close(wake_);
}

void StandInDataControl::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        // Queued before the wake-up is written, so the loop finds the item when it wakes. Writer
        // threads call this as well as the test's thread.
        posted_.push_back(std::move(work));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
}

void StandInDataControl::bindSeat(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    // Nothing asks the seat for devices here: it only names the seat.
    wl_resource_create(client, &wl_seat_interface, int(version), id);
}

void StandInDataControl::bindManager(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    auto* manager = wl_resource_create(client, &ext_data_control_manager_v1_interface, int(version), id);
    wl_resource_set_implementation(manager, &Handlers::managerRequests, data, nullptr);
}

void StandInDataControl::setSelection(Source* source) {
    if (selection_ && selection_ != source) ext_data_control_source_v1_send_cancelled(selection_->resource);
    selection_ = source;
    programOwns_ = false;
    selectionChanged();
}

void StandInDataControl::selectionChanged() {
    // Raised before announcing, so that the new offers carry the new number and all earlier ones
    // become stale.
    ++generation_;
    {
        std::lock_guard lock(mutex_);
        seen_.clientOwnsSelection = selection_ != nullptr;
        seen_.selectionTypes = selection_ ? selection_->types : std::vector<std::string>{};
    }
    announceAll();
}

void StandInDataControl::serveForm(const Form& form, int fd) {
    // Read here on the server thread, because the writer must not touch these fields. The form is
    // captured by value, as a later copy replaces copied_.
    const std::uint64_t generation = generation_;
    const bool exitAfter = exit_ == Exit::afterRead;
    // The program writes like any other: as fast as the reader takes it, until
    // it is done or the reader closes its end.
    writers_.emplace_back([this, form, fd, generation, exitAfter] {
        const std::size_t size = form.size ? form.size : form.content.size();
        std::string block;
        while (!form.content.empty() && block.size() < 65536) block += form.content;
        std::size_t sent = 0;
        while (sent < size && !block.empty()) {
            // The block holds whole repeats of the content, so the remainder keeps the text in
            // step after a partial write. With 10 bytes of content the block is 65540 bytes; after
            // 65536 sent, writing resumes at offset 6.
            const std::size_t offset = sent % form.content.size();
            const std::size_t n = std::min(size - sent, block.size() - offset);
            const ssize_t written = linux_desktop::writeWithoutSigpipe(fd, block.data() + offset, n);
            if (written <= 0) break;
            sent += std::size_t(written);
        }
        ::close(fd);
        if (exitAfter) {
            post([this, generation] {
                // A newer selection must not be cleared by an older program's exit: if the copy
                // was generation 4 and another made it 5, this does nothing.
                if (generation != generation_ || !programOwns_) return;
                programOwns_ = false;
                selectionChanged();
            });
        }
    });
}

void StandInDataControl::dropClients() {
    post([this] { wl_display_destroy_clients(display_); });
}

void StandInDataControl::finishDevices() {
    post([this] {
        // Only the event is sent; a device stays in devices_ until its resource is destroyed.
        for (auto* device : devices_) ext_data_control_device_v1_send_finished(device);
    });
}

std::vector<std::string> StandInDataControl::asked() {
    std::lock_guard lock(mutex_);
    // The list is never cleared, so a test looking at one copy has to skip the entries that were
    // there before.
    return asked_;
}

void StandInDataControl::announce(wl_resource* device) {
    std::vector<std::string> types;
    if (selection_) types = selection_->types;
    if (programOwns_) {
        for (const auto& form : copied_) types.push_back(form.type);
    }
    if (!selection_ && !programOwns_) {
        ext_data_control_device_v1_send_selection(device, nullptr);
        return;
    }
    auto* offer = wl_resource_create(wl_resource_get_client(device), &ext_data_control_offer_v1_interface,
                                     wl_resource_get_version(device), 0);
    wl_resource_set_implementation(offer, &Handlers::offerRequests, new Offer{this, generation_},
                                   &Handlers::offerGone);
    // The order matters to the client: the offer is introduced, then its types are listed, and
    // only then is it named as the selection.
    ext_data_control_device_v1_send_data_offer(device, offer);
    for (const auto& type : types) ext_data_control_offer_v1_send_offer(offer, type.c_str());
    ext_data_control_device_v1_send_selection(device, offer);
}

void StandInDataControl::announceAll() {
    for (auto* device : devices_) announce(device);
}

void StandInDataControl::copy(std::vector<Form> forms, Exit exit) {
    post([this, forms = std::move(forms), exit] {
        if (selection_) ext_data_control_source_v1_send_cancelled(selection_->resource);
        selection_ = nullptr;
        programOwns_ = true;
        copied_ = forms;
        exit_ = exit;
        selectionChanged();
        if (exit == Exit::atOnce) {
            // Both selection events go out in the one write that ends this turn.
            programOwns_ = false;
            // This raises the generation a second time, so the offer just announced is already
            // stale when the client asks for its content.
            selectionChanged();
        }
    });
}

void StandInDataControl::ownerExits() {
    post([this] {
        // Does nothing if a client has taken the clipboard meanwhile; its selection stays.
        if (!programOwns_) return;
        programOwns_ = false;
        selectionChanged();
    });
}

int StandInDataControl::paste(std::string mimeType) {
    std::promise<int> answer;
    auto future = answer.get_future();
    // The closure refers to the local promise, so this call has to wait for the answer. Called on
    // the server thread it would wait forever.
    post([this, &answer, mimeType = std::move(mimeType)] {
        int fds[2];
        if (!selection_ || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            answer.set_value(-1);
            return;
        }
        ext_data_control_source_v1_send_send(selection_->resource, mimeType.c_str(), fds[1]);
        ::close(fds[1]);
        // The caller takes over the read end. With the write end closed here, it sees the end of
        // data once the client closes its own.
        answer.set_value(fds[0]);
    });
    return future.get();
}

StandInDataControl::Seen StandInDataControl::seen() {
    std::lock_guard lock(mutex_);
    return seen_;
}

}  // namespace quillbin::wayland
