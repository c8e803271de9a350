/*
 * Answers whether input can be sent to other windows and which role the focused element has. Trust
 * comes from the XTEST extension and turns false for good once a connection is reported lost. Role
 * queries may block, so they go to a Worker thread, and their results return through Delivery as
 * queued calls on the thread that built the object. Both helpers are shared with the running job,
 * so that they outlive the object if a query is stuck.
 */
#include "platform/x11/x11_accessibility.h"

#include <QMetaObject>
#include <QObject>

#include <xcb/xtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/linux/atspi_focus.h"
#include "platform/x11/test_trust_source.h"
#include "platform/x11/x11_properties.h"

namespace quillbin::x11 {

// One job at a time on one long-lived thread. The thread is never joined: a
// query stuck in a hung bus must not hold up the program's exit.
class X11Accessibility::Worker {
public:
    using Job = std::function<void()>;

    // False while a job is still running or waiting.
    bool tryRun(Job job) {
        std::lock_guard lock(mutex_);
        if (busy_) return false;
        // Set here and cleared by loop() after the job has run, so a job not yet picked up also
        // counts as busy and is never overwritten.
        busy_ = true;
        job_ = std::move(job);
        if (!started_) {
            started_ = true;
            // The thread starts with the first job and holds a reference to the Worker, which
            // therefore lives until loop() returns.
            std::thread([self = shared_from_this()] { self->loop(); }).detach();
        }
        wake_.notify_one();
        return true;
    }

    // Does not interrupt a running job: loop() sees the flag once that job returns. A job not yet
    // picked up is dropped.
    void stop() {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
    }

    // Works only after the owner has set `self_`, which must happen before the first tryRun(). The
    // pointer is weak so that the Worker does not keep itself alive.
    std::shared_ptr<Worker> shared_from_this() { return self_.lock(); }
    std::weak_ptr<Worker> self_;

private:
    void loop() {
        while (true) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || job_; });
                if (stopping_) return;
                job = std::exchange(job_, nullptr);
            }
            // Run without the lock, so that tryRun() can refuse and stop() can return at once
            // while a query hangs.
            job();
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    Job job_;
    bool busy_ = false;
    bool started_ = false;
    bool stopping_ = false;
};

// Where the worker's answers go: the main thread, while this object lives.
struct X11Accessibility::Delivery {
    std::mutex mutex;
    QObject context;
    bool open = true;

    // The lock is held across check and posting, so close() cannot fall between them.
    void post(std::function<void()> task) {
        std::lock_guard lock(mutex);
        if (open) QMetaObject::invokeMethod(&context, std::move(task), Qt::QueuedConnection);
    }
    void close() {
        std::lock_guard lock(mutex);
        open = false;
    }
};

X11Accessibility::X11Accessibility() : worker_(std::make_shared<Worker>()), delivery_(std::make_shared<Delivery>()) {
    worker_->self_ = worker_;
}

X11Accessibility::~X11Accessibility() {
    delivery_->close();
    worker_->stop();
}

bool X11Accessibility::trusted() {
    // Checked first, so a lost connection outweighs even the test file.
    if (connectionLost_) return false;
    if (auto forTest = test_trust_source::trusted()) return *forTest;
    auto* c = xcb::qtConnection();
    if (!c) return false;
    // Answered from the connection's cache after the first query.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    return xtest && xtest->present;
}

bool X11Accessibility::trustMayChange() { return test_trust_source::active(); }

Cancellable X11Accessibility::notifyTrustChanges(std::function<void()> handler) {
    return trustObservers_.add(std::move(handler));
}

std::optional<std::string> X11Accessibility::untrustedExplanation() {
    if (!connectionLost_) return std::nullopt;
    return "X 서버와의 연결 일부가 끊겨 클립보드 기록이나 자동 붙여넣기가 멈췄어요. Quillbin를 다시 시작해 주세요.";
}

void X11Accessibility::connectionLost() {
    // More than one connection may report its loss; observers are told once. The flag is already
    // set by then, so a trusted() call from an observer gives false.
    if (std::exchange(connectionLost_, true)) return;
    trustObservers_.notify();
}

void X11Accessibility::prompt() { test_trust_source::note("accessibility prompt"); }

void X11Accessibility::openSettings() { test_trust_source::note("accessibility settings opened"); }

void X11Accessibility::connectEarly() {
    // Until this job is done the worker is busy, and a role query made meanwhile is answered
    // "unknown".
    worker_->tryRun([] { linux_desktop::atspi_focus::prepare(); });
}

void X11Accessibility::focusedRoleLater(std::int64_t pid, std::chrono::duration<double> timeout, RoleHandler done) {
    // Shared, because the handler is still needed here when tryRun() refuses the job that holds
    // it.
    auto handler = std::make_shared<RoleHandler>(std::move(done));
    const bool started = worker_->tryRun([delivery = delivery_, handler, pid, timeout] {
        auto role = linux_desktop::atspi_focus::focusedRole(pid, timeout);
        // An answer arriving after this object is gone is dropped.
        delivery->post([handler, role = std::move(role)] { (*handler)(role); });
    });
    // Here the handler runs before this function returns, unlike the queued answer above.
    if (!started) (*handler)(std::nullopt);
}

std::optional<std::string> X11Accessibility::focusedRole(std::int64_t pid, std::chrono::duration<double> timeout) {
    return linux_desktop::atspi_focus::focusedRole(pid, timeout);
}

}  // namespace quillbin::x11
