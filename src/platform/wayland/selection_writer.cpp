/*
 * Publishes a list of MIME types as the clipboard or primary selection through a table of protocol
 * functions, and turns the source's events into calls of the two callbacks. The table is held by
 * reference and used again on destruction, so it must outlive the object.
 */
#include "platform/wayland/selection_writer.h"

#include <unistd.h>

#include <wayland-client.h>

namespace quillbin::wayland {

SelectionSource::SelectionSource(const DataControlProtocol& protocol, DataControlManager* manager,
                                 DataControlDevice* device, Which which, const std::vector<std::string>& mimeTypes,
                                 Send send, std::function<void()> cancelled)
    : protocol_(protocol), send_(std::move(send)), cancelled_(std::move(cancelled)) {
    static const DataControlSourceListener listener = {&SelectionSource::onSend, &SelectionSource::onCancelled};
    source_ = protocol_.createDataSource(manager);
    protocol_.listenSource(source_, &listener, this);
    // Types have to be offered before the source becomes a selection; the data-control protocols
    // treat a later offer as an error.
    for (const auto& type : mimeTypes) protocol_.offer(source_, type.c_str());
    if (which == Which::primary) {
        protocol_.setPrimarySelection(device, source_);
    } else {
        protocol_.setSelection(device, source_);
    }
}

SelectionSource::~SelectionSource() { protocol_.destroySource(source_); }

void SelectionSource::onSend(void* data, DataControlSource*, const char* mimeType, int fd) {
    auto* self = static_cast<SelectionSource*>(data);
    // The descriptor passes to send_; with no callback it is closed here, so that the pasting
    // program sees end of file instead of waiting.
    if (self->send_) {
        self->send_(mimeType ? mimeType : "", fd);
    } else {
        ::close(fd);
    }
}

// Calls a copy of the callback, as the member would be destroyed in the middle of its own call if
// the callback deletes the source.
void SelectionSource::onCancelled(void* data, DataControlSource*) {
    auto* self = static_cast<SelectionSource*>(data);
    // The callback may destroy this source.
    if (auto cancelled = self->cancelled_) cancelled();
}

}  // namespace quillbin::wayland
