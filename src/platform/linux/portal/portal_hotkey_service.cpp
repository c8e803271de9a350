#include "platform/linux/portal/portal_hotkey_service.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QList>

#include <utility>

#include "platform/log_messages.h"
#include "platform/linux/portal/portal_request.h"

namespace quillbin::linux_desktop::portal {

namespace {

using portal::kDesktopPath;
using portal::kSessionInterface;
const QString& kPortalService = portal::kService;

const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// The first session's token is the same in every run: KDE names the shortcuts'
// group after it, so a key the user chose in its settings is kept across restarts.
const QString kSessionToken = QStringLiteral("quillbin");
// The status menu's wording for what the hotkey does.
const QString kDescription = QStringLiteral("클립보드 기록 열기");
constexpr int kCallTimeoutMs = 25000;

ShortcutList shortcutsWanted(const PortalShortcut& shortcut) {
    return {{QString::fromStdString(shortcut.id),
             QVariantMap{{QStringLiteral("description"), kDescription},
                         {QStringLiteral("preferred_trigger"), QString::fromStdString(shortcut.trigger)}}}};
}

}  // namespace

PortalHotKeyService::PortalHotKeyService(HotKeyService& fallback, Logger& logger, QDBusConnection bus)
    : fallback_(fallback), logger_(logger), bus_(std::move(bus)) {
    registerShortcutTypes();
    fallbackPresses_ = fallback_.installPressedHandler(lifetime_.guard([this] { handlers_.notify(); }));
    // Matched on the portal's name; the slots also compare the sender with the
    // unique name that answered this program's calls.
    // The signals' arguments are read by hand from the message: a slot with
    // typed arguments is refused by QtDBus for these signatures.
    bus_.connect(kPortalService, kDesktopPath, kShortcutsInterface, QStringLiteral("Activated"), this,
                 SLOT(onActivated(QDBusMessage)));
    bus_.connect(kPortalService, QString(), kSessionInterface, QStringLiteral("Closed"), this,
                 SLOT(onSessionClosed(QDBusMessage)));
}

PortalHotKeyService::~PortalHotKeyService() { release(); }

Cancellable PortalHotKeyService::installPressedHandler(PressedHandler handler) {
    return handlers_.add(std::move(handler));
}

std::optional<Cancellable> PortalHotKeyService::registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) {
    release();
    const auto shortcut = portalShortcutFor(keyCode, carbonModifiers);
    if (!shortcut) return std::nullopt;
    if (portalFailed_) return fallback_.registerHotKey(keyCode, carbonModifiers);
    if (!bus_.isConnected()) {
        fallBack("the session bus cannot be reached");
        return fallback_.registerHotKey(keyCode, carbonModifiers);
    }
    binding_.emplace();
    binding_->generation = ++generations_;
    binding_->keyCode = keyCode;
    binding_->carbonModifiers = carbonModifiers;
    binding_->shortcut = *shortcut;
    createSession();
    return Cancellable(lifetime_.guard([this, generation = binding_->generation] {
        if (binding_ && binding_->generation == generation) release();
    }));
}

QString PortalHotKeyService::nextToken() { return QStringLiteral("quillbin%1").arg(++tokens_); }

void PortalHotKeyService::createSession() {
    // KDE Plasma 5.27 binds only the shortcuts named at the session's creation
    // (and opens its settings page on BindShortcuts), so they are named here too.
    // Each binding has a session of its own: the last one may still be closing.
    const QVariantMap options{{QStringLiteral("session_handle_token"), sessionToken(kSessionToken, ++sessions_)},
                              {QStringLiteral("shortcuts"), QVariant::fromValue(shortcutsWanted(binding_->shortcut))}};
    request(QStringLiteral("CreateSession"), {options});
}

void PortalHotKeyService::bindShortcuts() {
    binding_->stage = Stage::binding;
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(binding_->sessionPath)),
             QVariant::fromValue(shortcutsWanted(binding_->shortcut)), QString(), QVariantMap{}});
}

