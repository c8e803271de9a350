#include "platform/wayland/wayland_accessibility.h"

#include <gtest/gtest.h>

namespace quillbin::wayland {
namespace {

// The paste alert names what the compositor withholds, never the X server.
TEST(WaylandAccessibility, ExplainsWhatTheCompositorWithholds) {
    EXPECT_EQ(WaylandAccessibility(true, true).untrustedExplanation(), std::nullopt);
    for (const auto& [capture, paste] : {std::pair{true, false}, {false, true}, {false, false}}) {
        SCOPED_TRACE(std::to_string(capture) + std::to_string(paste));
        const auto explanation = WaylandAccessibility(capture, paste).untrustedExplanation();
        ASSERT_TRUE(explanation);
        EXPECT_EQ(*explanation, limitsExplanation(capture, paste)->informative);
        EXPECT_EQ(explanation->find("XTEST"), std::string::npos);
    }
}

// A portal's keyboard that comes (or goes) later is watched for.
TEST(WaylandAccessibility, PasteGrantedLaterByAPortalIsSeenAtTheNextCheck) {
    WaylandAccessibility fixed(true, false);
    EXPECT_FALSE(fixed.trustMayChange());

    bool granted = false;
    WaylandAccessibility later(true, false);
    later.pasteFrom([&granted] { return granted; });
    EXPECT_TRUE(later.trustMayChange());
    EXPECT_FALSE(later.trusted());
    EXPECT_EQ(later.untrustedExplanation(), limitsExplanation(true, false)->informative);
    granted = true;
    EXPECT_TRUE(later.trusted());
    EXPECT_EQ(later.untrustedExplanation(), std::nullopt);
}

}  // namespace
}  // namespace quillbin::wayland
