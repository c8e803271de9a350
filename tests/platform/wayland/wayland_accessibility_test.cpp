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
    // Nothing granted, nothing to lose: not watched.
    EXPECT_FALSE(WaylandAccessibility(false, false).trustMayChange());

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

// A lost connection puts the warning mark on, in Wayland's words, until it is back.
TEST(WaylandAccessibility, ALostConnectionIsSaidInTheCompositorsWords) {
    WaylandAccessibility accessibility(true, true);
    EXPECT_TRUE(accessibility.trustMayChange());
    accessibility.setConnectionLost(true);
    EXPECT_FALSE(accessibility.trusted());
    const auto summary = accessibility.untrustedSummary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->title, connectionLostExplanation().title);
    EXPECT_EQ(accessibility.untrustedExplanation(), connectionLostExplanation().informative);
    for (const auto& text : {summary->title, summary->body, *accessibility.untrustedExplanation()}) {
        EXPECT_EQ(text.find("손쉬운 사용"), std::string::npos) << text;
        EXPECT_EQ(text.find("XTEST"), std::string::npos) << text;
    }
    accessibility.setConnectionLost(false);
    EXPECT_TRUE(accessibility.trusted());
    EXPECT_FALSE(accessibility.untrustedSummary().has_value());
}

// Without data-control (weston, GNOME) the tool tip names what is missing.
TEST(WaylandAccessibility, WithoutDataControlTheSummaryNamesItNotAPermission) {
    const auto summary = WaylandAccessibility(false, false).untrustedSummary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->title, limitsExplanation(false, false)->title);
}

}  // namespace
}  // namespace quillbin::wayland
