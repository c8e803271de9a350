/*
 * Holds one clipboard entry in memory and keeps it in step with a worker that talks to the X
 * server. Copies from other programs come in through received(), posted to the main thread, and
 * replace the entry; this program's writes change it at once, and written() queues a single
 * publishNow() to send the result out. The counter writes_ links the two directions: it numbers
 * each publication, and a copy read under an older number is dropped. Readers look only at
 * current_, so they don't wait. Without a worker the entry still works, but nothing leaves the
 * program.
 */
#include "platform/x11/x11_pasteboard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>

#include <algorithm>

#include "platform/x11/clipboard_worker.h"

namespace quillbin::x11 {

X11Pasteboard::X11Pasteboard(Logger* logger, std::function<void()> connectionLost, bool gnomeShell) {
    // Qt on another platform (offscreen in tests) means there is no X display to watch.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    ClipboardWorker::Options options;
    options.gnomeShell = gnomeShell;
#if QUILLBIN_TEST_HOOKS  // a test switch: absent from the installed program
    options.reportForTests = qgetenv("QUILLBIN_TEST_LOG_CLIPBOARD") == "1";
#endif
    // Handed to the worker, so it only posts to context_ and leaves current_ to the main thread.
    // The inner lambda is mutable because the contents are moved a second time, into received().
    options.deliver = [this](std::uint64_t writesSeen, ClipboardContents contents) {
        QMetaObject::invokeMethod(
            &context_,
            [this, writesSeen, contents = std::move(contents)]() mutable { received(writesSeen, std::move(contents)); },
            Qt::QueuedConnection);
    };
    if (logger) {
        options.log = [this, logger](LogLevel level, std::string message) {
            onMainThread([logger, level, message = std::move(message)] { logger->log(level, message); });
        };
    }
    if (connectionLost) {
        options.connectionLost = [this, lost = std::move(connectionLost)] { onMainThread(lost); };
    }
    worker_ = std::make_unique<ClipboardWorker>(std::move(options));
    // A worker without a connection is dropped here, so a null worker_ is the one sign of "no X
    // server" the other methods test.
    if (!worker_->connected()) worker_.reset();
}

void X11Pasteboard::onMainThread(std::function<void()> task) {
    QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}

void X11Pasteboard::finishReading() {
    if (!worker_) return;
    worker_->finishReading(kFinishReadingLimit);
    // What the worker handed over meanwhile waits in the event queue: taken now.
    QCoreApplication::sendPostedEvents(&context_, QEvent::MetaCall);
}

// The worker stops (and with it every hand-over) before the rest goes.
X11Pasteboard::~X11Pasteboard() { worker_.reset(); }

Cancellable X11Pasteboard::notifyChanges(std::function<void()> handler) {
    return changeObservers_.add(std::move(handler));
}

// Takes over another program's copy unless a write came in between. With writes_ at 3, a copy read
// when the worker had seen 2 is dropped, and neither changeCount_ nor the observers hear of it.
void X11Pasteboard::received(std::uint64_t writesSeen, ClipboardContents contents) {
    // A copy read before this program's latest write is no longer on the clipboard.
    if (writesSeen != writes_) return;
    current_ = std::move(contents);
    ownWrite_ = false;
    ++changeCount_;
    changeObservers_.notify();
}

std::optional<Bytes> X11Pasteboard::data(std::string_view type) {
    const auto it = current_.data.find(type);
    if (it == current_.data.end()) return std::nullopt;
    return it->second;
}

void X11Pasteboard::clearContents() {
    current_ = {};
    written();
}

// Adds a form to whatever current_ holds, even another program's copy, so a new entry has to start
// with clearContents(). Bytes already stored under the same type are replaced.
void X11Pasteboard::setData(Bytes bytes, std::string_view type) {
    current_.data[std::string(type)] = std::move(bytes);
    current_.addType(type);
    written();
}

void X11Pasteboard::setString(std::string text) {
    current_.text = std::move(text);
    current_.addType(pasteboard_type::string);
    written();
}

void X11Pasteboard::writeFilePaths(std::vector<std::string> paths) {
    current_.filePaths = std::move(paths);
    current_.addType(pasteboard_type::fileURL);
    written();
}

// Ends each write method. Clearing, then setting a string and data raises both counters by 3 but
// queues one publishNow(), which sends the finished entry under the last number. Observers are not
// notified of own writes.
void X11Pasteboard::written() {
    ++changeCount_;
    ++writes_;
    ownWrite_ = true;
    if (!worker_ || publishPending_) return;
    // The writes that make up one entry (clear, then each form) go out together.
    publishPending_ = true;
    QMetaObject::invokeMethod(&context_, [this] { publishNow(); }, Qt::QueuedConnection);
}

void X11Pasteboard::publishNow() {
    // offerAsPrimary() and whenLookedAt() may have published ahead of the queued call, which then
    // finds the flag cleared and sends nothing twice.
    if (!publishPending_ || !worker_) return;
    publishPending_ = false;
    worker_->publish(writes_, std::make_shared<const ClipboardOffer>(offerFor(current_)));
}

void X11Pasteboard::offerAsPrimary(std::function<void()> then) {
    if (!worker_ || !ownWrite_) {
        then();
        return;
    }
    // A write still waiting in the queue has to reach the worker first, otherwise `then` could run
    // while the clipboard still offers the entry before it.
    publishNow();
    worker_->offerPrimary(std::make_shared<const ClipboardOffer>(offerFor(current_)));
    worker_->afterTaken(
        [this, then = std::move(then)] { QMetaObject::invokeMethod(&context_, then, Qt::QueuedConnection); });
}

void X11Pasteboard::whenLookedAt(std::function<void()> then) {
    if (!worker_) {
        then();
        return;
    }
    publishNow();
    worker_->afterLookedAt(
        [this, then = std::move(then)] { QMetaObject::invokeMethod(&context_, then, Qt::QueuedConnection); },
        kLookLimit);
}

}  // namespace quillbin::x11
