#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/logger.h"

namespace quillbin::wayland {

// Tiling compositors of the i3 family (sway) tile every new window, so the
// panel would fill the workspace or split it with the user's windows. On
// sway the program asks, over its IPC socket, for one window rule for the
// panel: it floats and opens centred on the pointer. The rule lasts as long
// as the sway session and names only this program's panel.
namespace sway {

// The command sent; the title and app id are the panel's.
std::string panelRuleCommand();

// One i3-IPC RUN_COMMAND message carrying `command`.
std::string runCommandMessage(std::string_view command);

// Whether a RUN_COMMAND reply's payload says every command succeeded; a
// malformed payload counts as a failure.
bool commandSucceeded(std::string_view payload);

// Sends the panel's rule to the sway of `socketPath` ($SWAYSOCK); nothing when
// there is no such socket. Logs once what came of it.
void floatPanelNearPointer(const char* socketPath, Logger& logger);

}  // namespace sway
}  // namespace quillbin::wayland
