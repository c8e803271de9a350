/*
 * Checks how a hot key preset's key code and Carbon modifiers become a portal shortcut, and that
 * other input yields none. The function under test is called directly, so no bus or event loop is
 * needed.
 */
#include "platform/linux/portal/portal_shortcut.h"

#include <gtest/gtest.h>

#include "hotkeys/hot_key_preset.h"
#include "platform/hotkey_service.h"

namespace quillbin::linux_desktop::portal {
namespace {

TEST(PortalShortcut, EachPresetHasItsOwnIdAndTheTriggerInThePortalsNotation) {
    struct Case {
        HotKeyPreset preset;
        const char* id;
        const char* trigger;
    };
    // Command turns into LOGO and Option into ALT, with LOGO after the other modifier: cmdShiftV
    // gives "SHIFT+LOGO+v".
    const Case cases[] = {
        {HotKeyPreset::cmdShiftV, "open-history-shift-logo-v", "SHIFT+LOGO+v"},
        {HotKeyPreset::optCmdV, "open-history-alt-logo-v", "ALT+LOGO+v"},
        {HotKeyPreset::ctrlCmdV, "open-history-ctrl-logo-v", "CTRL+LOGO+v"},
        {HotKeyPreset::ctrlBacktick, "open-history-ctrl-grave", "CTRL+grave"},
    };
    for (const auto& c : cases) {
        const auto shortcut = portalShortcutFor(c.preset.keyCode(), c.preset.carbonModifiers());
        ASSERT_TRUE(shortcut) << c.preset.rawValue();
        EXPECT_EQ(shortcut->id, c.id);
        EXPECT_EQ(shortcut->trigger, c.trigger);
    }
}

TEST(PortalShortcut, NothingForAKeyOrModifierNeverRegistered) {
    // One call varies the key and the other the modifiers, so each is refused on its own account.
    EXPECT_FALSE(portalShortcutFor(0, carbon_modifier::command));
    EXPECT_FALSE(portalShortcutFor(virtual_key::v, 0x0400));  // a Carbon bit outside the four
}

}  // namespace
}  // namespace quillbin::linux_desktop::portal
