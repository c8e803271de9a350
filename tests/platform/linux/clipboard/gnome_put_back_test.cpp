// GNOME Shell's put-back of a copy not to be kept, told from its names and
// owners alone, on a clock driven by hand.
#include <gtest/gtest.h>

#include "platform/linux/clipboard/gnome_put_back.h"

namespace quillbin::linux_desktop::clipboard {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;
using Clock = GnomePutBackWatch::Clock;

// As measured on GNOME Shell 43 through XWayland: a Qt program's marked copy
// over X11, a Wayland program's as the shell serves it, and the put-back.
const Names kMarkedX11{"text/plain", "UTF8_STRING", "STRING", "TEXT", "x-kde-passwordManagerHint", "SAVE_TARGETS"};
const Names kMarkedWayland{"text/plain;charset=utf-8", "x-kde-passwordManagerHint", "text/plain", "UTF8_STRING",
                           "STRING"};
const Names kPutBack{"text/plain;charset=utf-8", "UTF8_STRING"};

TEST(GnomePutBack, TheFormTheShellKeepsIsItsBestPictureElseUtf8TextElsePlainText) {
    struct Case {
        Names offered;
        std::optional<std::string> kept;
    };
    for (const auto& c : {
             Case{kMarkedX11, "text/plain;charset=utf-8"},  // UTF8_STRING stands for it
             Case{{"STRING", "TEXT"}, "text/plain"},
             Case{{"text/plain", "text/html"}, "text/plain"},
             Case{{"text/plain;charset=utf-8", "image/png", "image/bmp"}, "image/png"},
             Case{{"text/html", "text/uri-list", "x-kde-passwordManagerHint"}, std::nullopt},
             Case{{}, std::nullopt},
         }) {
        EXPECT_EQ(formGnomeKeeps(c.offered), c.kept) << ::testing::PrintToString(c.offered);
    }
}

TEST(GnomePutBack, InPlaceOfThePutBackGoesTheLatestKeptCopyElseAnEmptyText) {
    ClipboardContents kept;
    kept.text = "older";
    EXPECT_EQ(inPlaceOfPutBack(&kept).text, "older");
    EXPECT_EQ(inPlaceOfPutBack(nullptr).text, "");
    ClipboardContents concealed;
    concealed.concealed = true;
    EXPECT_EQ(inPlaceOfPutBack(&concealed).text, "");
}

// An X11 program's marked copy: its put-back comes from the shell right after
// its owner went, offering the kept form alone.
TEST(GnomePutBack, AnX11ProgramsCopyIsPutBackOnlyByTheShellSoonAfterItsOwnerWent) {
    const auto start = Clock::time_point{} + 100s;
    struct Case {
        const char* what;
        bool ownerGone;
        std::chrono::milliseconds after;
        Names offered;
        bool servedByShell;
        bool putBack;
    };
    for (const auto& c : {
             Case{"the put-back", true, 5ms, kPutBack, true, true},
             Case{"with the protocol's targets", true, 5ms, {"text/plain;charset=utf-8", "UTF8_STRING", "TARGETS", "TIMESTAMP"}, true, true},
             Case{"without its X11 alias", true, 5ms, {"text/plain;charset=utf-8"}, true, true},
             Case{"at the time limit", true, GnomePutBackWatch::kAfterOwnerGone, kPutBack, true, true},
             Case{"too late", true, GnomePutBackWatch::kAfterOwnerGone + 1ms, kPutBack, true, false},
             Case{"its owner still there", false, 5ms, kPutBack, true, false},
             Case{"from another program", true, 5ms, kPutBack, false, false},
             Case{"another form", true, 5ms, {"text/plain", "STRING"}, true, false},
             Case{"more forms", true, 5ms, {"text/plain;charset=utf-8", "UTF8_STRING", "text/html"}, true, false},
             Case{"nothing offered (emptied)", true, 5ms, {}, true, false},
         }) {
        GnomePutBackWatch watch;
        watch.notKept(kMarkedX11, false);
        if (c.ownerGone) watch.ownerGone(start);
        EXPECT_EQ(watch.isPutBack(c.offered, c.servedByShell, start + c.after), c.putBack) << c.what;
        EXPECT_FALSE(watch.watching()) << c.what;
    }
}

// A Wayland program's marked copy, served by the shell: its program's end is
// not seen over X11, so its put-back is known at any time by the rest.
TEST(GnomePutBack, AWaylandProgramsCopyIsPutBackByTheShellWhenever) {
    const auto start = Clock::time_point{} + 100s;
    GnomePutBackWatch watch;
    watch.notKept(kMarkedWayland, true);
    EXPECT_TRUE(watch.isPutBack(kPutBack, true, start + 1h));

    watch.notKept(kMarkedWayland, true);
    EXPECT_FALSE(watch.isPutBack({"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING"}, true, start));
}

// Only the first change after the marked copy can be its put-back: any other
// copy, this program's own write, or a marked copy the shell keeps nothing of
// ends the watch.
TEST(GnomePutBack, OnlyTheFirstChangeAfterAMarkedCopyIsLookedAt) {
    const auto now = Clock::time_point{} + 100s;
    GnomePutBackWatch watch;
    watch.notKept(kMarkedWayland, true);
    EXPECT_FALSE(watch.isPutBack({"text/html"}, true, now));
    EXPECT_FALSE(watch.isPutBack(kPutBack, true, now));

    watch.notKept(kMarkedWayland, true);
    watch.reset();
    EXPECT_FALSE(watch.isPutBack(kPutBack, true, now));

    watch.notKept({"x-kde-passwordManagerHint", "text/html"}, true);
    EXPECT_FALSE(watch.watching());
    EXPECT_FALSE(watch.isPutBack(kPutBack, true, now));
}

}  // namespace
}  // namespace quillbin::linux_desktop::clipboard
