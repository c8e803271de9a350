#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The focused element of another application, read through AT-SPI2. Kept apart
// from the Qt files: the GLib headers AT-SPI brings clash with Qt's keywords.
namespace quillbin::linux_desktop::atspi_focus {

// Connects to the accessibility bus once, so that the first query does not pay
// for it. Safe to call again; false when there is no accessibility bus.
bool prepare();

// The role of the focused element in the application with process id `pid`, as
// the key rules name it (see roleName); nothing when the application does not
// expose an accessibility tree, nothing has the focus, or `timeout` runs out.
std::optional<std::string> focusedRole(std::int64_t pid, std::chrono::duration<double> timeout);

// "AXTextField" for an entry or a password text, "AXTextArea" for a text,
// "AXComboBox" for a combo box; AT-SPI's own name for any other role (an
// AtspiRole value), so it never matches the text-editing ones.
std::string roleName(int atspiRole);

}  // namespace quillbin::linux_desktop::atspi_focus
