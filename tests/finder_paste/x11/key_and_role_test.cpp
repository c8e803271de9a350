// X modifier states and AT-SPI roles in the terms of the paste-chord rules.
#include <gtest/gtest.h>

#include <atspi/atspi.h>
#include <xcb/xcb.h>

#include "platform/linux/atspi_focus.h"
#include "platform/x11/x11_key_tap.h"

namespace quillbin::x11 {
namespace {

TEST(KeyFlagsFromX, ControlIsCommandAndLocksAreLeftOut) {
    struct Row {
        std::uint16_t state;
        std::uint64_t flags;
    } rows[] = {
        {XCB_MOD_MASK_CONTROL, key_flag::command},
        {XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2, key_flag::command},
        {XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, key_flag::command | key_flag::shift},
        {XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, key_flag::command | key_flag::option},
        {XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4, key_flag::command | key_flag::control},
        {XCB_MOD_MASK_LOCK, 0},
    };
    for (const auto& row : rows) EXPECT_EQ(keyFlagsFromX(row.state), row.flags) << row.state;
}

TEST(AtspiRoleName, TextRolesMapToTheThreeEditingNames) {
    EXPECT_EQ(linux_desktop::atspi_focus::roleName(ATSPI_ROLE_ENTRY), "AXTextField");
    EXPECT_EQ(linux_desktop::atspi_focus::roleName(ATSPI_ROLE_PASSWORD_TEXT), "AXTextField");
    EXPECT_EQ(linux_desktop::atspi_focus::roleName(ATSPI_ROLE_TEXT), "AXTextArea");
    EXPECT_EQ(linux_desktop::atspi_focus::roleName(ATSPI_ROLE_COMBO_BOX), "AXComboBox");
    // Other roles go by the accessibility library's own names (which change
    // between its releases: "push button" became "button").
    for (const auto role : {ATSPI_ROLE_LIST_ITEM, ATSPI_ROLE_PUSH_BUTTON}) {
        const auto name = linux_desktop::atspi_focus::roleName(role);
        EXPECT_FALSE(name.empty());
        EXPECT_FALSE(name.starts_with("AX")) << name;
    }
}

}  // namespace
}  // namespace quillbin::x11
