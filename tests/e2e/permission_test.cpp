// Losing the accessibility permission, seen through a real notification server:
// the test switches the permission through the program's test trust file and
// reads the notification back from dunst.
#include <boost/json.hpp>

#include <filesystem>
#include <fstream>

#include "notification_server.h"
#include "quillbin_session.h"

namespace quillbin::e2e {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// Title and body are compared in full with what the notification server reports, so a change of
// wording in the program has to be repeated here.
const std::string kTitle = "Quillbin 권한이 꺼졌어요";
const std::string kBody =
    "자동 붙여넣기와 파일 관리자 Ctrl+V 이미지 저장이 멈췄어요. X 서버의 XTEST 확장을 더 이상 쓸 수 없어요.";
// These two are looked for in the program's log; the tests check how often they occur and in which
// order.
const std::string kSettingsOpened = "quillbin test: accessibility settings opened";
const std::string kPrompted = "quillbin test: accessibility prompt";

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The part must not be empty, or
// the search would never move forward.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class PermissionLoss : public QuillbinSession {
protected:
    void SetUp() override {
        QuillbinSession::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the session is used.
        if (HasFatalFailure()) return;
        ASSERT_NE(startDunst(*session), nullptr);
        // The file must say trusted before the program starts, so that the later switch to false
        // is a loss and not the initial state.
        setTrusted(true);
        quillbin = startQuillbin("quillbin", {"QUILLBIN_TEST_TRUST_FILE=" + trustFile().string()});
        ASSERT_NE(quillbin, nullptr);
        // Without this wait a test could switch the file before the program has read its first
        // value, and there would be no change to report.
        ASSERT_TRUE(waitForLog("start: accessibility trusted=true")) << quillbin->log();
    }

    fs::path trustFile() const { return session->root() / "trusted"; }
    // Replaced whole, so the program never reads a half-written file.
    void setTrusted(bool trusted) const {
        // The temporary file lies in the same directory as the real one, which keeps the rename a
        // single atomic step. The stream below is closed at the end of its statement, before the
        // rename.
        const auto temporary = session->root() / "trusted.new";
        std::ofstream(temporary) << (trusted ? "1\n" : "0\n");
        fs::rename(temporary, trustFile());
    }
    bool waitForLog(const std::string& line) const {
        // Searches the whole log from its start, so it is only useful for a line that has not
        // appeared earlier in the test.
        return waitFor([&] { return quillbin->log().find(line) != std::string::npos; }, kDeadline);
    }

    // Notifications on screen now.
    int displayed() const {
        const auto out = runClient(*session, {"dunstctl", "count", "displayed"});
        // A failed client gives -1, which matches no expected count, so waitForDisplayed keeps
        // polling instead of taking it for an empty screen.
        return out ? std::atoi(out->c_str()) : -1;
    }
    bool waitForDisplayed(int count) const {
        return waitFor([&] { return displayed() == count; }, kDeadline);
    }
    // Closed notifications, newest first, each field by name as a string.
    std::vector<std::map<std::string, std::string>> closedNotifications() const {
        std::vector<std::map<std::string, std::string>> found;
        const auto out = runClient(*session, {"dunstctl", "history"});
        json::error_code error;
        // A failed client leaves an empty text, which does not parse; the result is then an empty
        // list, which the callers' size checks turn into a failure.
        const auto value = json::parse(out.value_or(""), error);
        if (error || !value.is_object()) return found;
        // The outer "data" is an array whose first element is the list of notifications, and each
        // field wraps its value in a "data" of its own.
        const auto& data = value.as_object().at("data").as_array();
        if (data.empty()) return found;
        for (const auto& item : data[0].as_array()) {
            std::map<std::string, std::string> fields;
            for (const auto& [name, field] : item.as_object()) {
                const auto& inner = field.as_object().at("data");
                // Strings are taken as they are, because serializing would add quotes. Other
                // values become their JSON text, so the id 3 turns into "3" and the test reads it
                // back with atoi.
                fields[name] = inner.is_string() ? std::string(inner.as_string()) : json::serialize(inner);
            }
            found.push_back(std::move(fields));
        }
        return found;
    }

    Process* quillbin = nullptr;
};

TEST_F(PermissionLoss, TheKoreanNotificationStaysUntilThePermissionReturns) {
    setTrusted(false);
    ASSERT_TRUE(waitForDisplayed(1)) << quillbin->log();
    EXPECT_EQ(occurrences(quillbin->log(), "accessibility trusted changed → false"), 1u);

    // Another program claiming clicks on the notification is not believed: dunst
    // numbers a fresh session's notifications from 1.
    for (int id = 1; id <= 8; ++id) {
        // The signal comes from dbus-send's own bus connection, not from the one that owns the
        // notification service.
        runClient(*session, {"dbus-send", "--session", "--type=signal", "/org/freedesktop/Notifications",
                             "org.freedesktop.Notifications.ActionInvoked", "uint32:" + std::to_string(id),
                             "string:default"});
    }

    setTrusted(true);
    ASSERT_TRUE(waitForLog("accessibility trusted changed → true")) << quillbin->log();
    EXPECT_TRUE(waitForDisplayed(0)) << "regaining the permission closes the notification";
    // The absence is checked after the program has reported the change and its notification is
    // gone, so a reaction to the signals has had time to reach the log.
    EXPECT_EQ(quillbin->log().find(kSettingsOpened), std::string::npos) << "a forged click was acted on";

    const auto closed = closedNotifications();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].at("appname"), "Quillbin");
    EXPECT_EQ(closed[0].at("summary"), kTitle);
    EXPECT_EQ(closed[0].at("body"), kBody);
    EXPECT_EQ(closed[0].at("default_action_name"), "default");
    const int id = std::atoi(closed[0].at("id").c_str());
    // Shows that the check above means something: one of the signals carried the notification's
    // real id.
    EXPECT_TRUE(id >= 1 && id <= 8) << "the forged clicks missed the notification's id " << id;
}

TEST_F(PermissionLoss, ClickingTheNotificationOpensTheSettingsAndClosesIt) {
    setTrusted(false);
    ASSERT_TRUE(waitForDisplayed(1)) << quillbin->log();

    ASSERT_TRUE(runClient(*session, {"dunstctl", "action", "0"}));
    ASSERT_TRUE(waitForLog(kSettingsOpened)) << quillbin->log();
    EXPECT_TRUE(waitForDisplayed(0)) << "the program closes the notification it handled";

    // One copy of the log, so that the counts and the positions compared below come from the same
    // text.
    const std::string log = quillbin->log();
    EXPECT_EQ(occurrences(log, kPrompted), 1u);
    EXPECT_EQ(occurrences(log, kSettingsOpened), 1u);
    EXPECT_LT(log.find(kPrompted), log.find(kSettingsOpened));
    EXPECT_EQ(closedNotifications().size(), 1u);
}

}  // namespace
}  // namespace quillbin::e2e
