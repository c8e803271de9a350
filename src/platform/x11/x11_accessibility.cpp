#include "platform/x11/x11_accessibility.h"

#include <xcb/xtest.h>

#include "platform/x11/test_trust_source.h"
#include "platform/x11/xcb_keyboard.h"

namespace quillbin::x11 {

bool X11Accessibility::trusted() {
    if (auto forTest = test_trust_source::trusted()) return *forTest;
    auto* c = xcb_keyboard::qtConnection();
    if (!c) return false;
    // Answered from the connection's cache after the first query.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    return xtest && xtest->present;
}

bool X11Accessibility::trustMayChange() { return test_trust_source::active(); }

void X11Accessibility::prompt() { test_trust_source::note("accessibility prompt"); }

void X11Accessibility::openSettings() { test_trust_source::note("accessibility settings opened"); }

}  // namespace quillbin::x11
