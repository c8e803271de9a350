/*
 * Answers questions about the keyboard by asking the X server anew on each call; nothing is
 * cached, so a changed key map or modifier map shows at the next call. keycodesFor supplies the
 * sorted codes that numLockMask looks for in the modifier map, and lockVariants builds its grab
 * combinations from that mask. A request that fails gives the same answer as a search that finds
 * nothing.
 */
#include "platform/x11/keyboard_map.h"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <memory>

#include "platform/x11/x11_properties.h"

namespace quillbin::x11::keyboard_map {

using xcb::Reply;

std::vector<xcb_keycode_t> keycodesFor(xcb_connection_t* c, std::uint32_t keysym) {
    std::vector<xcb_keycode_t> result;
    std::unique_ptr<xcb_key_symbols_t, void (*)(xcb_key_symbols_t*)> symbols(xcb_key_symbols_alloc(c),
                                                                              xcb_key_symbols_free);
    if (!symbols) return result;
    Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols.get(), keysym));
    for (auto* code = codes.get(); code && *code != XCB_NO_SYMBOL; ++code) {
        // The list ends at XCB_NO_SYMBOL; a code that comes up twice is kept once.
        if (std::find(result.begin(), result.end(), *code) == result.end()) result.push_back(*code);
    }
    // numLockMask runs a binary search over this result, so it must stay in ascending order.
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<xcb_keycode_t> modifierKeycodes(xcb_connection_t* c) {
    std::vector<xcb_keycode_t> result;
    Reply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!reply) return result;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int count = xcb_get_modifier_mapping_keycodes_length(reply.get());
    for (int i = 0; i < count; ++i) {
        // Unused slots of the modifier map hold 0, which is no key code.
        if (codes[i] != 0) result.push_back(codes[i]);
    }
    return result;
}

std::uint16_t numLockMask(xcb_connection_t* c) {
    const auto numLockKeys = keycodesFor(c, XK_Num_Lock);
    if (numLockKeys.empty()) return 0;
    Reply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!reply) return 0;
    // Eight rows (Shift, Lock, Control, Mod1-Mod5) of keycodes_per_modifier codes.
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    const int count = xcb_get_modifier_mapping_keycodes_length(reply.get());
    for (int modifier = 0; modifier < 8; ++modifier) {
        // With two codes per modifier, Mod2 (row 4) takes slots 8 and 9, and a match there returns
        // 1 << 4 = 16. The first matching row wins.
        for (int i = modifier * perModifier; i < (modifier + 1) * perModifier && i < count; ++i) {
            if (codes[i] != 0 && std::binary_search(numLockKeys.begin(), numLockKeys.end(), codes[i])) {
                return static_cast<std::uint16_t>(1u << modifier);
            }
        }
    }
    return 0;
}

std::vector<std::uint16_t> lockVariants(xcb_connection_t* c, std::uint16_t chord) {
    std::uint16_t numLock = numLockMask(c);
    // Control+Mod1 (12) with NumLock on Mod2 (16) gives 0, 2, 16 and 18. Were Mod2 in the chord,
    // adding it again would only repeat the first two grabs.
    if (numLock & (chord | XCB_MOD_MASK_LOCK)) numLock = 0;
    if (!numLock) return {0, XCB_MOD_MASK_LOCK};
    return {0, XCB_MOD_MASK_LOCK, numLock, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock)};
}

bool anyKeyDown(xcb_connection_t* c, const std::vector<xcb_keycode_t>& keycodes) {
    Reply<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (!keymap) return false;
    return std::any_of(keycodes.begin(), keycodes.end(), [&](xcb_keycode_t code) {
        // The keymap holds one bit per key code: code 50 is bit 2 of byte 6.
        return (keymap->keys[code / 8] >> (code % 8)) & 1;
    });
}

}  // namespace quillbin::x11::keyboard_map
