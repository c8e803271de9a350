#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/user_defaults.h"

namespace quillbin {

// One of the four global hotkeys the user can choose from. A small value class
// rather than a bare enum so that the stored choice reads as
// HotKeyPreset::current(defaults), like the other per-preset facts.
class HotKeyPreset {
public:
    // In the order of the hotkey submenu.
    enum Case : std::uint8_t { cmdShiftV, optCmdV, ctrlCmdV, ctrlBacktick };

    // The user defaults key holding the chosen preset's stored string.
    static constexpr std::string_view kDefaultsKey = "hotKey";

    constexpr HotKeyPreset(Case value) : value_(value) {}  // NOLINT: implicit by design

    static constexpr std::array<HotKeyPreset, 4> allCases() {
        return {cmdShiftV, optCmdV, ctrlCmdV, ctrlBacktick};
    }
    // The preset whose stored string is exactly `raw` (letter case counts).
    static std::optional<HotKeyPreset> fromRawValue(std::string_view raw);

    // The stored choice; cmdShiftV when nothing usable is stored (the stored value
    // is left as it is).
    static HotKeyPreset current(const UserDefaults& defaults);
    // Stores the choice only; registering it is the caller's business.
    static void setCurrent(UserDefaults& defaults, HotKeyPreset preset);

    constexpr Case value() const { return value_; }
    std::string_view rawValue() const;
    // Shown in the status menu and in the refusal alert.
    std::string_view title() const;
    // Mac virtual key code and Carbon modifier mask (see platform/hotkey_service.h).
    std::uint32_t keyCode() const;
    std::uint32_t carbonModifiers() const;

    friend constexpr bool operator==(HotKeyPreset a, HotKeyPreset b) { return a.value_ == b.value_; }

private:
    Case value_;
};

}  // namespace quillbin
