/*
 * Pins the fixed facts of each hotkey preset and the way the chosen one is kept in user defaults
 * under "hotKey". The raw string is also the stored form, so changing one would make settings
 * already saved unreadable. Anything stored that is not exactly a raw string reads as cmdShiftV,
 * and reading leaves the stored value as it was.
 */
#include "hotkeys/hot_key_preset.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake/fake_user_defaults.h"

using quillbin::DefaultsValue;
using quillbin::HotKeyPreset;
using quillbin::OtherValue;
using quillbin::fake::FakeUserDefaults;

TEST(HotKeyPreset, CasesInMenuOrderWithTheirFixedFacts) {
    struct Row {
        HotKeyPreset preset;
        const char* raw;
        std::string title;
        std::uint32_t keyCode;
        std::uint32_t modifiers;
    };
    // The masks are sums of Carbon modifier bits: 768 is 256 (command) + 512 (shift), 2304 is 256
    // + 2048 (option), and 4352 is 256 + 4096 (control).
    const Row rows[] = {
        // Titles name the keys as Linux does: Command is the Super key.
        {HotKeyPreset::cmdShiftV, "cmdShiftV", "Shift+Super+V", 9, 768},
        {HotKeyPreset::optCmdV, "optCmdV", "Alt+Super+V", 9, 2304},
        {HotKeyPreset::ctrlCmdV, "ctrlCmdV", "Ctrl+Super+V", 9, 4352},
        // The Korean label in precomposed syllables.
        {HotKeyPreset::ctrlBacktick, "ctrlBacktick", "Ctrl+` (\xEB\xB0\x94\xEB\x88\x84 \xEB\xB0\xA9\xEC\x8B\x9D)",
         50, 4096},
    };
    const auto all = HotKeyPreset::allCases();
    // Stops the test here on a mismatch, since the loop indexes rows by the size of allCases(); a
    // new preset needs a row.
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(all[i], row.preset);
        EXPECT_EQ(row.preset.rawValue(), row.raw);
        EXPECT_EQ(row.preset.title(), row.title);
        EXPECT_EQ(row.preset.keyCode(), row.keyCode);
        EXPECT_EQ(row.preset.carbonModifiers(), row.modifiers);
        EXPECT_EQ(HotKeyPreset::fromRawValue(row.raw), row.preset);
    }
}

TEST(HotKeyPreset, OnlyExactStoredStringsAreRecognised) {
    for (const char* raw : {"", "cmdshiftv", "CmdShiftV", "CTRLBACKTICK", " optCmdV", "ctrlCmdV ",
                            "ctrlCmd", "ctrlBacktick\n", "\xE2\x8C\x83\xE2\x8C\x98V"}) {
        EXPECT_EQ(HotKeyPreset::fromRawValue(raw), std::nullopt) << '"' << raw << '"';
    }
    // The explicit length 8 keeps the zero byte after the seven letters, which a C-string
    // comparison would overlook and accept.
    EXPECT_EQ(HotKeyPreset::fromRawValue(std::string("optCmdV\0", 8)), std::nullopt);
}

TEST(HotKeyPreset, CurrentFallsBackToCmdShiftVWithoutRewritingTheStoredValue) {
    const DefaultsValue unusable[] = {
        DefaultsValue{},  // absent
        DefaultsValue{std::string("")},
        DefaultsValue{std::string("OptCmdV")},
        DefaultsValue{std::string("nonsense")},
        DefaultsValue{std::int64_t{1}},
        DefaultsValue{true},
        DefaultsValue{OtherValue{}},
    };
    for (const auto& stored : unusable) {
        FakeUserDefaults defaults;
        // The empty alternative stands for an absent key, so nothing is put in the map for it.
        if (!std::holds_alternative<std::monostate>(stored)) defaults.values["hotKey"] = stored;
        const auto before = defaults.values;
        EXPECT_EQ(HotKeyPreset::current(defaults), HotKeyPreset::cmdShiftV) << stored.index();
        EXPECT_EQ(defaults.values, before);
    }
}

TEST(HotKeyPreset, CurrentReadsBackWhatSetCurrentStored) {
    FakeUserDefaults defaults;
    for (auto preset : HotKeyPreset::allCases()) {
        HotKeyPreset::setCurrent(defaults, preset);
        // Checks the stored form itself, since a matching write and read could agree on a wrong
        // one.
        EXPECT_EQ(defaults.value("hotKey"), DefaultsValue{std::string(preset.rawValue())});
        EXPECT_EQ(HotKeyPreset::current(defaults), preset);
    }
}
