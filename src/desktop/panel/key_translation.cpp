#include "desktop/panel/key_translation.h"

#include "panel/panel_keys.h"

namespace quillbin::desktop {

namespace {

// X11 (evdev) key codes of the main-row digits 1 to 9, then 0: the digit keys
// by position, so Shift or another layout does not change which row they paste.
constexpr quint32 kFirstDigitScanCode = 10;
constexpr quint32 kZeroScanCode = 19;
constexpr quint32 kWScanCode = 25;
constexpr quint32 kPScanCode = 33;

constexpr std::uint16_t kMacDigitCodes[10] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};  // 0 to 9
constexpr std::uint16_t kMacKeypadDigitCodes[10] = {82, 83, 84, 85, 86, 87, 88, 89, 91, 92};

std::uint16_t fromScanCode(quint32 scanCode) {
    if (scanCode >= kFirstDigitScanCode && scanCode < kZeroScanCode) {
        return kMacDigitCodes[scanCode - kFirstDigitScanCode + 1];
    }
    if (scanCode == kZeroScanCode) return kMacDigitCodes[0];
    if (scanCode == kWScanCode) return panel_keys::kW;
    if (scanCode == kPScanCode) return panel_keys::kP;
    return kUnmappedKey;
}

std::uint16_t fromQtKey(int key, bool keypad) {
    using namespace panel_keys;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return keypad ? kMacKeypadDigitCodes[key - Qt::Key_0] : kMacDigitCodes[key - Qt::Key_0];
    }
    switch (key) {
        case Qt::Key_P: return kP;
        case Qt::Key_W: return kW;
        case Qt::Key_Return: return kReturn;
        case Qt::Key_Enter: return kKeypadEnter;
        case Qt::Key_Backspace: return kDelete;
        case Qt::Key_Escape: return kEscape;
        case Qt::Key_PageUp: return kPageUp;
        case Qt::Key_PageDown: return kPageDown;
        case Qt::Key_Down: return kDownArrow;
        case Qt::Key_Up: return kUpArrow;
        default: return kUnmappedKey;
    }
}

}  // namespace

PanelKey translateKey(const QKeyEvent& event) {
    const auto modifiers = event.modifiers();
    std::uint64_t flags = 0;
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) flags |= panel_keys::kCommandFlag;
    if (modifiers & Qt::ShiftModifier) flags |= panel_keys::kShiftFlag;

    const bool keypad = (modifiers & Qt::KeypadModifier) != 0;
    std::uint16_t code = fromQtKey(event.key(), keypad);
    if (!keypad && (code == kUnmappedKey || (event.key() >= Qt::Key_0 && event.key() <= Qt::Key_9))) {
        // The physical key decides for digits (Shift-2 arrives as '@') and for
        // letters typed under a non-Latin layout.
        const std::uint16_t byPosition = fromScanCode(event.nativeScanCode());
        if (byPosition != kUnmappedKey) code = byPosition;
    }
    return {code, flags};
}

}  // namespace quillbin::desktop
