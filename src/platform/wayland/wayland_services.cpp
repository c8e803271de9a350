/*
 * Builds the Wayland objects on one connection and settles which keyboard types the paste. start()
 * opens the connection, then makes the objects in an order that lets each be handed those it
 * needs. If the virtual keyboard is missing, it also makes the portal's synth, and from then on
 * pasteKeys() goes by whether that one exists. The portal may still be asking when start()
 * returns, so explainLimits() can put itself off until there is an answer.
 */
#include "platform/wayland/wayland_services.h"

#include <cstdlib>

#include "platform/log_messages.h"
#include "platform/wayland/sway/sway_window_rules.h"
#include "platform/wayland/wayland_limits.h"

namespace quillbin::wayland {

std::unique_ptr<WaylandServices> WaylandServices::start(Logger& logger, const std::string& why,
                                                        const std::filesystem::path& configDir) {
    std::string failure;
    auto connection = WaylandConnection::open(failure);
    if (!connection) {
        logger.log(LogLevel::Error, log_message::waylandUnavailable(failure));
        return nullptr;
    }
    // The parts live on the heap behind unique_ptrs, so the references and raw pointers handed out
    // below stay valid when `services` moves to the caller.
    auto services = std::make_unique<WaylandServices>();
    services->connection = std::move(connection);
    services->pasteboard = std::make_unique<DataControlPasteboard>(*services->connection, logger);
    services->keySynth = std::make_unique<WaylandKeySynth>(*services->connection, *services->pasteboard);
    const bool capture = services->pasteboard->capturing();
    const bool paste = services->keySynth->available();
    services->accessibility = std::make_unique<WaylandAccessibility>(capture, paste);
    services->keeper = std::make_unique<ConnectionKeeper>(*services->connection, *services->pasteboard,
                                                          *services->keySynth, *services->accessibility, logger);
    const auto* dataControl = services->connection->dataControlProtocol();
    // `dataControl` is dereferenced only when capture works; otherwise the name logged is empty.
    logger.log(LogLevel::Default, log_message::platformWayland(why, capture, paste,
                                                               capture ? interfaceName(*dataControl) : ""));
    sway::floatPanelNearPointer(std::getenv("SWAYSOCK"), logger);
    if (!capture) logger.log(LogLevel::Error, log_message::waylandNoDataControl);
    if (!paste) {
        logger.log(LogLevel::Error, log_message::waylandNoVirtualKeyboard);
        services->portalKeySynth = std::make_unique<linux_desktop::portal::PortalKeySynth>(
            [pasteboard = services->pasteboard.get()] { pasteboard->mirrorToPrimary(); }, logger,
            configDir / "remote-desktop-token");
        // The state is read when the callback runs, not here, so a grant given later counts. The
        // raw pointer holds because `accessibility` is declared after `portalKeySynth` and so is
        // destroyed before it.
        services->accessibility->pasteFrom([synth = services->portalKeySynth.get()] {
            return synth->state() == linux_desktop::portal::PortalKeySynth::State::ready;
        });
    }
    return services;
}

// The portal's state is not looked at: its synth is returned even while it is still asking. The
// reference belongs to this object and must not outlive it.
KeySynth& WaylandServices::pasteKeys() {
    if (portalKeySynth) return *portalKeySynth;
    return *keySynth;
}

void WaylandServices::explainLimits(Notifications& notifications, Alerts& alerts) {
    // Until the portal settles, nobody knows whether paste works, so the whole method runs again
    // then and reads both facts afresh. This object, `notifications` and `alerts` are held by
    // reference and must outlive the wait.
    if (portalKeySynth && portalKeySynth->state() == linux_desktop::portal::PortalKeySynth::State::asking) {
        portalKeySynth->whenSettled([this, &notifications, &alerts] { explainLimits(notifications, alerts); });
        return;
    }
    const bool paste = keySynth->available() ||
                       (portalKeySynth && portalKeySynth->state() == linux_desktop::portal::PortalKeySynth::State::ready);
    const auto limits = limitsExplanation(pasteboard->capturing(), paste);
    if (!limits) return;
    // The text is copied because `limits` is gone once this returns; `alerts` is only referenced,
    // so it must outlive the callback.
    accessibility->setExplanation([&alerts, limits = *limits] {
        alerts.bringAppToFront();
        alerts.runModal(limits.title, limits.informative, {});
    });
    notifications.post("wayland-limits", limits->title, limits->body, NotificationSound::none);
}

}  // namespace quillbin::wayland
