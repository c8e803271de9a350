#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/wayland/data_control_protocol.h"


namespace quillbin::wayland {

// One selection (the clipboard or the primary selection) that this program owns:
// it offers `mimeTypes`, hands each paste request to `send` (which takes the
// descriptor), and tells `cancelled` once another program has taken the
// selection. Destroying it withdraws the offer.
class SelectionSource {
public:
    enum class Which { clipboard, primary };
    using Send = std::function<void(const std::string& mimeType, int fd)>;

    SelectionSource(const DataControlProtocol& protocol, DataControlManager* manager, DataControlDevice* device,
                    Which which,
                    const std::vector<std::string>& mimeTypes, Send send, std::function<void()> cancelled);
    ~SelectionSource();
    SelectionSource(const SelectionSource&) = delete;
    SelectionSource& operator=(const SelectionSource&) = delete;

private:
    static void onSend(void* data, DataControlSource* source, const char* mimeType, int fd);
    static void onCancelled(void* data, DataControlSource* source);

    const DataControlProtocol& protocol_;
    DataControlSource* source_ = nullptr;
    Send send_;
    std::function<void()> cancelled_;
};

}  // namespace quillbin::wayland
