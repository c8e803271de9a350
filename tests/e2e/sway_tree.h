#pragma once

#include <boost/json.hpp>

#include <string_view>

namespace quillbin::e2e {

// Whether a window of `appId` has the keyboard focus in sway's tree (`swaymsg -r -t get_tree`).
bool focusedIn(const boost::json::value& node, std::string_view appId);

// The node of the window of `appId` in sway's tree, and whether it floats.
const boost::json::object* windowIn(const boost::json::value& node, std::string_view appId, bool floating,
                                    bool& floats);

}  // namespace quillbin::e2e
