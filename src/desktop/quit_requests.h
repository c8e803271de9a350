#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace quillbin::desktop {

// One way out of the program: SIGINT, SIGTERM, the session ending
// (commitDataRequest), a normal quit (aboutToQuit) and an exit() from inside Qt
// (the X server going away) all run `beforeExit` exactly once, and the first
// three then end the event loop with status 0. One instance per process.
class QuitRequests {
public:
    explicit QuitRequests(std::function<void()> beforeExit);
    ~QuitRequests();
    QuitRequests(const QuitRequests&) = delete;
    QuitRequests& operator=(const QuitRequests&) = delete;

    // Runs `beforeExit` (once) and asks the event loop to end with status 0.
    void quit();

    // Catches SIGINT and SIGTERM from now on: one that comes before the
    // instance exists (while the program starts) is acted on once the event
    // loop runs, instead of ending the program on the spot. Called first thing.
    static void catchSignals();

private:
    void runBeforeExit();
    static void onProcessExit();

    std::function<void()> beforeExit_;
    bool done_ = false;
    QObject context_;
    std::unique_ptr<QSocketNotifier> signalNotifier_;
};

}  // namespace quillbin::desktop