void PortalHotKeyService::request(const QString& method, QList<QVariant> arguments) {
    binding_->request = PortalRequest::send(bus_, kShortcutsInterface, method, std::move(arguments), nextToken(),
                                            portalOwner_, [this](const PortalAnswer& answer) { answered(answer); });
}

bool PortalHotKeyService::fromPortal(const QDBusMessage& message) const {
    // Before the first answer the bus's match on the portal's name is the check.
    return portalOwner_.isEmpty() || message.service() == portalOwner_;
}

void PortalHotKeyService::answered(const PortalAnswer& answer) {
    const auto answeredRequest = std::move(binding_->request);
    if (!answeredRequest->portalOwner().isEmpty()) portalOwner_ = answeredRequest->portalOwner();
    if (!answer.granted) {
        fallBack(answer.refusal);
        return;
    }
    if (binding_->stage == Stage::creatingSession) {
        sessionCreated(answer.results);
    } else if (binding_->stage == Stage::binding) {
        shortcutsBound(answer.results);
    }
}

void PortalHotKeyService::sessionCreated(const QVariantMap& results) {
    const auto session = portal::sessionHandle(results);
    if (!session) {
        fallBack("the portal's session answer has no session handle");
        return;
    }
    binding_->sessionPath = *session;
    // A shortcut this session already holds (bound in an earlier run, or at the
    // creation as on KDE Plasma 5.27) needs no second confirmation.
    if (listedShortcut(results, QString::fromStdString(binding_->shortcut.id))) {
        shortcutsBound(results);
        return;
    }
    bindShortcuts();
}

void PortalHotKeyService::shortcutsBound(const QVariantMap& results) {
    const auto entry = listedShortcut(results, QString::fromStdString(binding_->shortcut.id));
    if (!entry) {
        fallBack("the desktop did not bind the shortcut");
        return;
    }
    binding_->stage = Stage::bound;
    const QVariant shown = entry->properties.value(QStringLiteral("trigger_description"));
    const std::string shownText =
        shown.metaType() == QMetaType::fromType<QString>() ? shown.toString().toStdString() : std::string();
    logger_.log(LogLevel::Default,
                log_message::hotkeyPortalBound(binding_->shortcut.id, binding_->shortcut.trigger, shownText));
}

void PortalHotKeyService::onActivated(const QDBusMessage& message) {
    if (!binding_ || binding_->sessionPath.isEmpty() || binding_->stage == Stage::fellBack) return;
    if (portalOwner_.isEmpty() || message.service() != portalOwner_) return;
    const auto activation = activationOf(message.arguments());
    if (!activation || activation->session != binding_->sessionPath ||
        activation->shortcutId.toStdString() != binding_->shortcut.id) {
        return;
    }
    handlers_.notify();
}

void PortalHotKeyService::onSessionClosed(const QDBusMessage& message) {
    if (!binding_ || binding_->sessionPath.isEmpty() || message.path() != binding_->sessionPath) return;
    if (!fromPortal(message)) return;
    binding_->sessionPath.clear();  // nothing left to close
    fallBack("the desktop closed the session");
}

void PortalHotKeyService::fallBack(const std::string& why) {
    portalFailed_ = true;
    logger_.log(LogLevel::Error, log_message::hotkeyPortalUnavailable(why));
    if (!binding_) return;
    const auto keyCode = binding_->keyCode;
    const auto modifiers = binding_->carbonModifiers;
    auto generation = binding_->generation;
    release();
    binding_.emplace();
    binding_->generation = generation;
    binding_->keyCode = keyCode;
    binding_->carbonModifiers = modifiers;
    binding_->stage = Stage::fellBack;
    binding_->fallbackGrab = fallback_.registerHotKey(keyCode, modifiers);
}

void PortalHotKeyService::release() {
    if (!binding_) return;
    if (!binding_->sessionPath.isEmpty()) {
        // Fire and forget: a session the portal has closed already is fine.
        auto close = QDBusMessage::createMethodCall(portalOwner_.isEmpty() ? kPortalService : portalOwner_,
                                                    binding_->sessionPath, kSessionInterface, QStringLiteral("Close"));
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(close, kCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
    }
    binding_.reset();
}

}  // namespace quillbin::linux_desktop::portal
