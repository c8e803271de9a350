#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/lifetime.h"
#include "base/observer_list.h"
#include "platform/hotkey_service.h"

namespace quillbin::fake {

// Records every grab and release; tests play the other programs that hold chords
// (refused) and the user pressing the hotkey (press()).
class FakeHotKeyService final : public HotKeyService {
public:
    struct Chord {
        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0;
        bool operator==(const Chord&) const = default;
    };
    enum class Op { installHandler, removeHandler, grab, refuse, release };
    struct Event {
        Op op;
        Chord chord;  // zero for the handler operations
        bool operator==(const Event&) const = default;
    };

    FakeHotKeyService();
    ~FakeHotKeyService() override;

    Cancellable installPressedHandler(PressedHandler handler) override;
    std::optional<Cancellable> registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) override;

    // Chords held by other programs: registering them is refused.
    std::vector<Chord> refused;
    // Everything asked of the service, in order.
    const std::vector<Event>& events() const { return events_; }
    // Chords held now.
    const std::vector<Chord>& grabbed() const { return grabbed_; }
    // The user presses a grabbed chord: every installed handler runs (on the
    // caller's stack, as the platform calls it from its event dispatch).
    void press();

private:
    std::vector<Event> events_;
    std::vector<Chord> grabbed_;
    ObserverList handlers_;
    Lifetime lifetime_;  // last, so the handles see it end first
};

}  // namespace quillbin::fake
