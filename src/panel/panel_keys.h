#pragma once

#include <cstdint>
#include <optional>

// The panel's keys as virtual key codes of the Apple keyboard layout and its
// modifier flag bits; the desktop translates its own key events into these.
namespace quillbin::panel_keys {

inline constexpr std::uint16_t kW = 13;
inline constexpr std::uint16_t kP = 35;
inline constexpr std::uint16_t kReturn = 36;
inline constexpr std::uint16_t kDelete = 51;
inline constexpr std::uint16_t kEscape = 53;
inline constexpr std::uint16_t kKeypadEnter = 76;
inline constexpr std::uint16_t kPageUp = 116;
inline constexpr std::uint16_t kPageDown = 121;
inline constexpr std::uint16_t kDownArrow = 125;
inline constexpr std::uint16_t kUpArrow = 126;

inline constexpr std::uint64_t kShiftFlag = 0x20000;
inline constexpr std::uint64_t kCommandFlag = 0x100000;

// The digit keys 1 to 9 of the main row (not the keypad, not 0), by key code.
inline constexpr std::uint16_t kDigitKeyCodes[9] = {18, 19, 20, 21, 23, 22, 26, 28, 25};

// The 0-based row that Command plus this key pastes, if it is one of the nine.
inline std::optional<int> digitRow(std::uint16_t keyCode) {
    for (int row = 0; row < 9; ++row) {
        if (kDigitKeyCodes[row] == keyCode) return row;
    }
    return std::nullopt;
}

}  // namespace quillbin::panel_keys
