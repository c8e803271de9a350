/*
 * Runs the program in-process on fake platform services, with a real store over a temporary
 * folder. Thin wrappers stand between the program and the fakes for the queue, the hot keys and
 * the log, and write into one shared journal, so a test can check the order of events across
 * services. A test prepares files and settings, calls launch(), then acts through the status
 * item's menu or the core and reads the results from the fakes. Time moves when a test advances
 * the fake queue.
 */
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hotkeys/paster.h"
#include "panel/store_history_source.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_alerts.h"
#include "platform/fake/fake_app_lifecycle.h"
#include "platform/fake/fake_application.h"
#include "platform/fake/fake_file_manager_bridge.h"
#include "platform/fake/fake_hotkey_service.h"
#include "platform/fake/fake_key_synth.h"
#include "platform/fake/fake_key_tap.h"
#include "platform/fake/fake_login_item.h"
#include "platform/fake/fake_main_queue.h"
#include "platform/fake/fake_notifications.h"
#include "platform/fake/fake_panel_window.h"
#include "platform/fake/fake_pasteboard.h"
#include "platform/fake/fake_screens.h"
#include "platform/fake/fake_status_bar.h"
#include "platform/fake/fake_user_defaults.h"
#include "platform/fake/fake_workspace.h"
#include "shell/app_delegate.h"
#include "shell/core_instances.h"

namespace quillbin::testing {

namespace fs = std::filesystem;

// One line per thing the program asked of the platform that shows the launch
// order: timers started, chords grabbed, log lines, status item calls, the panel
// made, the login item registered.
using Journal = std::vector<std::string>;

// Passes each call on to the inner queue but journals repeating timers alone; one-shot and delayed
// tasks leave no line. It owns neither reference, so the queue and the journal must outlive it.
class JournalingQueue final : public MainQueue {
public:
    JournalingQueue(MainQueue& inner, Journal& journal) : inner_(inner), journal_(journal) {}
    TimePoint now() const override { return inner_.now(); }
    void async(Task task) override { inner_.async(std::move(task)); }
    Cancellable asyncAfter(Seconds delay, Task task) override { return inner_.asyncAfter(delay, std::move(task)); }
    // The line is added before the inner queue is asked. An interval of 0.5 seconds reads "timer
    // 0.5s".
    Cancellable repeating(Seconds interval, Task task) override {
        std::ostringstream line;
        line << "timer " << interval.count() << "s";
        journal_.push_back(line.str());
        return inner_.repeating(interval, std::move(task));
    }

private:
    MainQueue& inner_;
    Journal& journal_;
};

// Hands out the inner service's own grabs, so dropping a returned Cancellable acts on the inner
// service directly and leaves no line in the journal.
class JournalingHotKeys final : public HotKeyService {
public:
    JournalingHotKeys(HotKeyService& inner, Journal& journal) : inner_(inner), journal_(journal) {}
    Cancellable installPressedHandler(PressedHandler handler) override {
        return inner_.installPressedHandler(std::move(handler));
    }
    // The grab comes first because the line records its outcome: key 50 with modifiers 4096 gives
    // "grab 50/4096 ok". An empty result is journaled as refused and returned unchanged.
    std::optional<Cancellable> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers) override {
        auto grab = inner_.registerHotKey(keyCode, modifiers);
        journal_.push_back("grab " + std::to_string(keyCode) + "/" + std::to_string(modifiers) +
                           (grab ? " ok" : " refused"));
        return grab;
    }

private:
    HotKeyService& inner_;
    Journal& journal_;
};

class JournalingLogger final : public Logger {
public:
    explicit JournalingLogger(Journal& journal) : journal_(journal) {}
    // The level is dropped, and the text is copied because a string_view does not own it.
    void log(LogLevel, std::string_view message) override { journal_.push_back("log " + std::string(message)); }

private:
    Journal& journal_;
};

// The history panel over fakes, as the desktop's panel host makes it over widgets.
class FakePanelHost final : public PanelHost {
public:
    FakePanelHost(ClipboardStore& store, Workspace& workspace) : history_(store) {
        screens.main = ScreenInfo{{{0, 0}, {1600, 1000}}, {{0, 0}, {1600, 970}}};
        screens.all = {*screens.main};
        // Made in the body, not in the initializer list, so that the screens above are filled in
        // before the controller receives them.
        controller_ = std::make_unique<PanelController>(
            PanelServices{history_, window, screens, application, workspace,
                          [](const ClipItem& item, bool plainText, Seconds delay) {
                              Paster::paste(item, plainText, delay.count());
                          },
                          "ko_KR"});
    }
    PanelController& controller() override { return *controller_; }

    fake::FakePanelWindow window;
    fake::FakeScreens screens;
    fake::FakeApplication application;

private:
    StoreHistorySource history_;
    // Declared last so that it is destroyed first, while the window, the screens and the history
    // source it was given still exist.
    std::unique_ptr<PanelController> controller_;
};

