// Whole-process figures of the real program under GNOME on Wayland, in a
// nested GNOME Shell 43 with Quillbin's extension (the e2e harness). Each time
// is taken inside the shell or from the program's own report, on the one
// monotonic clock every process shares. Prints "<figure> <median> <unit>":
//   gnome_capture_latency_ms  the shell's change of owner for a copy made in
//                             gnome-text-editor until the program reports the
//                             new history entry
//   gnome_hotkey_panel_ms     the shell's activation of the hotkey until the
//                             panel has the keyboard focus
//   gnome_paste_ms            Return pressed in the panel (as the shell sees the
//                             key) until gnome-text-editor shows the pasted text
//                             in its title (its first line)
// Usage: quillbin_gnome_figures. QUILLBIN_BENCH_QUICK=1 takes the fewest samples.
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include <boost/json.hpp>

#include "quillbin_session.h"

namespace quillbin::e2e {
namespace {

namespace json = boost::json;

// The shell records, on its monotonic clock (microseconds), each outside
// copy's change of owner, each hotkey activation, each Return and each change
// of the focus or of a window's title.
constexpr const char* kRecorder = R"(
(() => {
  const {GLib, Meta, Clutter} = imports.gi;
  const now = () => GLib.get_monotonic_time();
  const log = global.__quillbinFigures = {copies: [], hotkeys: [], returns: [], focus: [], titles: []};
  global.display.get_selection().connect('owner-changed', (s, type, source) => {
    if (type === Meta.SelectionType.SELECTION_CLIPBOARD && source && !(source instanceof Meta.SelectionSourceMemory))
      log.copies.push(now());
  });
  global.display.connect('accelerator-activated', () => log.hotkeys.push(now()));
  Clutter.Event.add_filter(global.stage, event => {
    if (event.type() === Clutter.EventType.KEY_PRESS && event.get_key_symbol() === Clutter.KEY_Return)
      log.returns.push(now());
    return Clutter.EVENT_PROPAGATE;
  });
  global.display.connect('notify::focus-window', () => {
    log.focus.push([now(), global.display.focus_window?.get_title() ?? '']);
  });
  const watchTitle = w => w.connect('notify::title', () => log.titles.push([now(), w.get_title() ?? '']));
  global.display.list_all_windows().forEach(watchTitle);
  global.display.connect('window-created', (d, w) => watchTitle(w));
  return true;
})()
)";

std::int64_t nowMicros() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class Figures : public QuillbinSession {
public:
    void TestBody() override {}
    XSession::Kind sessionKind() const override { return XSession::Kind::gnome; }

    bool run() {
        session = std::make_unique<XSession>(XSession::Kind::gnome);
        if (!session->ok()) return fail(session->failure());
        const bool quick = std::getenv("QUILLBIN_BENCH_QUICK") != nullptr;
        const int samples = quick ? 3 : 10;
        Process* editor = session->start("gnome-text-editor", {"gnome-text-editor", "--standalone", "--new-window"},
                                         {"GDK_BACKEND=wayland"});
        if (!editor || !waitFor([&] { return windowClass() == "org.gnome.TextEditor"; }, kDeadline)) {
            return fail("gnome-text-editor did not take the focus");
        }
        Process* quillbin = startQuillbin("quillbin", {"QUILLBIN_TEST_LOG_HISTORY=1"});
        if (!quillbin || !waitFor([&] { return quillbin->log().find("shell extension") != std::string::npos; },
                                  kDeadline)) {
            return fail("quillbin did not start through the extension");
        }
        if (!session->shellEval(kRecorder)) return fail("the recorder did not install");

        std::vector<double> capture, hotkey, paste;
        for (int i = 0; i < samples; ++i) {
            const std::string text = "figure" + std::to_string(i);
            const std::size_t logged = quillbin->log().size();
            if (!keys({"key", "ctrl+a", "BackSpace"}) || !keys({"type", text}) ||
                !keys({"key", "ctrl+a", "ctrl+c"})) {
                return fail("typing failed");
            }
            // The report's time: the first moment the line is in the log,
            // looked for every half millisecond.
            std::int64_t reported = 0;
            for (const auto deadline = nowMicros() + 30'000'000; !reported && nowMicros() < deadline;) {
                if (quillbin->log().find("test-hook: history changed", logged) != std::string::npos) {
                    reported = nowMicros();
                } else {
                    timespec pause{0, 500'000};
                    nanosleep(&pause, nullptr);
                }
            }
            if (!reported || !waitForTopText(text)) {
                return fail("a copy was not recorded");
            }
            const auto copies = recorded("copies");
            if (!copies.empty()) capture.push_back(double(reported - copies.back()) / 1000);
        }
        // The older entry is pasted each time, so the editor's first line changes.
        for (int i = 0; i < samples; ++i) {
            // A new first line each round, which the paste then completes.
            const std::string prefix = "round" + std::to_string(i) + " ";
            if (!keys({"key", "ctrl+a", "BackSpace"}) || !keys({"type", prefix}) || !keys({"mousemove", "640", "400"})) {
                return fail("keys");
            }
            const auto before = recorded("hotkeys").size();
            if (!keys({"key", "super+shift+v"})) return fail("keys");
            std::optional<double> shown;
            if (!waitFor([&] { return (shown = focusLatency(before)).has_value(); }, kDeadline)) {
                return fail("the panel did not take the focus");
            }
            hotkey.push_back(*shown);
            const auto returnsBefore = recorded("returns").size();
            const std::int64_t sent = nowMicros();
            if (!keys({"key", "Return"})) return fail("keys");
            std::optional<double> pasted;
            if (!waitFor([&] { return (pasted = pasteLatency(returnsBefore, sent, prefix + "figure")).has_value(); },
                         kDeadline)) {
                return fail("the chosen entry was not pasted");
            }
            paste.push_back(*pasted);
        }
        std::cout << "gnome_capture_latency_ms " << median(capture) << " ms\n"
                  << "gnome_paste_ms " << median(paste) << " ms\n"
                  << "gnome_hotkey_panel_ms " << median(hotkey) << " ms\n";
        session.reset();
        return true;
    }

private:
    bool fail(const std::string& why) {
        std::cerr << "gnome-figures: " << why << "\n";
        return false;
    }

    bool keys(const std::vector<std::string>& args) { return session->pressOnHost(args); }

    std::string windowClass() {
        const auto answer = session->shellEval("global.display.focus_window?.get_wm_class() ?? ''");
        return answer && answer->size() >= 2 ? answer->substr(1, answer->size() - 2) : std::string();
    }

    std::optional<json::value> log() {
        const auto answer = session->shellEval("global.__quillbinFigures");
        if (!answer) return std::nullopt;
        json::error_code error;
        auto value = json::parse(*answer, error);
        if (error) return std::nullopt;
        return value;
    }

    std::vector<std::int64_t> recorded(const char* list) {
        std::vector<std::int64_t> times;
        const auto value = log();
        if (!value || !value->is_object() || !value->as_object().contains(list)) return times;
        for (const auto& time : value->at(list).as_array()) times.push_back(time.to_number<std::int64_t>());
        return times;
    }

    // From the hotkey activation after `before` to the panel's focus.
    std::optional<double> focusLatency(std::size_t before) {
        const auto value = log();
        if (!value) return std::nullopt;
        const auto& hotkeys = value->at("hotkeys").as_array();
        if (hotkeys.size() <= before) return std::nullopt;
        const auto pressed = hotkeys[before].to_number<std::int64_t>();
        for (const auto& change : value->at("focus").as_array()) {
            const auto at = change.as_array()[0].to_number<std::int64_t>();
            if (at >= pressed && change.as_array()[1] == "Quillbin") return double(at - pressed) / 1000;
        }
        return std::nullopt;
    }

    // From the Return after `before` to the editor's title starting with `pasted`.
    // Where the shell did not report the key, from when it was sent (an upper bound).
    std::optional<double> pasteLatency(std::size_t before, std::int64_t sent, const std::string& pasted) {
        const auto value = log();
        if (!value) return std::nullopt;
        const auto& returns = value->at("returns").as_array();
        const auto pressed = returns.size() > before ? returns[before].to_number<std::int64_t>() : sent;
        for (const auto& change : value->at("titles").as_array()) {
            const auto at = change.as_array()[0].to_number<std::int64_t>();
            const auto& title = change.as_array()[1].as_string();
            if (at >= pressed && std::string_view(title).starts_with(pasted)) return double(at - pressed) / 1000;
        }
        return std::nullopt;
    }
};

}  // namespace
}  // namespace quillbin::e2e

int main() {
    quillbin::e2e::Figures figures;
    return figures.run() ? 0 : 1;
}
