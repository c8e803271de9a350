#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

// What the hotkey grab, the Ctrl+V tap and the key synthesiser look up about the
// keyboard: key codes of key symbols, the modifier map, the keys held down.
namespace quillbin::x11::keyboard_map {

// Every key code that produces `keysym` in the current keyboard map (first
// level included), in key code order; empty when none does.
std::vector<xcb_keycode_t> keycodesFor(xcb_connection_t* c, std::uint32_t keysym);

// Key codes bound to any of the eight modifiers (Shift, Lock, Control, Mod1-5).
std::vector<xcb_keycode_t> modifierKeycodes(xcb_connection_t* c);

// The modifier bit NumLock is bound to in the current modifier map (Mod2 on
// most keyboards, but not all); 0 when no modifier holds it.
std::uint16_t numLockMask(xcb_connection_t* c);

// The lock-modifier combinations a key grab of `chord` is repeated with, so that
// neither CapsLock nor NumLock stops it: 0, Lock, NumLock and Lock|NumLock; only
// 0 and Lock when NumLock is on no modifier or on one the chord itself uses.
std::vector<std::uint16_t> lockVariants(xcb_connection_t* c, std::uint16_t chord);

// True when the keyboard holds any of `keycodes` down now.
bool anyKeyDown(xcb_connection_t* c, const std::vector<xcb_keycode_t>& keycodes);

}  // namespace quillbin::x11::keyboard_map
