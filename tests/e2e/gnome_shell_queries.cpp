/*
 * Questions a running GNOME Shell by evaluating JavaScript inside it and reading the answers as
 * JSON. A failed or wrongly typed answer becomes an empty result, so callers can poll without
 * handling errors. Clipboard text needs two steps, because the transfer finishes after its script
 * has returned: the script leaves the text in a shell global, which is then polled.
 */
#include "gnome_shell_queries.h"

namespace quillbin::e2e::gnome_shell {

namespace json = boost::json;

namespace {

// Skips items that aren't strings: ["a", 1] gives just "a". A failed query and an empty array look
// the same to the caller.
std::vector<std::string> strings(const std::optional<json::value>& value) {
    std::vector<std::string> found;
    if (value && value->is_array()) {
        for (const auto& item : value->as_array()) {
            if (item.is_string()) found.emplace_back(item.as_string());
        }
    }
    return found;
}

}  // namespace

// A JSON null is still a value here; nullopt means the script failed or its answer didn't parse.
std::optional<json::value> eval(XSession& session, const std::string& script) {
    const auto answer = session.shellEval(script);
    if (!answer) return std::nullopt;
    json::error_code error;
    json::value value = json::parse(*answer, error);
    if (error) return std::nullopt;
    return value;
}

std::string focusedWindowClass(XSession& session) {
    const auto value = eval(session, "global.display.focus_window?.get_wm_class() ?? ''");
    return value && value->is_string() ? std::string(value->as_string()) : std::string();
}

std::vector<std::string> notificationTitles(XSession& session) {
    return strings(eval(session, "Main.messageTray.getSources().flatMap(s => s.notifications.map(n => n.title))"));
}

std::vector<std::string> clipboardTypes(XSession& session) {
    return strings(eval(
        session, "global.display.get_selection().get_mimetypes(imports.gi.Meta.SelectionType.SELECTION_CLIPBOARD)"));
}

// The global is set to null first, so an earlier call's text can't be taken for this one's. A
// failed transfer yields "", not nullopt.
std::optional<std::string> clipboardText(XSession& session) {
    if (!session.shellEval(
            "(() => { const {Gio, Meta} = imports.gi; const out = Gio.MemoryOutputStream.new_resizable();"
            " global.__quillbinText = null;"
            " global.display.get_selection().transfer_async(Meta.SelectionType.SELECTION_CLIPBOARD,"
            " 'text/plain;charset=utf-8', -1, out, null, (s, r) => { try { s.transfer_finish(r); out.close(null);"
            " global.__quillbinText = new TextDecoder().decode(out.steal_as_bytes().get_data()); }"
            " catch (e) { global.__quillbinText = ''; } }); return true; })()")) {
        return std::nullopt;
    }
    std::optional<std::string> text;
    waitFor(
        [&] {
            const auto value = eval(session, "global.__quillbinText");
            // Null means the transfer is still pending; even an empty string ends the wait.
            if (value && value->is_string()) text = std::string(value->as_string());
            return text.has_value();
        },
        5s);
    return text;
}

}  // namespace quillbin::e2e::gnome_shell
