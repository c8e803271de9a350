#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/cancellable.h"

namespace quillbin {

// The key chords of the global hotkey are described with the classic Mac virtual
// key codes and Carbon modifier bits; an adapter translates them to its platform.
namespace virtual_key {
inline constexpr std::uint32_t v = 9;       // the V key
inline constexpr std::uint32_t grave = 50;  // the backtick / grave accent key
}  // namespace virtual_key

namespace carbon_modifier {
inline constexpr std::uint32_t command = 0x0100;
inline constexpr std::uint32_t shift = 0x0200;
inline constexpr std::uint32_t option = 0x0800;
inline constexpr std::uint32_t control = 0x1000;
}  // namespace carbon_modifier

// A system-wide key chord that reaches this program whichever application is in
// front. Main thread only.
class HotKeyService {
public:
    using PressedHandler = std::function<void()>;

    HotKeyService() = default;
    HotKeyService(const HotKeyService&) = delete;
    HotKeyService& operator=(const HotKeyService&) = delete;
    virtual ~HotKeyService() = default;

    // The handler runs on the main thread for every press of any chord registered
    // through this service. It stays installed while the handle lives.
    [[nodiscard]] virtual Cancellable installPressedHandler(PressedHandler handler) = 0;

    // Claims the chord; nothing when the system or another program refuses it (then
    // nothing of the chord is held). The chord is released when the handle goes.
    [[nodiscard]] virtual std::optional<Cancellable> registerHotKey(std::uint32_t keyCode,
                                                                    std::uint32_t carbonModifiers) = 0;
};

}  // namespace quillbin
