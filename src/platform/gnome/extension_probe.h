#pragma once

#include <string>

namespace quillbin::gnome {

// What the session's GNOME Shell says about Quillbin's extension, asked before
// the Qt application exists: without the extension the X11 back end runs
// through XWayland, and Qt must then be started on XWayland as well.
struct ExtensionProbe {
    bool answering = false;      // the extension runs in the shell
    bool reloginNeeded = false;  // installed, but the shell loads it at the next login
    std::string failure;         // why it does not answer
};

// Asked under GNOME Shell on Wayland only: whether the extension answers, after turning
// it on where the shell has it off (the shell then starts it at once) or,
// where the shell does not know it yet, for the next login. The whole check
// takes a second at most, however slow the shell is: it delays the start.
ExtensionProbe probeExtension();

}  // namespace quillbin::gnome
