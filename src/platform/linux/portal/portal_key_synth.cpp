/*
 * Types Shift+Insert through the RemoteDesktop portal. The constructor starts a chain of
 * CreateSession, SelectDevices and Start: request() notes the step, and answered() uses it to read
 * the answer and send the next request, until settle() ends in ready or refused. A paste then goes
 * from postPasteChord() through a timer that polls the focus into keys_, which sendNextKey()
 * empties one call at a time. state_ gates both halves: keys are queued and sent only while it is
 * ready, and a session closed by the desktop turns it to refused.
 */
#include "platform/linux/portal/portal_key_synth.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "platform/log_messages.h"
#include "platform/linux/portal/portal_request.h"

namespace quillbin::linux_desktop::portal {

namespace {

using portal::kSessionInterface;
const QString& kPortalService = portal::kService;
const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
constexpr uint kKeyboard = 1;              // device type bit
constexpr uint kPersistUntilRevoked = 2;   // persist_mode
constexpr int kCallTimeoutMs = 25000;
constexpr int kLeftShift = 42;             // evdev codes
constexpr int kInsert = 110;
// A restore token is a short opaque string; anything longer is not one.
constexpr std::size_t kTokenLimit = 512;

// An empty result means there is no saved grant to offer. It covers a missing file, one of more
// than 512 bytes, and text that is not valid UTF-8, which fromUtf8() marks with replacement
// characters.
QString readToken(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text;
    if (in) text.assign(std::istreambuf_iterator<char>(in), {});
    if (text.size() > kTokenLimit) return {};
    const QString token = QString::fromUtf8(text).trimmed();
    return token.contains(QChar::ReplacementCharacter) ? QString() : token;
}

// Saving is best effort: errors land in `ec` or end the function, and the session in use does not
// depend on the file. If the new file cannot be opened, the token saved earlier stays.
void writeToken(const std::filesystem::path& file, const QString& token) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const auto temporary = std::filesystem::path(file).concat(".new");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << token.toStdString();
        if (!out) return;
    }
    // The block above has ended the stream's life, so its buffered text is flushed before the
    // rename puts this file in the old one's place.
    std::filesystem::permissions(temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 ec);
    std::filesystem::rename(temporary, file, ec);
}

}  // namespace

PortalKeySynth::PortalKeySynth(std::function<void()> beforeTyping, Logger& logger, std::filesystem::path tokenFile,
                               QDBusConnection bus)
    : beforeTyping_(std::move(beforeTyping)), logger_(logger), tokenFile_(std::move(tokenFile)), bus_(std::move(bus)) {
    connect(&focusWait_, &QTimer::timeout, this, [this] { typeWhenFocusHasLeft(); });
    if (!bus_.isConnected()) {
        // No callback can be stored yet, so this only logs and fixes the state; a later
        // whenSettled() then runs its callback at once.
        settle(State::refused, "the session bus cannot be reached");
        return;
    }
    // Subscribed before the session exists, hence the empty path, which matches every object;
    // onSessionClosed() picks out this session's own.
    bus_.connect(kPortalService, QString(), kSessionInterface, QStringLiteral("Closed"), this,
                 SLOT(onSessionClosed(QDBusMessage)));
    request(Step::createSession, QStringLiteral("CreateSession"),
            {QVariantMap{{QStringLiteral("session_handle_token"), QStringLiteral("quillbin_paste")}}});
}

PortalKeySynth::~PortalKeySynth() {
    if (sessionPath_.isEmpty()) return;
    bus_.asyncCall(QDBusMessage::createMethodCall(portalOwner_.isEmpty() ? kPortalService : portalOwner_, sessionPath_,
                                                  kSessionInterface, QStringLiteral("Close")));
}

void PortalKeySynth::whenSettled(std::function<void()> settled) {
    if (state_ != State::asking) {
        if (settled) settled();
        return;
    }
    // One callback is held: a second call while still asking replaces the first.
    settled_ = std::move(settled);
}

QString PortalKeySynth::nextToken() { return QStringLiteral("quillbin_paste%1").arg(++tokens_); }

// The last argument must be an options map, because PortalRequest::send() puts the handle token
// there. step_ and request_ describe a single request, so the next one is sent only from the
// previous one's answer.
void PortalKeySynth::request(Step step, const QString& method, QList<QVariant> arguments) {
    step_ = step;
    request_ = PortalRequest::send(bus_, kRemoteDesktop, method, std::move(arguments), nextToken(), portalOwner_,
                                   [this](const PortalAnswer& answer) { answered(answer); });
}

