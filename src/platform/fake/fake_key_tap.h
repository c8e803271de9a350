#pragma once

#include <optional>

#include "platform/key_tap.h"

namespace quillbin::fake {

// A key tap the test presses keys into. press() answers what the filter decided;
// with no tap installed every key passes.
class FakeKeyTap final : public KeyTap {
public:
    bool install(Filter newFilter) override {
        ++installs;
        if (refuseInstall) return false;
        filter = std::move(newFilter);
        return true;
    }
    void reenable() override { ++reenables; }
    void remove() override {
        if (filter) ++removals;
        filter = nullptr;
    }

    void giveBack() override { ++givenBack; }
    bool absenceExpected() override { return expectAbsence; }

    bool installed() const { return static_cast<bool>(filter); }
    KeyVerdict press(const KeyEvent& event) { return filter ? filter(event) : KeyVerdict::pass; }

    bool refuseInstall = false;
    bool expectAbsence = false;
    int installs = 0;
    int reenables = 0;
    int removals = 0;
    int givenBack = 0;
    Filter filter;
};

}  // namespace quillbin::fake
