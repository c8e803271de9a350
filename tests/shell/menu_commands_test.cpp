/*
 * Drives the status item's menu of a launched program and checks what each choice does to the
 * store, the stored settings and the fakes. Opening the menu gives a model to inspect, and
 * choosing sends an action with an object or a tag, as a click would. Settings are often changed
 * between two openings, because the menu must show their current values. Delayed effects, such as
 * typing a chord or saving the file, appear once the fake queue is advanced.
 */
#include "app_fixture.h"

namespace quillbin::testing {
namespace {

using Lines = std::vector<std::string>;

// Looks for an exact title at the top level and gives null if there is none. The pointer leads
// into the menu, so with a temporary from openMenu() it is good only until the end of the full
// expression.
const MenuEntry* find(const MenuModel& menu, std::string_view title) {
    for (const auto& entry : menu) {
        if (entry.title == title) return &entry;
    }
    return nullptr;
}

std::vector<std::string> checkedTitles(const MenuEntry& parent) {
    std::vector<std::string> out;
    for (const auto& entry : parent.submenu) {
        if (entry.checked) out.push_back(entry.title);
    }
    return out;
}

TEST_F(AppFixture, TheMenuShowsTheStoredSettingsAsTheyAreWhenItOpens) {
    // Empty values stand for settings that are not stored. Limits of 0 and -3 fall back to 500,
    // while 700 checks nothing because no menu choice has that number. A preset in the wrong case
    // or of the wrong type falls back to Shift+Super+V.
    struct Case {
        DefaultsValue maxItems;
        DefaultsValue hotKey;
        Lines limitChecked;
        Lines hotKeyChecked;
        std::string first;
    } cases[] = {
        {{}, {}, {"500개"}, {"Shift+Super+V"}, "클립보드 기록 열기   Shift+Super+V"},
        {std::int64_t{0}, std::string("ctrlBacktick"), {"500개"}, {"Ctrl+` (바누 방식)"}, "클립보드 기록 열기   Ctrl+` (바누 방식)"},
        {std::int64_t{1000}, std::string("optCmdV"), {"1000개"}, {"Alt+Super+V"}, "클립보드 기록 열기   Alt+Super+V"},
        {std::int64_t{700}, std::string("OPTCMDV"), {}, {"Shift+Super+V"}, "클립보드 기록 열기   Shift+Super+V"},
        {std::int64_t{-3}, std::int64_t{2}, {"500개"}, {"Shift+Super+V"}, "클립보드 기록 열기   Shift+Super+V"},
    };
    launch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Written straight into the defaults after launch, so the menu can show them only by
        // reading them again when it opens.
        defaults.values["maxItems"] = c.maxItems;
        defaults.values["hotKey"] = c.hotKey;
        const auto menu = openMenu();
        EXPECT_EQ(menu[0].title, c.first);
        EXPECT_EQ(checkedTitles(*find(menu, "최대 보관 개수")), c.limitChecked);
        EXPECT_EQ(checkedTitles(*find(menu, "단축키")), c.hotKeyChecked);
    }
}

TEST_F(AppFixture, TheMenuFollowsTheLoginItemFinderSwitchAndTrust) {
    const std::string plain = "파일 관리자에서 Ctrl+V로 이미지 파일 저장";
    const std::string warning = "파일 관리자에서 Ctrl+V로 이미지 파일 저장 (⚠️ 권한 필요)";
    const std::string grant = "⚠️ 손쉬운 사용 권한 허용… (자동 붙여넣기 · 파일 관리자 저장)";
    accessibility.isTrusted = false;
    defaults.values["didFirstLaunch"] = true;
    loginItem.current = LoginItemStatus::requiresApproval;
    launch();
    auto menu = openMenu();
    ASSERT_TRUE(find(menu, warning));
    EXPECT_TRUE(find(menu, warning)->checked);
    EXPECT_TRUE(find(menu, grant));
    // A login item that still awaits approval is shown as off.
    EXPECT_FALSE(find(menu, "로그인 시 자동 실행")->checked);

    defaults.values["finderImagePaste"] = false;
    loginItem.current = LoginItemStatus::enabled;
    menu = openMenu();
    ASSERT_TRUE(find(menu, plain));
    EXPECT_FALSE(find(menu, plain)->checked);
    EXPECT_TRUE(find(menu, "로그인 시 자동 실행")->checked);

    accessibility.isTrusted = true;
    EXPECT_TRUE(find(openMenu(), grant)) << "the monitor has not polled yet";
    // The trust shown in the menu is the monitor's last polled value, so the granted permission
    // appears after one full interval.
    fakeQueue.advance(PermissionMonitor::kPollInterval);
    // With no stored value the switch reads as on, hence the check mark expected below.
    defaults.values.erase("finderImagePaste");
    menu = openMenu();
    EXPECT_FALSE(find(menu, grant));
    ASSERT_TRUE(find(menu, plain));
    EXPECT_TRUE(find(menu, plain)->checked);
}

TEST_F(AppFixture, TheMenuListsTheHistoryPinnedFirst) {
    writeHistory(20, {4, 9, 17});
    launch();
    const auto menu = openMenu();
    // The history takes indexes 2 to 13, twelve entries: the pinned 4, 9 and 17, then nine
    // unpinned ones. Those are 0 to 3, 5 to 8 and 10, so "entry 10" is at index 13 and the
    // separator follows at 14.
    EXPECT_EQ(menu[2].title, "📌 entry 4");
    EXPECT_EQ(menu[4].title, "📌 entry 17");
    EXPECT_EQ(menu[5].title, "entry 0");
    EXPECT_EQ(menu[13].title, "entry 10");
    EXPECT_TRUE(menu[14].isSeparator);
    EXPECT_EQ(menu[5].representedObject, MenuObject::uuid(core->store.items()[0].id.toString()));
}

TEST_F(AppFixture, OpenPanelShowsThePanelOnALaterTurn) {
    launch();
    choose(MenuAction::openPanel);
    // The choice only queues the opening, so the window is still hidden until the queue is
    // drained.
    EXPECT_FALSE(panel->window.visible);
    fakeQueue.drain();
    EXPECT_TRUE(panel->window.visible);
}

TEST_F(AppFixture, PastingFromTheMenuCopiesMovesToTheTopAndTypesTheChord150msLater) {
    writeHistory(3);
    launch();
    const auto menu = openMenu();
    const auto start = queue.now();
    // The history begins at index 2 and nothing is pinned, so index 4 is "entry 2".
    statusItem().choose({MenuAction::pasteFromMenu, menu[4].representedObject, 0});  // "entry 2"
    EXPECT_EQ(pasteboard.contents().string, "entry 2");
    EXPECT_EQ(texts(), (Lines{"entry 2", "entry 0", "entry 1"}));
    // The two steps bracket the delay: nothing is typed at 149 ms, and the chord is posted at 150
    // ms.
    fakeQueue.advance(Seconds{0.149});
    EXPECT_TRUE(keySynth.posted.empty());
    fakeQueue.advance(Seconds{0.001});
    ASSERT_EQ(keySynth.posted.size(), 1u);
    EXPECT_EQ(keySynth.posted[0] - start, std::chrono::duration_cast<TimePoint::duration>(Seconds{0.15}));
}

TEST_F(AppFixture, StaleOrMalformedPasteChoicesDoNothing) {
    writeHistory(2);
    launch();
    // Taken from the open menu before the entry is deleted, as when the history changes while a
    // menu is showing.
    const auto entryId = openMenu()[2].representedObject;
    core->store.deleteItem(core->store.items()[0].id);
    // In order: the id of the deleted entry, text that is no id, an id passed as a plain string,
    // and no object at all.
    const MenuObject objects[] = {entryId, MenuObject::uuid("not a uuid"), MenuObject::string(entryId.value), {}};
    for (const auto& object : objects) choose(MenuAction::pasteFromMenu, object);
    // One second is well past the 150 ms after which a paste would have typed its chord.
    fakeQueue.advance(Seconds{1});
    EXPECT_FALSE(pasteboard.contents().string);
    EXPECT_TRUE(keySynth.posted.empty());
    EXPECT_TRUE(alerts.calls.empty());
}

TEST_F(AppFixture, ChoosingAHotkeyStoresItOnlyAfterASuccessfulRegistration) {
    launch();
    choose(MenuAction::chooseHotKey, MenuObject::string("ctrlBacktick"));
    EXPECT_EQ(defaults.string("hotKey"), "ctrlBacktick");
    EXPECT_EQ(hotKeyFake.grabbed(), (std::vector<fake::FakeHotKeyService::Chord>{{50, 4096}}));

    // The checked preset again: released and grabbed again, nothing else changes.
    journal.clear();
    choose(MenuAction::chooseHotKey, MenuObject::string("ctrlBacktick"));
    EXPECT_EQ(journal, (Lines{"grab 50/4096 ok"}));
    EXPECT_TRUE(alerts.calls.empty());

    // Refused: the stored preset is grabbed again, and the alert names the refused one.
    hotKeyFake.refused = {{9, 2304}};
    journal.clear();
    choose(MenuAction::chooseHotKey, MenuObject::string("optCmdV"));
    // The new chord is tried first; after the refusal the stored one has to be grabbed again,
    // because it had been released.
    EXPECT_EQ(journal, (Lines{"grab 9/2304 refused", "grab 50/4096 ok"}));
    EXPECT_EQ(defaults.string("hotKey"), "ctrlBacktick");
    EXPECT_EQ(alerts.calls, (Lines{"bringAppToFront", "runModal"}));
    EXPECT_EQ(alerts.shown, (std::vector<fake::FakeAlerts::Shown>{
                                {"Alt+Super+V 단축키를 쓸 수 없어요", "다른 앱이 이미 사용 중일 수 있어요.", {}}}));
    EXPECT_EQ(checkedTitles(*find(openMenu(), "단축키")), (Lines{"Ctrl+` (바누 방식)"}));

    // Not a preset: nothing at all.
    journal.clear();
    // Preset names are case-sensitive, so the first of these is as unknown as the empty string.
    for (const auto& object : {MenuObject::string("CtrlBacktick"), MenuObject::string(""), MenuObject{}}) {
        choose(MenuAction::chooseHotKey, object);
    }
    EXPECT_TRUE(journal.empty());
}

TEST_F(AppFixture, ARefusedHotkeyWhosePredecessorIsRefusedTooLeavesNoneAndOneAlert) {
    launch();
    // Set after launch, so the first grab succeeded. Now both the requested chord and the one to
    // fall back on are refused.
    hotKeyFake.refused = {{9, 768}, {9, 4352}};
    choose(MenuAction::chooseHotKey, MenuObject::string("ctrlCmdV"));
    EXPECT_TRUE(hotKeyFake.grabbed().empty());
    EXPECT_EQ(alerts.shown.size(), 1u);
    // The setting was never stored and stays unset after the failure.
    EXPECT_EQ(defaults.value("hotKey"), DefaultsValue{});
}

TEST_F(AppFixture, LoweringTheLimitTrimsTheOldestUnpinnedEntriesAtOnceAndSaves) {
    writeHistory(305, {0, 50, 150, 250, 304});
    defaults.values["maxItems"] = std::int64_t{3000};
    launch();
    choose(MenuAction::chooseMaxItems, {}, 100);
    EXPECT_EQ(defaults.integer("maxItems"), 100);
    // The 100 newest unpinned (entries 1-49 and 51-101) and every pinned one.
    Lines kept;
    // Entries 0 to 101 are 102 in number; 0 and 50 are pinned, which leaves the 100 unpinned ones
    // the limit allows. With 150, 250 and 304 that makes 105.
    for (int i = 0; i <= 101; ++i) kept.push_back("entry " + std::to_string(i));
    for (int i : {150, 250, 304}) kept.push_back("entry " + std::to_string(i));
    EXPECT_EQ(texts(), kept);
    // The store is trimmed at once, but the file is written after a delay, so the clock must move
    // before it is read.
    fakeQueue.advance(Seconds{0.5});
    EXPECT_EQ(historyText().find("entry 303"), std::string::npos);
    EXPECT_NE(historyText().find("entry 304"), std::string::npos);

    choose(MenuAction::chooseMaxItems, {}, 3000);
    // Raising the limit does not bring trimmed entries back.
    EXPECT_EQ(core->store.items().size(), 105u);
}

TEST_F(AppFixture, TheLoginToggleRegistersOrUnregistersAndShowsAnErrorItGets) {
    // With this flag set, launching leaves the login item alone, so the calls checked below come
    // from the two toggles.
    defaults.values["didFirstLaunch"] = true;
    launch();
    choose(MenuAction::toggleLogin);
    EXPECT_EQ(loginItem.current, LoginItemStatus::enabled);
    choose(MenuAction::toggleLogin);
    EXPECT_EQ(loginItem.current, LoginItemStatus::notRegistered);
    EXPECT_EQ(loginItem.calls, (Lines{"register", "unregister"}));
    EXPECT_TRUE(alerts.calls.empty());

    // Toggling from this state registers again and does not unregister.
    loginItem.current = LoginItemStatus::requiresApproval;
    loginItem.registerError = "could not write the autostart entry";
    choose(MenuAction::toggleLogin);
    EXPECT_EQ(loginItem.calls.back(), "register");
    EXPECT_EQ(alerts.calls, (Lines{"bringAppToFront", "showError"}));
    EXPECT_EQ(alerts.errors, (Lines{"could not write the autostart entry"}));
}

TEST_F(AppFixture, TheFinderToggleStoresTheNegationOfTheSwitch) {
    launch();
    std::vector<DefaultsValue> stored;
    for (int i = 0; i < 2; ++i) {
        choose(MenuAction::toggleFinderPaste);
        stored.push_back(defaults.value("finderImagePaste"));
    }
    // The switch is not stored at first and reads as on, so the first toggle stores false and the
    // second true.
    EXPECT_EQ(stored, (std::vector<DefaultsValue>{false, true}));
    defaults.values["finderImagePaste"] = std::string("no");  // not a Boolean: reads as on
    choose(MenuAction::toggleFinderPaste);
    EXPECT_EQ(defaults.value("finderImagePaste"), DefaultsValue{false});
    EXPECT_TRUE(keyTap.installed()) << "the key watch is left as it is";
}

TEST_F(AppFixture, GrantingAccessibilityPromptsThenOpensTheSettings) {
    launch();
    // Drops the calls made during launch, so the list holds those of the choice alone.
    accessibility.calls.clear();
    choose(MenuAction::grantAccessibility);
    EXPECT_EQ(accessibility.calls, (Lines{"prompt", "openSettings"}));
}

TEST_F(AppFixture, OpenDataFolderOpensTheStoresFolder) {
    launch();
    workspace.openSucceeds = false;  // a refusal shows nothing
    choose(MenuAction::openDataFolder);
    // The folder opened is the one given to the core, and the request is recorded even though it
    // is refused.
    EXPECT_EQ(workspace.opened, (Lines{baseDir.string()}));
    EXPECT_TRUE(alerts.calls.empty());
}

TEST_F(AppFixture, ClearingAsksFirstAndKeepsThePinnedEntriesOnlyWhenConfirmed) {
    writeHistory(6, {1, 4});
    launch();
    const fake::FakeAlerts::Shown confirmation{
        "클립보드 기록을 지울까요?", "고정한 항목은 남겨 두고 나머지를 모두 지웁니다. 되돌릴 수 없어요.", {"지우기", "취소"}};
    // The second button is the cancel one, and the other value belongs to neither button. Both
    // leave all six entries in place.
    for (int answer : {Alerts::kFirstButton + 1, Alerts::kFirstButton + 7}) {
        alerts.answer = answer;
        choose(MenuAction::clearHistory);
        EXPECT_EQ(core->store.items().size(), 6u);
    }
    alerts.answer = Alerts::kFirstButton;
    choose(MenuAction::clearHistory);
    EXPECT_EQ(texts(), (Lines{"entry 1", "entry 4"}));
    // Each of the three choices asks again with the same question, including the one that is
    // confirmed.
    EXPECT_EQ(alerts.shown, (std::vector<fake::FakeAlerts::Shown>(3, confirmation)));
    EXPECT_EQ(alerts.calls, (Lines{"bringAppToFront", "runModal", "bringAppToFront", "runModal", "bringAppToFront",
                                   "runModal"}));
    // The cleared history reaches the file after a delay, as with trimming.
    fakeQueue.advance(Seconds{0.5});
    EXPECT_EQ(historyText().find("entry 0"), std::string::npos);
}

}  // namespace
}  // namespace quillbin::testing
