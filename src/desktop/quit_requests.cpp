#include "desktop/quit_requests.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace quillbin::desktop {

namespace {

int signalPipe[2] = {-1, -1};
QuitRequests* instance = nullptr;

void onSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] auto ignored = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void QuitRequests::catchSignals() {
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = -1;
        return;
    }
    // The handler only writes to the pipe; the work happens on the event loop.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

QuitRequests::QuitRequests(std::function<void()> beforeExit) : beforeExit_(std::move(beforeExit)) {
    instance = this;
    catchSignals();
    if (signalPipe[0] >= 0) {
        // The handler only writes to the pipe; the work happens on the event loop.
        signalNotifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier_.get(), &QSocketNotifier::activated, &context_, [this] {
            char buffer[16];
            while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            quit();
        });
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::commitDataRequest, &context_,
                         [this](QSessionManager&) { quit(); });
    }
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &context_,
                     [this] { runBeforeExit(); });
    static const bool registered = std::atexit(onProcessExit) == 0;
    (void)registered;
}

QuitRequests::~QuitRequests() {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    instance = nullptr;
}

void QuitRequests::quit() {
    runBeforeExit();
    QCoreApplication::exit(0);
}

void QuitRequests::runBeforeExit() {
    if (done_) return;
    done_ = true;
    if (beforeExit_) beforeExit_();
}

void QuitRequests::onProcessExit() {
    // Reached when something calls exit() while the program still runs, as Qt
    // does when the X connection breaks; a normal return from main has already
    // destroyed the instance.
    if (instance) instance->runBeforeExit();
}

}  // namespace quillbin::desktop