void PortalKeySynth::answered(const PortalAnswer& answer) {
    // Moved out first because the next request() stores its own handle in request_; the local
    // handle keeps the answered request available for its owner name.
    const auto answeredRequest = std::move(request_);
    if (!answeredRequest->portalOwner().isEmpty()) portalOwner_ = answeredRequest->portalOwner();
    if (state_ != State::asking) return;
    if (!answer.granted) {
        settle(State::refused, answer.refusal);
        return;
    }
    const QVariantMap& results = answer.results;
    switch (step_) {
        case Step::createSession: {
            const auto path = portal::sessionHandle(results);
            if (!path) {
                settle(State::refused, "the portal's session answer has no session handle");
                return;
            }
            sessionPath_ = *path;
            QVariantMap options{{QStringLiteral("types"), kKeyboard},
                                {QStringLiteral("persist_mode"), kPersistUntilRevoked}};
            if (const QString saved = readToken(tokenFile_); !saved.isEmpty()) {
                options.insert(QStringLiteral("restore_token"), saved);
            }
            request(Step::selectDevices, QStringLiteral("SelectDevices"),
                    {QVariant::fromValue(QDBusObjectPath(sessionPath_)), options});
            return;
        }
        case Step::selectDevices: {
            request(Step::start, QStringLiteral("Start"),
                    {QVariant::fromValue(QDBusObjectPath(sessionPath_)), QString(), QVariantMap{}});
            return;
        }
        case Step::start: {
            const KeyboardGrant grant = keyboardGrant(results, kTokenLimit);
            if (!grant.keyboard) {
                settle(State::refused, "the desktop granted no keyboard");
                return;
            }
            // A new token replaces the saved one; a grant without a token leaves the file alone.
            if (grant.restoreToken) writeToken(tokenFile_, *grant.restoreToken);
            settle(State::ready, {});
            return;
        }
    }
}

void PortalKeySynth::onSessionClosed(const QDBusMessage& message) {
    if (sessionPath_.isEmpty() || message.path() != sessionPath_) return;
    if (!portalOwner_.isEmpty() && message.service() != portalOwner_) return;
    // Cleared so that the destructor does not send Close to a session that is gone.
    sessionPath_.clear();
    const bool wasReady = state_ == State::ready;
    state_ = State::asking;  // so that settle() reports the change
    settle(State::refused, wasReady ? "the desktop closed the session" : "the desktop closed the session early");
}

void PortalKeySynth::settle(State state, const std::string& why) {
    if (state_ != State::asking) return;
    state_ = state;
    // Dropping the handle dismisses a request still pending, so no late answer comes in.
    request_.reset();
    logger_.log(state == State::ready ? LogLevel::Default : LogLevel::Error,
                state == State::ready ? std::string(log_message::pastePortalReady) : log_message::pastePortalRefused(why));
    // Emptied before the call, so the callback runs once and a session closed later does not run
    // it again.
    if (auto settled = std::exchange(settled_, nullptr)) settled();
}

void PortalKeySynth::postPasteChord() {
    if (state_ != State::ready) return;
    if (beforeTyping_) beforeTyping_();
    // As with the virtual keyboard: the keys go once the panel has given up the
    // focus, or after a second at most.
    waited_.start();
    // The timer repeats until typeWhenFocusHasLeft() stops it. A second paste before that restarts
    // both clocks, so two calls 5 ms apart type one chord.
    focusWait_.start(std::chrono::milliseconds(10));
}

void PortalKeySynth::typeWhenFocusHasLeft() {
    if (QGuiApplication::focusWindow() && waited_.elapsed() < 1000) return;
    focusWait_.stop();
    // The session may have been closed during the wait.
    if (state_ != State::ready) return;
    // Released in reverse order, so Shift is held for the whole Insert stroke.
    for (const auto& [code, pressed] : {std::pair{kLeftShift, true}, {kInsert, true}, {kInsert, false},
                                        {kLeftShift, false}}) {
        keys_.push_back({code, pressed});
    }
    // With a key in flight, its reply continues into the keys just added; a second chain would
    // break the one-at-a-time order.
    if (!keyInFlight_) sendNextKey();
}

void PortalKeySynth::sendNextKey() {
    // Ends the chain when the queue is empty, or drops what is left once the session is lost.
    // Resetting the flag lets a later chord start a new chain.
    if (keys_.empty() || state_ != State::ready) {
        keys_.clear();
        keyInFlight_ = false;
        return;
    }
    const auto [code, pressed] = keys_.front();
    keys_.pop_front();
    keyInFlight_ = true;
    auto call = QDBusMessage::createMethodCall(portalOwner_, kDesktopPath, kRemoteDesktop,
                                               QStringLiteral("NotifyKeyboardKeycode"));
    call << QVariant::fromValue(QDBusObjectPath(sessionPath_)) << QVariantMap() << code << uint(pressed ? 1 : 0);
    // One key at a time: the portal handles each call on a thread of its own,
    // so keys sent together may reach the desktop out of order. It passes a key
    // on before it answers.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    // A failed or timed-out call also finishes, so one lost key does not stall the rest.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        sendNextKey();
    });
}

}  // namespace quillbin::linux_desktop::portal
