/*
 * Imitates system-wide hot keys in memory. Installing a handler and grabbing a chord each return a
 * handle that undoes the step, and every step, refusals included, is added to `events_`, so a test
 * can check their order. A press reaches the handlers only while some chord is grabbed.
 */
#include "platform/fake/fake_hotkey_service.h"

#include <algorithm>

namespace quillbin::fake {

FakeHotKeyService::FakeHotKeyService() = default;
FakeHotKeyService::~FakeHotKeyService() = default;

Cancellable FakeHotKeyService::installPressedHandler(PressedHandler handler) {
    events_.push_back({Op::installHandler, {}});
    // Shared, as the handle below is copied into a std::function.
    auto registration = std::make_shared<Cancellable>(handlers_.add(std::move(handler)));
    // The guard makes a handle that outlives this object harmless: its cancellation then touches
    // nothing.
    return Cancellable(lifetime_.guard([this, registration] {
        registration->cancel();
        events_.push_back({Op::removeHandler, {}});
    }));
}

std::optional<Cancellable> FakeHotKeyService::registerHotKey(std::uint32_t keyCode,
                                                             std::uint32_t carbonModifiers) {
    const Chord chord{keyCode, carbonModifiers};
    // A chord listed in `refused` is never grabbed, and the caller gets no handle to release.
    if (std::find(refused.begin(), refused.end(), chord) != refused.end()) {
        events_.push_back({Op::refuse, chord});
        return std::nullopt;
    }
    events_.push_back({Op::grab, chord});
    grabbed_.push_back(chord);
    return Cancellable(lifetime_.guard([this, chord] {
        auto it = std::find(grabbed_.begin(), grabbed_.end(), chord);
        // Erases one entry only, so a chord grabbed twice stays grabbed until both handles are
        // cancelled.
        if (it != grabbed_.end()) grabbed_.erase(it);
        events_.push_back({Op::release, chord});
    }));
}

void FakeHotKeyService::press() {
    if (grabbed_.empty()) return;  // an ungrabbed chord never reaches us
    handlers_.notify();
}

}  // namespace quillbin::fake
