// The history panel on a real X server: it opens under the pointer, filters as
// one types, pastes into the window that was active, and closes on Escape.
#include <xcb/xcb.h>

#include <boost/json.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include "quillbin_session.h"
#include "test_images.h"

namespace quillbin::e2e {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

bool contains(const std::string& text, std::string_view needle) { return text.find(needle) != std::string::npos; }

std::string isoDate(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class Panel : public QuillbinSession {
protected:
    // A history with Korean text, pinned entries, pictures and files, newest first.
    void seedHistory() {
        const auto now = std::chrono::system_clock::now();
        json::array entries;
        int n = 0;
        auto add = [&](std::string kind, std::string text, bool pinned, std::chrono::minutes ago,
                       const char* sourceApp, json::object extra = {}) {
            char id[40];
            std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", ++n);
            json::object entry{{"id", id},           {"kind", kind},    {"text", text},
                               {"filePaths", json::array()}, {"date", isoDate(now - ago)}, {"pinned", pinned}};
            if (sourceApp) entry["sourceApp"] = sourceApp;
            for (const auto& [key, value] : extra) entry[key] = value;
            entries.push_back(std::move(entry));
        };
        auto picture = [&](const std::string& name, int width, int height) {
            fs::create_directories(dataDir() / "images");
            Picture p;
            p.width = width;
            p.height = height;
            p.rgba = Picture::make(width, height);
            EXPECT_TRUE(writePng(p, dataDir() / "images" / name));
            return json::object{{"imageFile", name}};
        };
        using std::chrono::minutes;
        add("text", "회의 자료 Berlin 첫째 안건\n예산 검토", false, minutes(2), "Firefox");
        add("image", "이미지 16×9", false, minutes(5), "Screenshot",
            picture("5B0E7C1A-3F2D-4C6B-9E8A-1D2C3B4A5F60.png", 16, 9));
        add("text", "안녕하세요, 클립보드 기록입니다 📋", true, minutes(30), "Terminal");
        add("text", "Berlin 둘째 보고서 마감은 금요일까지입니다", false, minutes(90), nullptr);
        json::object files{{"filePaths", json::array{"/home/me/report.pdf", "/home/me/사진.jpg"}}};
        add("files", "report.pdf\n사진.jpg", false, minutes(60 * 26), "Files", files);
        add("image", "이미지 6×6", true, minutes(60 * 50), "Image Viewer",
            picture("0A9B8C7D-6E5F-4A3B-8C2D-1E0F9A8B7C6D.png", 6, 6));
        add("text", "서울시 강남구 테헤란로 123", false, minutes(60 * 24 * 9), "Maps");
        fs::create_directories(dataDir());
        std::ofstream(historyFile(), std::ios::binary) << json::serialize(entries);
    }

    Process* startProgram() {
        Process* quillbin = startQuillbin("quillbin", {"LANG=ko_KR.UTF-8", "QUILLBIN_TEST_LOG_HOTKEY=1"});
        EXPECT_TRUE(quillbin && waitFor([&] { return contains(quillbin->log(), "registered=true"); }, kDeadline))
            << (quillbin ? quillbin->log() : "");
        return quillbin;
    }

    // Runs a short client to its end; its exit status and output.
    std::pair<int, std::string> run(std::vector<std::string> argv) {
        Process* process = session->start("run-" + std::to_string(++runs_), std::move(argv));
        if (!process) return {-1, ""};
        const int status = process->wait(kDeadline).value_or(-1);
        return {status, process->log()};
    }
    void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_EQ(run(args).first, 0);
    }

    // The panel's window id while it is mapped.
    std::optional<std::string> panelWindow() {
        auto [status, ids] = run({"xdotool", "search", "--onlyvisible", "--name", "^Quillbin$"});
        if (status != 0 || ids.empty()) return std::nullopt;
        return ids.substr(0, ids.find('\n'));
    }
    std::optional<Geometry> panelGeometry() {
        const auto window = panelWindow();
        if (!window) return std::nullopt;
        const std::string id = *window;
        auto [ok, shell] = run({"xdotool", "getwindowgeometry", "--shell", id});
        if (ok != 0) return std::nullopt;
        Geometry g;
        std::istringstream lines(shell);
        for (std::string line; std::getline(lines, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X") g.x = value;
            if (key == "Y") g.y = value;
            if (key == "WIDTH") g.width = value;
            if (key == "HEIGHT") g.height = value;
        }
        return g;
    }
    std::optional<Geometry> waitForPanel() {
        std::optional<Geometry> geometry;
        waitFor([&] { return (geometry = panelGeometry()).has_value(); }, kDeadline);
        return geometry;
    }
    bool waitForPanelHidden(std::chrono::milliseconds timeout = kDeadline) {
        return waitFor([&] { return !panelGeometry(); }, timeout);
    }

    Process* startTextField() {
        Process* field = session->start("text-field", {QUILLBIN_TEXT_FIELD_CLIENT});
        EXPECT_TRUE(field && waitFor([&] { return contains(field->log(), "focused"); }, kDeadline))
            << (field ? field->log() : "");
        return field;
    }

    // The screen's pixels inside `area`, written as a PNG file.
    bool screenshot(const Geometry& area, const fs::path& file) {
        int screenNumber = 0;
        xcb_connection_t* c = xcb_connect(session->display().c_str(), &screenNumber);
        if (xcb_connection_has_error(c)) return false;
        std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> owner(c, xcb_disconnect);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        std::unique_ptr<xcb_get_image_reply_t, void (*)(void*)> reply(
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, std::int16_t(area.x),
                                              std::int16_t(area.y), std::uint16_t(area.width),
                                              std::uint16_t(area.height), ~0u),
                                nullptr),
            std::free);
        if (!reply || reply->depth != 24) return false;
        const auto* bgrx = xcb_get_image_data(reply.get());
        const int length = xcb_get_image_data_length(reply.get());
        if (length < area.width * area.height * 4) return false;
        Picture picture;
        picture.width = area.width;
        picture.height = area.height;
        picture.rgba.resize(std::size_t(area.width) * std::size_t(area.height) * 4);
        for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
            picture.rgba[i] = bgrx[i + 2];
            picture.rgba[i + 1] = bgrx[i + 1];
            picture.rgba[i + 2] = bgrx[i];
            picture.rgba[i + 3] = 255;
        }
        fs::create_directories(file.parent_path());
        return writePng(picture, file);
    }

