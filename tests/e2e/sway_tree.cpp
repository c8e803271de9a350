/*
 * Searches sway's JSON tree depth first, through tiled children before floating ones, and stops at
 * the first match. Missing keys and values of an unexpected type count as no match, so partial
 * nodes do not throw.
 */
#include "sway_tree.h"

namespace quillbin::e2e {

bool focusedIn(const boost::json::value& node, std::string_view appId) {
    const auto* object = node.if_object();
    if (!object) return false;
    const auto* id = object->if_contains("app_id");
    const auto* focused = object->if_contains("focused");
    if (id && id->is_string() && id->as_string() == appId && focused && focused->is_bool() && focused->as_bool()) {
        return true;
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        const auto* list = object->if_contains(children);
        if (!list || !list->is_array()) continue;
        for (const auto& child : list->as_array()) {
            if (focusedIn(child, appId)) return true;
        }
    }
    return false;
}

// `floating` describes the node passed in, and each recursion sets it from the list the child was
// found in. `floats` is written only on a match. The result points into the caller's tree and is
// valid only while that tree lives.
const boost::json::object* windowIn(const boost::json::value& node, std::string_view appId, bool floating, bool& floats) {
    const auto* object = node.if_object();
    if (!object) return nullptr;
    const auto* id = object->if_contains("app_id");
    if (id && id->is_string() && id->as_string() == appId) {
        floats = floating;
        return object;
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        const auto* list = object->if_contains(children);
        if (!list || !list->is_array()) continue;
        for (const auto& child : list->as_array()) {
            if (const auto* found = windowIn(child, appId, std::string_view(children) == "floating_nodes", floats)) {
                return found;
            }
        }
    }
    return nullptr;
}

}  // namespace quillbin::e2e
