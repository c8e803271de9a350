// The real program under GNOME on Wayland: a nested GNOME Shell 43 with
// Quillbin's shell extension, real GNOME programs (gnome-text-editor, GTK 4)
// and key presses through the X server the nested shell's window is on.
#include <boost/json.hpp>

#include "notification_server.h"
#include "quillbin_session.h"

namespace quillbin::e2e {
namespace {

namespace json = boost::json;

constexpr const char* kExtensionUuid = "quillbin@quillbin.github.io";

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

class Gnome : public QuillbinSession {
protected:
    XSession::Kind sessionKind() const override { return XSession::Kind::gnome; }

    // A value the shell computes, as JSON; nothing when it did not answer.
    std::optional<json::value> eval(const std::string& script) {
        const auto answer = session->shellEval(script);
        if (!answer) return std::nullopt;
        json::error_code error;
        json::value value = json::parse(*answer, error);
        if (error) return std::nullopt;
        return value;
    }

    std::string focusedWindowClass() {
        const auto value = eval("global.display.focus_window?.get_wm_class() ?? ''");
        return value && value->is_string() ? std::string(value->as_string()) : std::string();
    }

    // Keys typed on the X server under the nested shell, as from a keyboard.
    bool keys(const std::vector<std::string>& args) { return session->pressOnHost(args); }

    // gnome-text-editor (GTK 4, Wayland), with the keyboard focus.
    Process* startTextEditor() {
        Process* editor = session->start("gnome-text-editor", {"gnome-text-editor", "--standalone", "--new-window"},
                                         {"GDK_BACKEND=wayland"});
        EXPECT_TRUE(editor && waitFor([&] { return focusedWindowClass() == "org.gnome.TextEditor"; }, kDeadline))
            << (editor ? editor->log() : "");
        return editor;
    }

    std::vector<std::string> clipboardTypes() {
        const auto value =
            eval("global.display.get_selection().get_mimetypes(imports.gi.Meta.SelectionType.SELECTION_CLIPBOARD)");
        std::vector<std::string> types;
        if (value && value->is_array()) {
            for (const auto& type : value->as_array()) {
                if (type.is_string()) types.emplace_back(type.as_string());
            }
        }
        return types;
    }
};

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The harness itself: the shell came up (restarted if a start hung), the
// overview is closed, Quillbin's extension runs, and it refuses a caller that
// is not the program.
TEST_F(Gnome, ExtensionRunsInTheNestedShellAndAnswersOnlyQuillbin) {
    const auto state = eval(std::string("Main.extensionManager.lookup('") + kExtensionUuid + "')?.state ?? -1");
    ASSERT_TRUE(state);
    EXPECT_EQ(*state, json::value(1)) << "1 is ENABLED; the shell says " << json::serialize(*state) << "\n"
                                      << session->compositorProcess()->log();
    EXPECT_EQ(eval("Main.overview.visible"), json::value(false));

    const auto refused = runClient(*session, {"dbus-send", "--session", "--print-reply", "--dest=org.gnome.Shell",
                                              "/io/github/quillbin/Quillbin/Shell",
                                              "io.github.quillbin.Quillbin.Shell1.GetSelection", "string:clipboard"});
    ASSERT_TRUE(refused);
    EXPECT_TRUE(contains(*refused, "org.freedesktop.DBus.Error.AccessDenied")) << *refused;
}

// Keys reach a real GNOME program through the nested shell, and its copy
// reaches the shell's clipboard.
TEST_F(Gnome, KeysTypedReachGnomeTextEditorAndItsCopyReachesTheShell) {
    ASSERT_TRUE(startTextEditor());
    ASSERT_TRUE(keys({"type", "--delay", "20", "nested shell"}));
    ASSERT_TRUE(keys({"key", "ctrl+a", "ctrl+c"}));
    EXPECT_TRUE(waitFor([&] { return has(clipboardTypes(), "text/plain;charset=utf-8"); }, kDeadline));
}

}  // namespace
}  // namespace quillbin::e2e
