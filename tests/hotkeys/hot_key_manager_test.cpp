/*
 * Checks how HotKeyManager turns a preset into a grabbed chord and a press into a call of onPress.
 * The fake service logs handler installs, grabs, releases and refusals, and the fake main queue
 * holds the manager's work until it is drained. A test therefore registers a preset, presses, and
 * must drain the queue before it looks at the result. The fixture also publishes its manager as
 * the shared one while a test runs.
 */
#include "hotkeys/hot_key_manager.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_hotkey_service.h"
#include "platform/fake/fake_main_queue.h"

using quillbin::HotKeyManager;
using quillbin::HotKeyPreset;
using quillbin::fake::FakeHotKeyService;
using quillbin::fake::FakeMainQueue;
using Chord = FakeHotKeyService::Chord;
using Event = FakeHotKeyService::Event;
using Op = FakeHotKeyService::Op;

namespace {

class HotKeyManagerTest : public testing::Test {
protected:
    HotKeyManagerTest() { HotKeyManager::setShared(&manager); }
    // This body runs before the members are destroyed, so the shared pointer is cleared while the
    // manager still exists.
    ~HotKeyManagerTest() override { HotKeyManager::setShared(nullptr); }

    // The manager is built from the queue and the service, so both must be declared above it.
    FakeMainQueue queue;
    FakeHotKeyService service;
    HotKeyManager manager{service, queue};
};

TEST_F(HotKeyManagerTest, EachPresetGrabsItsKeyCodeAndModifierMask) {
    const std::pair<HotKeyPreset, Chord> rows[] = {
        {HotKeyPreset::cmdShiftV, {9, 768}},
        {HotKeyPreset::optCmdV, {9, 2304}},
        {HotKeyPreset::ctrlCmdV, {9, 4352}},
        {HotKeyPreset::ctrlBacktick, {50, 4096}},
    };
    for (const auto& [preset, chord] : rows) {
        EXPECT_TRUE(manager.registerHotKey(preset)) << preset.rawValue();
        // Comparing with a one-element list also proves that the chord of the previous row was
        // given up.
        EXPECT_EQ(service.grabbed(), std::vector<Chord>{chord}) << preset.rawValue();
    }
}

TEST_F(HotKeyManagerTest, ReleasesThePreviousChordFirstAndInstallsTheHandlerOnce) {
    ASSERT_TRUE(manager.registerHotKey(HotKeyPreset::cmdShiftV));
    ASSERT_TRUE(manager.registerHotKey(HotKeyPreset::ctrlBacktick));
    EXPECT_EQ(service.events(), (std::vector<Event>{
                                    {Op::installHandler, {}},
                                    {Op::grab, {9, 768}},
                                    {Op::release, {9, 768}},
                                    {Op::grab, {50, 4096}},
                                }));
}

TEST_F(HotKeyManagerTest, RefusalLeavesNoHotKeyUntilOneIsRegisteredAgain) {
    int presses = 0;
    manager.onPress = [&] { ++presses; };
    ASSERT_TRUE(manager.registerHotKey(HotKeyPreset::cmdShiftV));
    // Only this chord is refused. The old one is released before the new grab is tried, so a
    // refusal leaves nothing grabbed.
    service.refused = {{9, 2304}};

    EXPECT_FALSE(manager.registerHotKey(HotKeyPreset::optCmdV));
    EXPECT_TRUE(service.grabbed().empty());
    EXPECT_EQ(service.events().back(), (Event{Op::refuse, {9, 2304}}));
    service.press();
    queue.drain();
    EXPECT_EQ(presses, 0);

    EXPECT_TRUE(manager.registerHotKey(HotKeyPreset::cmdShiftV));
    service.press();
    queue.drain();
    EXPECT_EQ(presses, 1);
}

TEST_F(HotKeyManagerTest, PressRunsOnPressOnALaterTurnAsSetAtThatTime) {
    ASSERT_TRUE(manager.registerHotKey(HotKeyPreset::cmdShiftV));
    int first = 0;
    int second = 0;

    manager.onPress = [&] { ++first; };
    service.press();
    EXPECT_EQ(first, 0) << "must not run inside the platform's event dispatch";
    // Swapped between the press and the drain: the callback is looked up when the queued work
    // runs, so the second counter moves.
    manager.onPress = [&] { ++second; };
    queue.drain();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    service.press();
    manager.onPress = nullptr;
    queue.drain();  // absent when the work runs: nothing, and no crash
    EXPECT_EQ(second, 1);
}

}  // namespace
