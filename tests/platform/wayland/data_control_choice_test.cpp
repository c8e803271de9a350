/*
 * Checks which data-control global is picked from those a compositor announces, and at which
 * version. Rows of one table go through chooseDataControl, and the result is compared by
 * interface, announced name, version and whether that version reaches the protocol's primary
 * selection. The rows cover both announcement orders, versions above and below the known ones, and
 * interface names that nearly match.
 */
#include "platform/wayland/data_control_protocol.h"

#include <gtest/gtest.h>

namespace quillbin::wayland {
namespace {

TEST(DataControlChoice, StandardProtocolOverWlrootsOneWithVersionCapped) {
    const AnnouncedGlobal seat{"wl_seat", 1, 7};
    const AnnouncedGlobal wlr{"zwlr_data_control_manager_v1", 5, 2};
    const AnnouncedGlobal ext{"ext_data_control_manager_v1", 9, 1};
    struct Case {
        std::vector<AnnouncedGlobal> announced;
        const char* interface;  // null: nothing to bind
        std::uint32_t name;
        std::uint32_t version;
        bool primary;
    };
    const Case cases[] = {
        {{seat, wlr, ext}, "ext_data_control_manager_v1", 9, 1, true},
        {{ext, wlr}, "ext_data_control_manager_v1", 9, 1, true},
        {{seat, wlr}, "zwlr_data_control_manager_v1", 5, 2, true},
        // Versions newer than this program knows are bound at the one it speaks.
        {{{"zwlr_data_control_manager_v1", 5, 3}}, "zwlr_data_control_manager_v1", 5, 2, true},
        {{{"ext_data_control_manager_v1", 4, 2}}, "ext_data_control_manager_v1", 4, 1, true},
        // The first wlroots version has no primary selection.
        {{{"zwlr_data_control_manager_v1", 5, 1}}, "zwlr_data_control_manager_v1", 5, 1, false},
        // A version 0 announcement is malformed: the other protocol, or nothing.
        {{{"ext_data_control_manager_v1", 4, 0}, wlr}, "zwlr_data_control_manager_v1", 5, 2, true},
        {{{"ext_data_control_manager_v1", 4, 0}}, nullptr, 0, 0, false},
        {{seat, {"zwlr_data_control_manager", 3, 2}, {"ext_data_control_manager_v2", 4, 1}}, nullptr, 0, 0, false},
        {{}, nullptr, 0, 0, false},
    };
    for (const auto& c : cases) {
        const auto chosen = chooseDataControl(c.announced);
        if (!c.interface) {
            // The message is evaluated only when the expectation fails, which is when chosen holds
            // a value, so this dereference never meets an empty result.
            EXPECT_FALSE(chosen) << interfaceName(*chosen->protocol);
            continue;
        }
        // Ends the test on failure, because the lines below dereference chosen.
        ASSERT_TRUE(chosen) << c.interface;
        EXPECT_EQ(interfaceName(*chosen->protocol), c.interface);
        EXPECT_EQ(chosen->name, c.name) << c.interface;
        EXPECT_EQ(chosen->version, c.version) << c.interface;
        // The wlroots rows show the boundary: version 2 reaches primaryVersion, version 1 does
        // not.
        EXPECT_EQ(chosen->version >= chosen->protocol->primaryVersion, c.primary) << c.interface;
    }
}

}  // namespace
}  // namespace quillbin::wayland
