#pragma once

#include <cstdint>
#include <functional>

namespace quillbin {

// What a key tap reports. Values follow the event types the key rules were
// written for; anything else is some other kind of event.
enum class KeyEventType : std::uint32_t {
    keyDown = 10,
    keyUp = 11,
    // The system switched the tap off (it answered too slowly, or by user input).
    disabledByTimeout = 0xFFFFFFFE,
    disabledByUserInput = 0xFFFFFFFF,
};

// Modifier bits of KeyEvent::flags, and the key codes, as the key rules use them;
// each adapter translates its own keyboard into these.
namespace key_flag {
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
}  // namespace key_flag
namespace key_code {
inline constexpr std::uint16_t v = 9;
}  // namespace key_code

struct KeyEvent {
    KeyEventType type = KeyEventType::keyDown;
    std::uint16_t keyCode = 0;
    bool autorepeat = false;  // a press while the key is already down
    std::uint64_t flags = 0;
};

enum class KeyVerdict { pass, swallow };

// A filter ahead of the applications on key presses of the session: each press
// it is shown reaches the application in front only if the filter passes it.
// The filter runs on the main thread and must answer quickly; a tap whose
// system cannot wait for it answers a press itself (holding it back) and
// delivers a later "pass" as if the press had been let through.
class KeyTap {
public:
    using Filter = std::function<KeyVerdict(const KeyEvent&)>;

    KeyTap() = default;
    KeyTap(const KeyTap&) = delete;
    KeyTap& operator=(const KeyTap&) = delete;
    virtual ~KeyTap() = default;

    // Starts filtering (replacing any earlier filter); false when the system refuses.
    virtual bool install(Filter filter) = 0;
    // Switches an installed tap back on after a disabled notice.
    virtual void reenable() = 0;
    // Stops filtering and drops the filter; nothing when none is installed.
    virtual void remove() = 0;
    // Hands the last press the filter swallowed to the application in front after
    // all, as if it had never been caught. Everything this program did before the
    // call (a clipboard write) is in place when the application gets the press.
    virtual void giveBack() = 0;
    // True where this session may well have no tap at all (a Wayland session,
    // where the tap reaches XWayland's windows only): a refused install is then
    // expected rather than an error.
    virtual bool absenceExpected() { return false; }
};

}  // namespace quillbin
