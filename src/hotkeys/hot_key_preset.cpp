/*
 * Keeps the stored string, title, key code and modifiers of each preset in one switch that all
 * four accessors read. Loading a choice goes the other way, comparing the stored string with each
 * preset's until one matches, so both directions share the same strings.
 */
#include "hotkeys/hot_key_preset.h"

#include <string>

#include "platform/hotkey_service.h"
#include "platform/platform_texts.h"

namespace quillbin {

namespace {

struct PresetFacts {
    // Written to the user defaults, so changing one makes choices saved under the old string
    // unreadable, and current() then answers cmdShiftV.
    std::string_view rawValue;
    std::string_view title;
    std::uint32_t keyCode;
    std::uint32_t carbonModifiers;
};

// A preset added to the enum needs a case here and an entry in allCases(). Without the case it
// would get the facts of ctrlBacktick; without the entry its stored string would never be found.
constexpr PresetFacts facts(HotKeyPreset::Case value) {
    using namespace carbon_modifier;
    using platform_texts::shown;
    switch (value) {
        case HotKeyPreset::cmdShiftV:
            return {"cmdShiftV", shown(platform_texts::kCmdShiftVTitle), virtual_key::v, command | shift};
        case HotKeyPreset::optCmdV:
            return {"optCmdV", shown(platform_texts::kOptCmdVTitle), virtual_key::v, command | option};
        case HotKeyPreset::ctrlCmdV:
            return {"ctrlCmdV", shown(platform_texts::kCtrlCmdVTitle), virtual_key::v, command | control};
        // Leaves the switch so that the function ends in a return whatever the value.
        case HotKeyPreset::ctrlBacktick:
            break;
    }
    return {"ctrlBacktick", shown(platform_texts::kCtrlBacktickTitle), virtual_key::grave, control};
}

}  // namespace

std::optional<HotKeyPreset> HotKeyPreset::fromRawValue(std::string_view raw) {
    // The stored strings are ASCII, so byte equality is canonical equivalence here.
    for (auto preset : allCases()) {
        if (preset.rawValue() == raw) return preset;
    }
    return std::nullopt;
}

HotKeyPreset HotKeyPreset::current(const UserDefaults& defaults) {
    if (auto stored = defaults.string(kDefaultsKey)) {
        if (auto preset = fromRawValue(*stored)) return *preset;
    }
    return cmdShiftV;
}

void HotKeyPreset::setCurrent(UserDefaults& defaults, HotKeyPreset preset) {
    defaults.setString(kDefaultsKey, std::string(preset.rawValue()));
}

std::string_view HotKeyPreset::rawValue() const { return facts(value_).rawValue; }
std::string_view HotKeyPreset::title() const { return facts(value_).title; }
std::uint32_t HotKeyPreset::keyCode() const { return facts(value_).keyCode; }
std::uint32_t HotKeyPreset::carbonModifiers() const { return facts(value_).carbonModifiers; }

}  // namespace quillbin