private:
    int runs_ = 0;
};

TEST_F(Panel, OpensUnderThePointerFiltersAndPastesIntoTheWindowThatWasActive) {
    seedHistory();
    Process* quillbin = startProgram();
    ASSERT_NE(quillbin, nullptr);
    Process* field = startTextField();
    ASSERT_NE(field, nullptr);

    xdotool({"mousemove", "700", "200"});
    xdotool({"key", "super+shift+v"});
    const auto geometry = waitForPanel();
    ASSERT_TRUE(geometry) << quillbin->log();
    // The top edge 20 pixels above the pointer, the left edge 20 pixels left of it.
    EXPECT_EQ(geometry->x, 680);
    EXPECT_EQ(geometry->y, 180);
    EXPECT_EQ(geometry->width, 460);
    EXPECT_EQ(geometry->height, 540);
    // On every workspace.
    const auto window = panelWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(contains(run({"xprop", "-id", *window, "_NET_WM_DESKTOP"}).second, "= 4294967295"));

    // Two entries hold "berlin" (in any case); Down picks the second, which is
    // older, and Return pastes it where the user was typing.
    xdotool({"type", "--delay", "30", "berlin"});
    xdotool({"key", "Down", "Return"});
    EXPECT_TRUE(waitForPanelHidden()) << quillbin->log();
    EXPECT_TRUE(waitFor([&] { return contains(field->log(), "text Berlin 둘째 보고서 마감은 금요일까지입니다\n"); },
                        kDeadline))
        << field->log() << quillbin->log();
    EXPECT_FALSE(contains(field->log(), "회의 자료"));
}

TEST_F(Panel, EscapeClearsTheSearchFirstThenCloses) {
    seedHistory();
    Process* quillbin = startProgram();
    ASSERT_NE(quillbin, nullptr);
    ASSERT_NE(startTextField(), nullptr);

    xdotool({"mousemove", "300", "300"});
    xdotool({"key", "super+shift+v"});
    ASSERT_TRUE(waitForPanel()) << quillbin->log();
    xdotool({"type", "xyz"});
    xdotool({"key", "Escape"});
    EXPECT_FALSE(waitForPanelHidden(std::chrono::milliseconds(800))) << "the first Escape only clears the search";
    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitForPanelHidden()) << quillbin->log();

    // The hotkey toggles: open, then closed again by a second press.
    xdotool({"key", "super+shift+v"});
    ASSERT_TRUE(waitForPanel());
    xdotool({"key", "super+shift+v"});
    EXPECT_TRUE(waitForPanelHidden()) << quillbin->log();

    // Switching to another window takes the focus away, which closes it too.
    xdotool({"key", "super+shift+v"});
    ASSERT_TRUE(waitForPanel());
    xdotool({"search", "--name", "^text-field$", "windowactivate"});
    EXPECT_TRUE(waitForPanelHidden()) << quillbin->log();
}

TEST_F(Panel, ScreenshotWithKoreanRowsPicturesAndPins) {
    seedHistory();
    Process* quillbin = startProgram();
    ASSERT_NE(quillbin, nullptr);
    ASSERT_NE(startTextField(), nullptr);

    xdotool({"mousemove", "400", "150"});
    xdotool({"key", "super+shift+v"});
    const auto geometry = waitForPanel();
    ASSERT_TRUE(geometry) << quillbin->log();
    xdotool({"key", "Down"});
    // Drawn once the highlight has moved: compare shots until two agree.
    const fs::path artifact = fs::path(QUILLBIN_E2E_ARTIFACTS_DIR) / "panel.png";
    const fs::path probe = session->root() / "probe.png";
    EXPECT_TRUE(waitFor(
        [&] {
            if (!screenshot(*geometry, probe) || !screenshot(*geometry, artifact)) return false;
            return fileText(probe) == fileText(artifact);
        },
        kDeadline));
    EXPECT_GT(fs::file_size(artifact), 10'000u);
}

}  // namespace
}  // namespace quillbin::e2e
