#pragma once

#include <boost/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "x_session.h"

// What the nested GNOME Shell of an XSession says, asked through its Eval.
namespace quillbin::e2e::gnome_shell {

// A value the shell computes, as JSON; nothing when it did not answer.
std::optional<boost::json::value> eval(XSession& session, const std::string& script);
// The WM_CLASS of the window with the keyboard focus ("" when none).
std::string focusedWindowClass(XSession& session);
// The titles of the notifications in the shell's message tray.
std::vector<std::string> notificationTitles(XSession& session);
// The clipboard's types, and its text as a Wayland program pasting it gets it.
std::vector<std::string> clipboardTypes(XSession& session);
std::optional<std::string> clipboardText(XSession& session);

}  // namespace quillbin::e2e::gnome_shell
