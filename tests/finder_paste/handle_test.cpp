// Which key presses the file-manager paste takes, and in what order it asks.
#include <functional>

#include "paster_fixture.h"
#include "platform/log_messages.h"

namespace quillbin::testing {
namespace {

using Setup = std::function<void(PasterFixture&, KeyEvent&)>;

// What became of the press once everything was decided.
enum class Outcome {
    untouched,  // passed at once; nothing asked, nothing saved
    saved,      // held back, and the picture saved
    givenBack,  // held back, then handed to the file manager after all
};

// One row of the table. The setup starts from the fixture's ready state and a plain command-V,
// changes what the case is about, and the outcome says what must follow.
struct Case {
    const char* name;
    Setup setup;
    Outcome outcome;
};

constexpr auto untouched = Outcome::untouched;
constexpr auto saved = Outcome::saved;
constexpr auto givenBack = Outcome::givenBack;

// Sets the role the fake reports for the file manager's focused element. Cases that don't call
// this leave the focus unknown, so PlainChord is saved with no role set at all.
void setRole(PasterFixture& f, const char* role) { f.accessibility.focusedRoles[f.kFileManagerPid] = role; }

class HandleTest : public PasterFixture, public ::testing::WithParamInterface<Case> {};

// The first group is held back, and the role matters there only together with what is on the
// clipboard. The second group must pass without any question asked. The last three hold an image
// alone, yet a text-editing role still gives the press back.
const Case kCases[] = {
    {"PlainChord", [](auto&, auto&) {}, saved},
    {"CapsLockIgnored", [](auto&, KeyEvent& e) { e.flags |= key_flag::capsLock; }, saved},
    {"OtherUnexaminedBits", [](auto&, KeyEvent& e) { e.flags |= 0x800000 | 0x400000 | 0x100; }, saved},
    {"TextBesideImage", [](PasterFixture& f, auto&) {
         f.pasteboard.simulateCopy({.string = "caption", .data = {{"public.png", PasterFixture::kPng}, {"public.rtf", {'{'}}}});
         // Text beside the image makes the role decisive: a list role lets the save go ahead,
         // while the same kind of clipboard with an unknown role is given back.
         setRole(f, "AXList");
     }, saved},
    // Nothing says whether a text field has the focus: with text to paste, the
    // file manager's own paste is the safe guess.
    {"TextBesideImageFocusUnknown", [](PasterFixture& f, auto&) {
         f.pasteboard.simulateCopy({.string = "caption", .data = {{"public.png", PasterFixture::kPng}}});
     }, givenBack},
    {"TextBesideImageFocusedButton", [](PasterFixture& f, auto&) {
         f.pasteboard.simulateCopy({.string = "caption", .data = {{"public.png", PasterFixture::kPng}}});
         // A known role is not enough when there is text: a button gives the press back here, but
         // with an image alone FocusedButton is saved.
         setRole(f, "AXButton");
     }, givenBack},
    {"TextBesideImageInTreeTable", [](PasterFixture& f, auto&) {
         f.pasteboard.simulateCopy({.string = "caption", .data = {{"public.png", PasterFixture::kPng}}});
         // Roles do not all come in the AX form. This spelling must count like AXList, otherwise
         // the text beside the image would send the press back.
         setRole(f, "tree table");
     }, saved},
    {"TextBesideImageFocusQueryFails", [](PasterFixture& f, auto&) {
         f.pasteboard.simulateCopy({.string = "caption", .data = {{"public.png", PasterFixture::kPng}}});
         // The entry exists but holds no role, unlike the case above where no entry was made. Both
         // have to end the same way.
         f.accessibility.focusedRoles[f.kFileManagerPid] = std::nullopt;
     }, givenBack},
    {"TiffOnly", [](PasterFixture& f, auto&) { f.pasteboard.simulateCopy({.data = {{"public.tiff", PasterFixture::tiff()}}}); },
     saved},
    {"FocusedButton", [](PasterFixture& f, auto&) { setRole(f, "AXButton"); }, saved},
    {"FocusQueryFails", [](PasterFixture& f, auto&) { f.accessibility.focusedRoles[f.kFileManagerPid] = std::nullopt; },
     saved},
    {"RoleComparedExactly", [](PasterFixture& f, auto&) { setRole(f, "axtextfield"); }, saved},
    {"SettingNotBoolean", [](PasterFixture& f, auto&) { f.defaults.values["finderImagePaste"] = std::string("no"); },
     saved},
    {"SettingTrue", [](PasterFixture& f, auto&) { f.defaults.setBool("finderImagePaste", true); }, saved},

    {"KeyUp", [](auto&, KeyEvent& e) { e.type = KeyEventType::keyUp; }, untouched},
    {"SettingOff", [](PasterFixture& f, auto&) { f.defaults.setBool("finderImagePaste", false); }, untouched},
    {"OtherKey", [](auto&, KeyEvent& e) { e.keyCode = 8; }, untouched},
    {"Repeat", [](auto&, KeyEvent& e) { e.autorepeat = true; }, untouched},
    {"NoModifier", [](auto&, KeyEvent& e) { e.flags = 0; }, untouched},
    {"ControlInsteadOfCommand", [](auto&, KeyEvent& e) { e.flags = key_flag::control; }, untouched},
    {"WithShift", [](auto&, KeyEvent& e) { e.flags |= key_flag::shift; }, untouched},
    {"WithControl", [](auto&, KeyEvent& e) { e.flags |= key_flag::control; }, untouched},
    {"WithOption", [](auto&, KeyEvent& e) { e.flags |= key_flag::option; }, untouched},
    {"OtherAppInFront", [](PasterFixture& f, auto&) { f.workspace.frontmost->identifier = "org.example.Editor"; },
     untouched},
    {"NoAppInFront", [](PasterFixture& f, auto&) { f.workspace.frontmost.reset(); }, untouched},
    {"FrontAppWithoutIdentifier", [](PasterFixture& f, auto&) {
         f.fileManager.identifier = "";
         // Both sides are emptied so that they are equal. A bare comparison would take the front
         // app for the file manager; an empty identifier must not count as a match.
         f.workspace.frontmost->identifier = "";
     }, untouched},
    {"OnlyText", [](PasterFixture& f, auto&) { f.pasteboard.simulateCopy({.string = "hello"}); }, untouched},
    {"EmptyClipboard", [](PasterFixture& f, auto&) { f.pasteboard.simulateCopy({}); }, untouched},
    {"FileBesideTiff", [](PasterFixture& f, auto&) {
         f.pasteboard.simulateCopy({.data = {{"public.tiff", {1}}}, .filePaths = {"/tmp/a.png"}});
     }, untouched},
    {"FileBesidePng", [](PasterFixture& f, auto&) {
         // The PNG is the one PlainChord saves, so the file path is what turns the press from
         // saved to untouched.
         f.pasteboard.simulateCopy({.data = {{"public.png", PasterFixture::kPng}}, .filePaths = {"/tmp/a.png"}});
     }, untouched},
    {"EditingTextField", [](PasterFixture& f, auto&) { setRole(f, "AXTextField"); }, givenBack},
    {"EditingTextArea", [](PasterFixture& f, auto&) { setRole(f, "AXTextArea"); }, givenBack},
    {"EditingComboBox", [](PasterFixture& f, auto&) { setRole(f, "AXComboBox"); }, givenBack},
};

TEST_P(HandleTest, DecidesThePress) {
    KeyEvent event = commandV();
    // The setup has to run before the press, because the verdict is decided inside the press call
    // from the clipboard, settings, front app and event as they stand then.
    GetParam().setup(*this, event);
    const Outcome outcome = GetParam().outcome;
    // Saved and givenBack look alike at this point: both are swallowed, and only the queued work
    // below tells them apart. A wrong verdict ends the case here, since the later checks would
    // mean nothing.
    ASSERT_EQ(press(event), outcome == untouched ? KeyVerdict::pass : KeyVerdict::swallow);
    EXPECT_TRUE(accessibility.focusQueries.empty()) << "nothing is asked while the key press waits";
    EXPECT_TRUE(filesIn(folder).empty()) << "the save waits until the key press is answered";

    // One second is enough for the queued work to finish, including the focus deadline, which the
    // tests below place between 0.34 and 0.35 seconds.
    queue.advance(Seconds{1});
    using Queries = std::vector<fake::FakeAccessibility::FocusQuery>;
    // A swallowed press asks about the focus once, for the process in front, and an untouched one
    // never does. The outer parentheses keep the commas inside the braces from splitting the
    // macro's arguments.
    EXPECT_EQ(accessibility.focusQueries, (outcome == untouched ? Queries{} : Queries{{kFileManagerPid, 0.25}}));
    EXPECT_EQ(keyTap.givenBack, outcome == givenBack ? 1 : 0);
    EXPECT_EQ(filesIn(folder).size(), outcome == saved ? 1u : 0u);
    if (outcome == saved) {
        ASSERT_FALSE(logger.lines.empty());
        // Only the front line is compared, because a line about the saved file follows it. A press
        // that is given back logs nothing, so the catch may be logged only after the focus is
        // known.
        EXPECT_EQ(logger.lines.front(), (FakeLogger::Line{LogLevel::Default, std::string(log_message::finderPasteCaught)}));
    } else {
        EXPECT_TRUE(logger.lines.empty());
        EXPECT_TRUE(fileManager.folderAskedFor.empty());
    }
}

// GoogleTest builds test names from Case::name, so each name must be unique in the table and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HandleTest, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

class HandleNoticeTest : public PasterFixture {};

TEST_F(HandleNoticeTest, DisabledNoticeReenablesTheTapAndPasses) {
    for (auto type : {KeyEventType::disabledByTimeout, KeyEventType::disabledByUserInput}) {
        // The event carries the full chord, V with command, so its type alone must make it pass. A
        // check that looked at key and flags first would swallow it.
        EXPECT_EQ(press({type, key_code::v, false, key_flag::command}), KeyVerdict::pass);
    }
    EXPECT_EQ(keyTap.reenables, 2);
    EXPECT_EQ(press(), KeyVerdict::swallow) << "the tap keeps working afterwards";
}

TEST_F(HandleNoticeTest, SwitchingOffAndOnNeedsNoNewTap) {
    // The setting is read at the press, not when the tap is installed, so a change works at once
    // and the tap stays in place.
    defaults.setBool("finderImagePaste", false);
    EXPECT_EQ(press(), KeyVerdict::pass);
    EXPECT_TRUE(keyTap.installed());
    defaults.setBool("finderImagePaste", true);
    EXPECT_EQ(press(), KeyVerdict::swallow);
    // The one install is the fixture's own sync(true); neither change of the setting adds another.
    EXPECT_EQ(keyTap.installs, 1);
}

// A hung accessibility bus costs the deadline once per press; an answer after it is ignored.
TEST_F(HandleNoticeTest, FocusAnswerThatNeverComesCountsAsUnknown) {
    // The fake now keeps the answer callback in pendingAnswers instead of calling it, so the test
    // chooses when, or whether, the answer arrives.
    accessibility.answerLater = true;
    ASSERT_EQ(press(), KeyVerdict::swallow);
    // Just short of the deadline nothing may be saved yet. The next 0.01 brings the total to 0.35
    // seconds, and the wait ends without an answer.
    queue.advance(Seconds{0.34});
    EXPECT_TRUE(filesIn(folder).empty());
    queue.advance(Seconds{0.01});
    EXPECT_EQ(filesIn(folder).size(), 1u) << "image only: saved as if nothing had the focus";

    ASSERT_EQ(accessibility.pendingAnswers.size(), 1u);
    // This answer would have given the press back had it come in time, as the next test shows.
    // Here the picture is already saved, and acting on it would paste a second time.
    accessibility.pendingAnswers.front()("AXTextField");
    queue.advance(Seconds{1});
    EXPECT_EQ(keyTap.givenBack, 0) << "the late answer changes nothing";
    EXPECT_EQ(filesIn(folder).size(), 1u);
}

TEST_F(HandleNoticeTest, TextFieldAnswerInTimeGivesThePressBack) {
    accessibility.answerLater = true;
    ASSERT_EQ(press(), KeyVerdict::swallow);
    // Draining runs the queued question but does not reach the deadline, so the answer below still
    // counts.
    queue.drain();
    ASSERT_EQ(accessibility.pendingAnswers.size(), 1u);
    accessibility.pendingAnswers.front()("AXTextField");
    // The answer is acted on as it arrives: the count is checked before the queue moves again.
    EXPECT_EQ(keyTap.givenBack, 1);
    queue.advance(Seconds{1});
    EXPECT_EQ(keyTap.givenBack, 1) << "the deadline after the answer changes nothing";
    EXPECT_TRUE(filesIn(folder).empty());
}

}  // namespace
}  // namespace quillbin::testing
