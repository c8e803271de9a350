#include "panel/placement.h"

#include <gtest/gtest.h>

namespace quillbin {
namespace {

ScreenInfo screen(Rect frame, Rect visible) { return {frame, visible}; }

TEST(PositionNearMouse, PlacesTopLeftNearThePointerInsideTheVisibleFrame) {
    const ScreenInfo main = screen({{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1055}});
    const struct {
        Point mouse;
        Size panel;
        Point expected;
    } cases[] = {
        {{1000, 600}, {460, 540}, {980, 80}},     // the worked example: top edge at 620
        {{100, 300}, {460, 540}, {80, 8}},        // bottom margin
        {{1900, 1050}, {460, 540}, {1452, 507}},  // top-right corner
        {{0, 1}, {460, 540}, {8, 8}},             // bottom-left corner
        {{1000, 600}, {340, 300}, {980, 320}},    // a panel resized to its minimum
    };
    for (const auto& [mouse, panel, expected] : cases) {
        EXPECT_EQ(positionNearMouse({main}, main, mouse, panel), expected)
            << "mouse " << mouse.x << "," << mouse.y;
    }
}

TEST(PositionNearMouse, TooTallPanelKeepsTheTopMarginAndHangsBelowTheBottom) {
    const ScreenInfo small = screen({{0, 0}, {800, 520}}, {{0, 0}, {800, 500}});
    const auto origin = positionNearMouse({small}, small, {400, 400}, {460, 540});
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->y, 500 - 548);
    EXPECT_EQ(origin->x, 332);  // 800 - 460 - 8: the desired 380 is past the right margin

    const ScreenInfo narrow = screen({{0, 0}, {400, 1080}}, {{0, 0}, {400, 1055}});
    EXPECT_EQ(positionNearMouse({narrow}, narrow, {200, 600}, {460, 540})->x, 400 - 468);
}

TEST(PositionNearMouse, UsesTheScreenUnderThePointerElseTheMainScreen) {
    // A second screen to the right, its visible frame shortened by a panel at its top.
    const ScreenInfo left = screen({{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1055}});
    const ScreenInfo right = screen({{1920, 0}, {1280, 1024}}, {{1920, 0}, {1280, 1000}});
    EXPECT_EQ(positionNearMouse({left, right}, left, {3190, 1020}, {460, 540}), (Point{2732, 452}));
    EXPECT_EQ(positionNearMouse({left, right}, left, {1950, 30}, {460, 540}), (Point{1930, 8}));
    // Exactly on the shared edge the pointer belongs to the right screen.
    EXPECT_EQ(positionNearMouse({left, right}, left, {1920, 500}, {460, 540})->x, 1928);
    // Off every screen: the main screen's frame decides.
    EXPECT_EQ(positionNearMouse({left, right}, right, {-500, 2000}, {460, 540}), (Point{1928, 452}));
    EXPECT_FALSE(positionNearMouse({}, std::nullopt, {10, 10}, {460, 540}));
}

}  // namespace
}  // namespace quillbin
