#include "platform/wayland/selection_writer.h"

#include <unistd.h>

#include <wayland-client.h>

#include "wlr-data-control-unstable-v1-client.h"

namespace quillbin::wayland {

SelectionSource::SelectionSource(zwlr_data_control_manager_v1* manager, zwlr_data_control_device_v1* device,
                                 Which which, const std::vector<std::string>& mimeTypes, Send send,
                                 std::function<void()> cancelled)
    : send_(std::move(send)), cancelled_(std::move(cancelled)) {
    static const zwlr_data_control_source_v1_listener listener = {&SelectionSource::onSend,
                                                                  &SelectionSource::onCancelled};
    source_ = zwlr_data_control_manager_v1_create_data_source(manager);
    zwlr_data_control_source_v1_add_listener(source_, &listener, this);
    for (const auto& type : mimeTypes) zwlr_data_control_source_v1_offer(source_, type.c_str());
    if (which == Which::primary) {
        zwlr_data_control_device_v1_set_primary_selection(device, source_);
    } else {
        zwlr_data_control_device_v1_set_selection(device, source_);
    }
}

SelectionSource::~SelectionSource() { zwlr_data_control_source_v1_destroy(source_); }

void SelectionSource::onSend(void* data, zwlr_data_control_source_v1*, const char* mimeType, int fd) {
    auto* self = static_cast<SelectionSource*>(data);
    if (self->send_) {
        self->send_(mimeType ? mimeType : "", fd);
    } else {
        ::close(fd);
    }
}

void SelectionSource::onCancelled(void* data, zwlr_data_control_source_v1*) {
    auto* self = static_cast<SelectionSource*>(data);
    // The callback may destroy this source.
    if (auto cancelled = self->cancelled_) cancelled();
}

}  // namespace quillbin::wayland