// The whole program on the fake platform: the core's single instances (a real
// store over a temporary data folder) and the AppDelegate, wired as the
// composition root wires them.
class AppFixture : public ::testing::Test {
protected:
    AppFixture() {
        // mkdtemp writes the unique name over the six X characters in place, so it needs a
        // writable string. Each test gets a folder of its own.
        std::string pattern = (fs::temp_directory_path() / "quillbin-shell-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        baseDir = root_ / "Quillbin";
        statusBar.onAdd = [this] { journal.push_back("addStatusItem"); };
        statusBar.onItemCall = [this](const std::string& call) { journal.push_back(call); };
        // The flag is read at the moment of the call, so the line shows whether it was stored
        // before or after the login item was touched. A missing value reads as false.
        loginItem.onCall = [this](const std::string& call) {
            const auto flag = defaults.boolean("didFirstLaunch");
            journal.push_back("login " + call + " didFirstLaunch=" + (flag && *flag ? "true" : "false"));
        };
    }
    // Teardown reverses construct(): the delegate, then the core, then the folder under them. The
    // error_code overload keeps a failed removal from throwing out of a destructor.
    ~AppFixture() override {
        delegate.reset();
        core.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Everything up to the application's run: the store loads the history, the
    // other subsystems are made, the delegate is constructed.
    void construct() {
        // make_unique builds the new object before the assignment destroys the old one, so without
        // this reset two cores would exist at once.
        core.reset();  // a program run before this one
        core = std::make_unique<CoreInstances>(CoreServices{queue, pasteboard, workspace, defaults, accessibility,
                                                            alerts, logger, keySynth, hotKeyService, keyTap,
                                                            fileManager, notifications},
                                               baseDir);
        // This state belongs to the class, not to an instance, so it would otherwise carry over
        // from an earlier test in the same process.
        Paster::resetAskedThisSessionForTesting();
        delegate = std::make_unique<AppDelegate>(AppServices{
            queue, defaults, accessibility, alerts, workspace, statusBar, loginItem, lifecycle,
            [this](ClipboardStore& s) -> std::unique_ptr<PanelHost> {
                journal.push_back("makePanel");
                auto host = std::make_unique<FakePanelHost>(s, workspace);
                // Borrowed before ownership passes to the caller, so tests can look at the fake
                // window. It must not be used after the host is destroyed.
                panel = host.get();
                return host;
            }});
    }
    // Call writeHistory() before this, since the store reads the file during construct().
    void launch() {
        construct();
        delegate->applicationDidFinishLaunching();
    }

    // history.json with `count` text entries "entry 0" (newest) … ; `pinned` ones pinned.
    void writeHistory(int count, const std::vector<int>& pinned = {}) {
        fs::create_directories(baseDir);
        std::ostringstream json;
        json << "[";
        for (int i = 0; i < count; ++i) {
            const bool isPinned = std::find(pinned.begin(), pinned.end(), i) != pinned.end();
            // Ids are random, so tests look them up by text. The dates are equal, so the order
            // comes from the position in the array.
            json << (i ? "," : "") << R"({"id":")" << Uuid::random().toString() << R"(","kind":"text","text":"entry )"
                 << i << R"(","filePaths":[],"date":"2024-05-01T09:30:00Z","pinned":)" << (isPinned ? "true" : "false")
                 << "}";
        }
        json << "]";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a store reads it.
        std::ofstream(baseDir / "history.json", std::ios::binary) << json.str();
    }
    // A file that cannot be opened gives an empty string.
    std::string historyText() const {
        std::ifstream in(baseDir / "history.json", std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // This is the store's order, in which pinned entries keep their place, not the pinned-first
    // order of the menu.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& item : core->store.items()) out.push_back(item.text);
        return out;
    }
    // Throws until the program has added its status item, so launch() must come first.
    fake::FakeStatusItemState& statusItem() { return *statusBar.items.at(0); }
    MenuModel openMenu() { return statusItem().openMenu(); }
    void choose(MenuAction action, MenuObject object = {}, std::int64_t tag = 0) {
        statusItem().choose({action, std::move(object), tag});
    }

    // Declared before the wrappers that refer to it, because members are destroyed in reverse
    // order.
    Journal journal;
    fs::path root_;
    fs::path baseDir;
    fake::FakeMainQueue fakeQueue;
    // The program gets this wrapper, while tests advance time on fakeQueue beneath it.
    JournalingQueue queue{fakeQueue, journal};
    fake::FakePasteboard pasteboard;
    fake::FakeWorkspace workspace;
    fake::FakeUserDefaults defaults;
    fake::FakeAccessibility accessibility;
    fake::FakeAlerts alerts;
    fake::FakeKeySynth keySynth{queue};
    fake::FakeHotKeyService hotKeyFake;
    JournalingHotKeys hotKeyService{hotKeyFake, journal};
    fake::FakeNotifications notifications;
    fake::FakeKeyTap keyTap;
    fake::FakeFileManagerBridge fileManager;
    JournalingLogger logger{journal};
    fake::FakeStatusBar statusBar;
    fake::FakeLoginItem loginItem;
    fake::FakeAppLifecycle lifecycle;

    std::unique_ptr<CoreInstances> core;
    std::unique_ptr<AppDelegate> delegate;
    FakePanelHost* panel = nullptr;
};

}  // namespace quillbin::testing
