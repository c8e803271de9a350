/*
 * Answers pointer and screen queries from fields the test sets; main is separate from all, so
 * filling one leaves the other unchanged.
 */
#pragma once

#include <optional>
#include <vector>

#include "platform/screens.h"

namespace quillbin::fake {

class FakeScreens final : public Screens {
public:
    Point mouseLocation() const override { return mouse; }
    std::vector<ScreenInfo> screens() const override { return all; }
    std::optional<ScreenInfo> mainScreen() const override { return main; }

    Point mouse;
    std::vector<ScreenInfo> all;
    std::optional<ScreenInfo> main;
};

}  // namespace quillbin::fake
