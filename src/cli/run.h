#pragma once

#include <chrono>
#include <optional>
#include <span>

namespace quillbin::cli {

// Answers a command line that does not start the program: the commands over
// the running Quillbin's bus interface, --help, --version and usage errors.
// Returns the exit status: 0 done, 1 failed, 2 not understood. Returns
// nothing when the desktop program is to start instead; with
// `openRunningPanel`, a Quillbin already running is asked to open its panel
// first, and nothing is started when it does.
std::optional<int> runCommandLine(std::span<char* const> arguments, bool openRunningPanel);

// Asks the Quillbin that holds this session's lock to open its panel. It may
// still be starting (its name not yet on the bus), so it is asked again for up
// to `patience`. True when it did.
bool showRunningPanel(std::chrono::milliseconds patience);

}  // namespace quillbin::cli
