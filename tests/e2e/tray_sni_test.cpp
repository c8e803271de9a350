// The tray on desktops whose panel hosts StatusNotifierItems: the item
// registers with the watcher, carries the tool tip, and serves its menu over
// D-Bus, rebuilt from the history each time the host opens it; choosing an
// entry or a submenu's choice there works as it does in the XEmbed tray's menu,
// and a plain click on the icon opens the menu too.
#include <boost/json.hpp>

#include "notification_server.h"
#include "quillbin_session.h"

namespace quillbin::e2e {
namespace {

namespace json = boost::json;

bool contains(const std::string& text, std::string_view needle) { return text.find(needle) != std::string::npos; }

class TrayNotifierItem : public QuillbinSession {
protected:
    void SetUp() override {
        QuillbinSession::SetUp();
        if (HasFatalFailure()) return;
        // The host comes first: Qt decides at start where its icon goes.
        host = session->start("sni-host", {QUILLBIN_SNI_HOST, "watch"});
        ASSERT_TRUE(host && waitFor([&] { return contains(host->log(), "watching"); }, kDeadline))
            << (host ? host->log() : "");
    }

    std::optional<std::string> ask(const std::vector<std::string>& args) {
        std::vector<std::string> argv{QUILLBIN_SNI_HOST};
        argv.insert(argv.end(), args.begin(), args.end());
        auto output = runClient(*session, argv);
        if (!output) return std::nullopt;
        while (!output->empty() && output->back() == '\n') output->pop_back();
        return output->substr(output->rfind('\n') == std::string::npos ? 0 : output->rfind('\n') + 1);
    }
    // The menu as the host gets it when it opens it: the top level's entries.
    json::array menu() {
        const auto line = ask({"menu"});
        json::error_code error;
        json::value value = line ? json::parse(*line, error) : json::value();
        EXPECT_TRUE(!error && value.is_array()) << line.value_or("(no answer)");
        return value.is_array() ? value.as_array() : json::array();
    }
    static std::vector<std::string> labels(const json::array& entries) {
        std::vector<std::string> out;
        for (const auto& entry : entries) out.emplace_back(entry.as_object().at("label").as_string());
        return out;
    }
    static std::optional<std::int64_t> idOf(const json::array& entries, std::string_view label) {
        for (const auto& entry : entries) {
            if (entry.as_object().at("label").as_string() == label) return entry.as_object().at("id").as_int64();
        }
        return std::nullopt;
    }
    static const json::object* entryLabelled(const json::array& entries, std::string_view label) {
        for (const auto& entry : entries) {
            if (entry.as_object().at("label").as_string() == label) return &entry.as_object();
        }
        return nullptr;
    }
    static std::ptrdiff_t indexOf(const std::vector<std::string>& list, std::string_view label) {
        const auto at = std::find(list.begin(), list.end(), label);
        return at == list.end() ? -1 : at - list.begin();
    }

    Process* host = nullptr;
};

TEST_F(TrayNotifierItem, TheMenuIsServedOverDBusRebuiltAtEachOpeningAndChoosingAnEntryPastesIt) {
    Process* quillbin = startQuillbin("quillbin", {"LANG=ko_KR.UTF-8", "QUILLBIN_TEST_REPORT_READY=1",
                                                   "QUILLBIN_TEST_DUMP_MENU=1"});
    ASSERT_TRUE(quillbin &&
                waitFor([&] { return contains(quillbin->log(), "quillbin: ready tray=notifier"); }, kDeadline))
        << (quillbin ? quillbin->log() : "");
    EXPECT_TRUE(waitFor([&] { return contains(host->log(), "registered "); }, kDeadline))
        << host->log();
    EXPECT_EQ(ask({"tooltip"}), "Quillbin — 클립보드 기록");

    xclipCopy("UTF8_STRING", writeFile("first.txt", "첫째 항목"));
    ASSERT_TRUE(waitForTopText("첫째 항목"));
    const auto firstMenu = labels(menu());
    EXPECT_GE(indexOf(firstMenu, "첫째 항목"), 0) << json::serialize(json::value_from(firstMenu));

    // Copied after the first opening: the next opening lists it first.
    xclipCopy("UTF8_STRING", writeFile("second.txt", "둘째 항목"));
    ASSERT_TRUE(waitForTopText("둘째 항목"));
    const json::array secondMenu = menu();
    const auto secondLabels = labels(secondMenu);
    ASSERT_GE(indexOf(secondLabels, "둘째 항목"), 0) << json::serialize(secondMenu);
    EXPECT_EQ(indexOf(secondLabels, "첫째 항목"), indexOf(secondLabels, "둘째 항목") + 1);

    const auto first = idOf(secondMenu, "첫째 항목");
    ASSERT_TRUE(first);
    ASSERT_TRUE(ask({"click", std::to_string(*first)}));
    EXPECT_TRUE(waitFor(
        [&] {
            const auto clipboard = runClient(*session, {"xclip", "-o", "-selection", "clipboard"});
            return clipboard && *clipboard == "첫째 항목";
        },
        kDeadline));

    // A submenu's choice, and its check mark at the next opening.
    const json::object* limits = entryLabelled(secondMenu, "최대 보관 개수");
    ASSERT_TRUE(limits && limits->contains("children")) << json::serialize(secondMenu);
    const auto hundred = idOf(limits->at("children").as_array(), "100개");
    ASSERT_TRUE(hundred);
    ASSERT_TRUE(ask({"click", std::to_string(*hundred)}));
    const auto settings = session->configHome() / "Quillbin" / "defaults.json";
    EXPECT_TRUE(waitFor([&] { return contains(fileText(settings), "\"maxItems\":100"); }, kDeadline))
        << fileText(settings);
    const json::array thirdMenu = menu();
    const json::object* limitsAgain = entryLabelled(thirdMenu, "최대 보관 개수");
    ASSERT_TRUE(limitsAgain && limitsAgain->contains("children"));
    const json::object* checked = entryLabelled(limitsAgain->at("children").as_array(), "100개");
    ASSERT_TRUE(checked);
    EXPECT_TRUE(checked->at("checked").as_bool());
    EXPECT_EQ(labels(thirdMenu).back(), "Quillbin 종료");

    // A plain click on the icon (the host's Activate) opens the same menu at the pointer.
    ASSERT_TRUE(ask({"activate"}));
    EXPECT_TRUE(waitFor([&] { return contains(quillbin->log(), "test-hook: menu shown {\"entries\""); }, kDeadline))
        << quillbin->log();
}

}  // namespace
}  // namespace quillbin::e2e
