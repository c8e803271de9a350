#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "base/lifetime.h"
#include "platform/key_tap.h"
#include "platform/logger.h"

namespace quillbin::x11 {

// The key rules' modifier bits for an X key event's modifier state: Control is
// Command, Shift is Shift, Alt (Mod1) is Option, Super (Mod4) is Control; Lock
// and NumLock are left out.
std::uint64_t keyFlagsFromX(std::uint16_t state);

// The paste chord (Ctrl+V, any lock state) caught with a synchronous passive grab
// on the root window while a file manager's window is active. The grab lives on
// an X connection and a thread of its own, so that the frozen keyboard is
// answered within kAnswerDeadline whatever the main thread is doing: with the
// filter's verdict when it comes in time (replayed to the focused window, or
// dropped), otherwise the press is held back and a later "pass" is typed again
// with XTest, once the user has let go of V. Other keys, and the chord
// elsewhere, never reach this program.
// Without an X connection nothing can be installed.
class X11KeyTap final : public KeyTap {
public:
    static constexpr std::chrono::milliseconds kAnswerDeadline{60};

    X11KeyTap();
    ~X11KeyTap() override;

    bool install(Filter filter) override;
    // X never switches a grab off; this looks at the active window again.
    void reenable() override;
    void remove() override;
    void giveBack() override;
    bool absenceExpected() override { return absenceExpected_; }
    // In a Wayland session: the grab reaches XWayland's windows only, where
    // there is an XWayland at all.
    void expectAbsence() { absenceExpected_ = true; }

    // Called on the grab's thread with how long each caught press held the
    // keyboard (for the whole-program figures), and with nothing after each
    // press typed again.
    using Observer = std::function<void(std::optional<std::chrono::microseconds>)>;
    void onAnswered(Observer observer);

    // What giveBack waits for before the press is typed again (besides the user
    // letting go of V): the clipboard this program just wrote, served from a
    // connection of its own, must be in place when the window gets the press. Called on the main thread with what to run
    // then (on the main thread too).
    using Settle = std::function<void(std::function<void()> then)>;
    void settleBeforeGivingBack(Settle settle);

    // Should the grab's X connection break, says so once in `logger` and calls
    // `lost` (both on the main thread): the chord is no longer caught.
    void reportConnectionLoss(Logger& logger, std::function<void()> lost);

private:
    class Grabber;
    void deliver(const KeyEvent& event, std::uint32_t time);
    void connectionBroke();

    QObject context_;  // main-thread target of the grab thread's presses
    std::unique_ptr<Grabber> grabber_;
    std::thread thread_;
    Observer observer_;
    Settle settle_;
    Logger* logger_ = nullptr;
    std::function<void()> connectionLost_;
    Filter filter_;
    bool absenceExpected_ = false;
    // Gone with the tap: a settled give-back arriving later does nothing.
    Lifetime lifetime_;
};

}  // namespace quillbin::x11
