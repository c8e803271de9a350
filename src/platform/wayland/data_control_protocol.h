#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct wl_interface;
struct wl_seat;

namespace quillbin::wayland {

// The data-control objects. Two protocols define them with the same requests,
// events and arguments under different interface names: ext-data-control (the
// standard one) and wlroots' zwlr-data-control (its forerunner). The clipboard
// code works on these handles and reaches the compositor through the table of
// whichever protocol was bound.
struct DataControlManager;
struct DataControlDevice;
struct DataControlSource;
struct DataControlOffer;

// Event handlers, laid out as both protocols' generated listener structs.
struct DataControlDeviceListener {
    void (*dataOffer)(void* data, DataControlDevice* device, DataControlOffer* offer);
    void (*selection)(void* data, DataControlDevice* device, DataControlOffer* offer);
    void (*finished)(void* data, DataControlDevice* device);
    void (*primarySelection)(void* data, DataControlDevice* device, DataControlOffer* offer);
};
struct DataControlSourceListener {
    void (*send)(void* data, DataControlSource* source, const char* mimeType, std::int32_t fd);
    void (*cancelled)(void* data, DataControlSource* source);
};
struct DataControlOfferListener {
    void (*offer)(void* data, DataControlOffer* offer, const char* mimeType);
};

struct DataControlProtocol {
    const wl_interface* manager;
    // The highest manager version used, and the lowest that has the primary selection.
    std::uint32_t maxVersion;
    std::uint32_t primaryVersion;

    DataControlDevice* (*getDataDevice)(DataControlManager* manager, wl_seat* seat);
    DataControlSource* (*createDataSource)(DataControlManager* manager);
    void (*destroyManager)(DataControlManager* manager);

    void (*setSelection)(DataControlDevice* device, DataControlSource* source);
    void (*setPrimarySelection)(DataControlDevice* device, DataControlSource* source);
    void (*destroyDevice)(DataControlDevice* device);

    void (*offer)(DataControlSource* source, const char* mimeType);
    void (*destroySource)(DataControlSource* source);

    void (*receive)(DataControlOffer* offer, const char* mimeType, std::int32_t fd);
    void (*destroyOffer)(DataControlOffer* offer);

    void (*listenDevice)(DataControlDevice* device, const DataControlDeviceListener* listener, void* data);
    void (*listenSource)(DataControlSource* source, const DataControlSourceListener* listener, void* data);
    void (*listenOffer)(DataControlOffer* offer, const DataControlOfferListener* listener, void* data);
};

const DataControlProtocol& extDataControl();
const DataControlProtocol& wlrDataControl();

// The manager interface name, as the registry announces it and the log shows it.
std::string_view interfaceName(const DataControlProtocol& protocol);

struct AnnouncedGlobal {
    std::string interface;
    std::uint32_t name;  // the registry's name for the global
    std::uint32_t version;
};
struct DataControlGlobal {
    const DataControlProtocol* protocol;
    std::uint32_t name;
    std::uint32_t version;  // the version to bind
};

// Among the globals a registry announced, the data-control manager to bind:
// ext-data-control where offered, else zwlr-data-control; nothing when neither is.
std::optional<DataControlGlobal> chooseDataControl(const std::vector<AnnouncedGlobal>& announced);

}  // namespace quillbin::wayland
