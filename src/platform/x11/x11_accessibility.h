#pragma once

#include "platform/accessibility.h"

namespace quillbin::x11 {

// X11 has no per-application permission for typing into other windows: any
// client may, given the XTEST extension. So "trusted" means the server offers
// XTEST, and there is nothing to prompt for and no settings page to open.
class X11Accessibility final : public Accessibility {
public:
    bool trusted() override;
    // XTEST is there for the whole connection or not at all; only the test
    // switch (test_trust_source.h) changes the answer.
    bool trustMayChange() override;
    // Nothing to do on X11 (end-to-end tests see them: test_trust_source.h).
    void prompt() override;
    void openSettings() override;
    // Through AT-SPI2 (see atspi_focus.h).
    std::optional<std::string> focusedRole(std::int64_t pid, std::chrono::duration<double> timeout) override;
};

}  // namespace quillbin::x11
