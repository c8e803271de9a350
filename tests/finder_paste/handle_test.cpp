// Which key presses the file-manager paste takes, and in what order it asks.
#include <functional>

#include "paster_fixture.h"
#include "platform/log_messages.h"

namespace quillbin::testing {
namespace {

using Setup = std::function<void(PasterFixture&, KeyEvent&)>;

struct Case {
    const char* name;
    Setup setup;
    KeyVerdict verdict;
    // Whether the press got as far as asking for the focused element.
    bool focusAsked;
};

void setRole(PasterFixture& f, const char* role) { f.accessibility.focusedRoles[f.kFileManagerPid] = role; }

class HandleTest : public PasterFixture, public ::testing::WithParamInterface<Case> {};

const Case kCases[] = {
    {"PlainChord", [](auto&, auto&) {}, KeyVerdict::swallow, true},
    {"CapsLockIgnored", [](auto&, KeyEvent& e) { e.flags |= key_flag::capsLock; }, KeyVerdict::swallow, true},
    {"OtherUnexaminedBits", [](auto&, KeyEvent& e) { e.flags |= 0x800000 | 0x400000 | 0x100; }, KeyVerdict::swallow, true},
    {"TextBesideImage", [](PasterFixture& f, auto&) {
         f.pasteboard.simulateCopy({.string = "caption", .data = {{"public.png", PasterFixture::kPng}, {"public.rtf", {'{'}}}});
     }, KeyVerdict::swallow, true},
    {"TiffOnly", [](PasterFixture& f, auto&) { f.pasteboard.simulateCopy({.data = {{"public.tiff", PasterFixture::tiff()}}}); },
     KeyVerdict::swallow, true},
    {"FocusedButton", [](PasterFixture& f, auto&) { setRole(f, "AXButton"); }, KeyVerdict::swallow, true},
    {"FocusQueryFails", [](PasterFixture& f, auto&) { f.accessibility.focusedRoles[f.kFileManagerPid] = std::nullopt; },
     KeyVerdict::swallow, true},
    {"RoleComparedExactly", [](PasterFixture& f, auto&) { setRole(f, "axtextfield"); }, KeyVerdict::swallow, true},
    {"SettingNotBoolean", [](PasterFixture& f, auto&) { f.defaults.values["finderImagePaste"] = std::string("no"); },
     KeyVerdict::swallow, true},
    {"SettingTrue", [](PasterFixture& f, auto&) { f.defaults.setBool("finderImagePaste", true); }, KeyVerdict::swallow, true},

    {"KeyUp", [](auto&, KeyEvent& e) { e.type = KeyEventType::keyUp; }, KeyVerdict::pass, false},
    {"SettingOff", [](PasterFixture& f, auto&) { f.defaults.setBool("finderImagePaste", false); }, KeyVerdict::pass, false},
    {"OtherKey", [](auto&, KeyEvent& e) { e.keyCode = 8; }, KeyVerdict::pass, false},
    {"Repeat", [](auto&, KeyEvent& e) { e.autorepeat = true; }, KeyVerdict::pass, false},
    {"NoModifier", [](auto&, KeyEvent& e) { e.flags = 0; }, KeyVerdict::pass, false},
    {"ControlInsteadOfCommand", [](auto&, KeyEvent& e) { e.flags = key_flag::control; }, KeyVerdict::pass, false},
    {"WithShift", [](auto&, KeyEvent& e) { e.flags |= key_flag::shift; }, KeyVerdict::pass, false},
    {"WithControl", [](auto&, KeyEvent& e) { e.flags |= key_flag::control; }, KeyVerdict::pass, false},
    {"WithOption", [](auto&, KeyEvent& e) { e.flags |= key_flag::option; }, KeyVerdict::pass, false},
    {"OtherAppInFront", [](PasterFixture& f, auto&) { f.workspace.frontmost->identifier = "org.example.Editor"; },
     KeyVerdict::pass, false},
    {"NoAppInFront", [](PasterFixture& f, auto&) { f.workspace.frontmost.reset(); }, KeyVerdict::pass, false},
    {"FrontAppWithoutIdentifier", [](PasterFixture& f, auto&) {
         f.fileManager.identifier = "";
         f.workspace.frontmost->identifier = "";
     }, KeyVerdict::pass, false},
    {"OnlyText", [](PasterFixture& f, auto&) { f.pasteboard.simulateCopy({.string = "hello"}); }, KeyVerdict::pass, false},
    {"EmptyClipboard", [](PasterFixture& f, auto&) { f.pasteboard.simulateCopy({}); }, KeyVerdict::pass, false},
    {"FileBesideTiff", [](PasterFixture& f, auto&) {
         f.pasteboard.simulateCopy({.data = {{"public.tiff", {1}}}, .filePaths = {"/tmp/a.png"}});
     }, KeyVerdict::pass, false},
    {"FileBesidePng", [](PasterFixture& f, auto&) {
         f.pasteboard.simulateCopy({.data = {{"public.png", PasterFixture::kPng}}, .filePaths = {"/tmp/a.png"}});
     }, KeyVerdict::pass, false},
    {"EditingTextField", [](PasterFixture& f, auto&) { setRole(f, "AXTextField"); }, KeyVerdict::pass, true},
    {"EditingTextArea", [](PasterFixture& f, auto&) { setRole(f, "AXTextArea"); }, KeyVerdict::pass, true},
    {"EditingComboBox", [](PasterFixture& f, auto&) { setRole(f, "AXComboBox"); }, KeyVerdict::pass, true},
};

TEST_P(HandleTest, DecidesThePress) {
    KeyEvent event = commandV();
    GetParam().setup(*this, event);
    ASSERT_EQ(press(event), GetParam().verdict);

    using Queries = std::vector<fake::FakeAccessibility::FocusQuery>;
    EXPECT_EQ(accessibility.focusQueries, (GetParam().focusAsked ? Queries{{kFileManagerPid, 0.25}} : Queries{}));
    if (GetParam().verdict == KeyVerdict::swallow) {
        EXPECT_EQ(logger.lines, (std::vector<FakeLogger::Line>{{LogLevel::Default, std::string(log_message::finderPasteCaught)}}));
        EXPECT_TRUE(filesIn(folder).empty()) << "the save waits until the key press is answered";
        queue.drain();
        EXPECT_EQ(filesIn(folder).size(), 1u);
    } else {
        queue.advance(Seconds{1});
        EXPECT_TRUE(logger.lines.empty());
        EXPECT_TRUE(filesIn(folder).empty());
        EXPECT_TRUE(fileManager.folderAskedFor.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HandleTest, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

class HandleNoticeTest : public PasterFixture {};

TEST_F(HandleNoticeTest, DisabledNoticeReenablesTheTapAndPasses) {
    for (auto type : {KeyEventType::disabledByTimeout, KeyEventType::disabledByUserInput}) {
        EXPECT_EQ(press({type, key_code::v, false, key_flag::command}), KeyVerdict::pass);
    }
    EXPECT_EQ(keyTap.reenables, 2);
    EXPECT_EQ(press(), KeyVerdict::swallow) << "the tap keeps working afterwards";
    EXPECT_TRUE(accessibility.focusQueries.size() == 1);
}

TEST_F(HandleNoticeTest, SwitchingOffAndOnNeedsNoNewTap) {
    defaults.setBool("finderImagePaste", false);
    EXPECT_EQ(press(), KeyVerdict::pass);
    EXPECT_TRUE(keyTap.installed());
    defaults.setBool("finderImagePaste", true);
    EXPECT_EQ(press(), KeyVerdict::swallow);
    EXPECT_EQ(keyTap.installs, 1);
}

}  // namespace
}  // namespace quillbin::testing
