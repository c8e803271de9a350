/*
 * Lets clipboard code drive either of two data-control protocols through one table of function
 * pointers. The macro fills such a table from a protocol's generated functions, and each entry
 * casts the shared handles to that protocol's own types and makes one call. chooseDataControl
 * picks the table and the version to bind from the globals the registry announced. From then on
 * every handle must go back through the table it came from, since the handle itself does not tell
 * which protocol made it.
 */
#include "platform/wayland/data_control_protocol.h"

#include <algorithm>

#include <wayland-client.h>

#include "ext-data-control-v1-client.h"
#include "wlr-data-control-unstable-v1-client.h"

namespace quillbin::wayland {

namespace {

// Renames a pointer between a shared handle type and a generated protocol type. The handle structs
// are only declared, never defined, so a handle can be passed on but not looked into.
template <class To, class From>
To* as(From* from) {
    // No object is created or converted: the address stays the same, and null stays null. The
    // compiler cannot check that the handle belongs to the protocol named in the cast.
    return reinterpret_cast<To*>(from);
}

// libwayland calls a listener as an array of function pointers, whatever the
// declared types of their object arguments: the generated add_listener casts the
// same way. Both protocols' listeners share one layout, checked below.
template <class Listener>
void listen(void* object, const Listener* listener, void* data) {
    // libwayland keeps the pointer to the listener and does not copy the struct, so both the
    // listener and what data points to must stay alive as long as events can arrive for the
    // object. data comes back as the first argument of each handler. The const_cast is there
    // because the library's parameter is not const.
    wl_proxy_add_listener(static_cast<wl_proxy*>(object),
                          reinterpret_cast<void (**)(void)>(const_cast<Listener*>(listener)), data);
}

// One table per protocol, from its generated functions.
#define QUILLBIN_DATA_CONTROL_TABLE(p, maxVersion, primaryVersion)                                                \
    static_assert(sizeof(DataControlDeviceListener) == sizeof(p##_device_v1_listener));                          \
    static_assert(sizeof(DataControlSourceListener) == sizeof(p##_source_v1_listener));                          \
    static_assert(sizeof(DataControlOfferListener) == sizeof(p##_offer_v1_listener));                            \
    static const DataControlProtocol table{                                                                       \
        &p##_manager_v1_interface,                                                                                \
        maxVersion,                                                                                               \
        primaryVersion,                                                                                           \
        [](DataControlManager* manager, wl_seat* seat) {                                                          \
            return as<DataControlDevice>(p##_manager_v1_get_data_device(as<p##_manager_v1>(manager), seat));      \
        },                                                                                                        \
        [](DataControlManager* manager) {                                                                         \
            return as<DataControlSource>(p##_manager_v1_create_data_source(as<p##_manager_v1>(manager)));         \
        },                                                                                                        \
        [](DataControlManager* manager) { p##_manager_v1_destroy(as<p##_manager_v1>(manager)); },                 \
        [](DataControlDevice* device, DataControlSource* source) {                                                \
            p##_device_v1_set_selection(as<p##_device_v1>(device), as<p##_source_v1>(source));                    \
        },                                                                                                        \
        [](DataControlDevice* device, DataControlSource* source) {                                                \
            p##_device_v1_set_primary_selection(as<p##_device_v1>(device), as<p##_source_v1>(source));            \
        },                                                                                                        \
        [](DataControlDevice* device) { p##_device_v1_destroy(as<p##_device_v1>(device)); },                      \
        [](DataControlSource* source, const char* mimeType) {                                                     \
            p##_source_v1_offer(as<p##_source_v1>(source), mimeType);                                             \
        },                                                                                                        \
        [](DataControlSource* source) { p##_source_v1_destroy(as<p##_source_v1>(source)); },                      \
        [](DataControlOffer* offer, const char* mimeType, std::int32_t fd) {                                      \
            p##_offer_v1_receive(as<p##_offer_v1>(offer), mimeType, fd);                                          \
        },                                                                                                        \
        [](DataControlOffer* offer) { p##_offer_v1_destroy(as<p##_offer_v1>(offer)); },                           \
        [](DataControlDevice* device, const DataControlDeviceListener* listener, void* data) {                    \
            listen(device, listener, data);                                                                       \
        },                                                                                                        \
        [](DataControlSource* source, const DataControlSourceListener* listener, void* data) {                    \
            listen(source, listener, data);                                                                       \
        },                                                                                                        \
        [](DataControlOffer* offer, const DataControlOfferListener* listener, void* data) {                       \
            listen(offer, listener, data);                                                                        \
        },                                                                                                        \
    };                                                                                                            \
    return table

}  // namespace

// The standard protocol has the primary selection from its first version.
const DataControlProtocol& extDataControl() { QUILLBIN_DATA_CONTROL_TABLE(ext_data_control, 1, 1); }

// Version 2 of the wlroots protocol added the primary selection.
const DataControlProtocol& wlrDataControl() { QUILLBIN_DATA_CONTROL_TABLE(zwlr_data_control, 2, 2); }

// The view points into the name of the generated wl_interface, which lasts as long as the program,
// so it may be kept without a copy.
std::string_view interfaceName(const DataControlProtocol& protocol) { return protocol.manager->name; }

// The protocol pointer in the result refers to a function-local static table, so it stays valid
// after the return and needs no freeing.
std::optional<DataControlGlobal> chooseDataControl(const std::vector<AnnouncedGlobal>& announced) {
    // The order of this list is the preference, whatever the order of the registry. With
    // zwlr-data-control announced first and ext-data-control second, the ext one is still
    // returned.
    for (const DataControlProtocol* protocol : {&extDataControl(), &wlrDataControl()}) {
        // Interface names are compared in full, and the first global that matches is the one
        // considered for this protocol.
        const auto found = std::ranges::find_if(
            announced, [&](const AnnouncedGlobal& global) { return global.interface == interfaceName(*protocol); });
        // Version 0 cannot be bound, so such a global counts as absent and the search goes on to
        // the next protocol.
        if (found == announced.end() || found->version == 0) continue;
        // Binding above the announced version is a protocol error, and above maxVersion the table
        // has no use for it, so the lower one is taken. For the wlroots protocol, announced
        // version 3 gives 2 and announced version 1 gives 1. The latter is below primaryVersion,
        // so whoever binds must compare the two before using the primary selection.
        return DataControlGlobal{protocol, found->name, std::min(found->version, protocol->maxVersion)};
    }
    // Also reached with an empty list of globals.
    return std::nullopt;
}

}  // namespace quillbin::wayland
