#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/clipboard/clipboard_contents.h"

namespace quillbin::linux_desktop::clipboard {

// GNOME Shell keeps one form of every copy (its best picture, else its UTF-8
// text, else its plain text) and, when the copy's program goes, puts that form
// back on the clipboard as a copy of its own: without the copy's secret or
// concealed marker. In place of a put-back of a copy not to be kept goes the
// latest copy that may be kept, or an empty text where there is none:
// emptying the clipboard would only make GNOME put the text back again.
ClipboardContents inPlaceOfPutBack(const ClipboardContents* latestKept);

// The form GNOME Shell keeps of a copy offered under `names` (X11's UTF8_STRING
// and STRING stand for the UTF-8 and plain texts, as the shell takes them);
// nothing when it keeps none.
std::optional<std::string> formGnomeKeeps(const std::vector<std::string>& names);

// Recognises, from the names and owners alone (nothing of a copy not to be
// kept is ever read), GNOME Shell's put-back of such a copy where the shell's
// own copies are seen from outside it (through XWayland):
//
// - only the first change of the clipboard after a copy not to be kept;
// - served by the shell itself;
// - offering nothing but the form the shell keeps of that copy (with the X11
//   name the shell serves it under too);
// - where the copy not to be kept was another X11 program's, only once its
//   owner has been seen to go, and within kAfterOwnerGone of that (the shell
//   puts the form back as it hears of it). A copy the shell served (a Wayland
//   program's) gives no sign of its program's end over X11: its put-back may
//   come at any time, and is known by the rest alone.
//
// Times are given by the caller, so that tests drive them by hand.
class GnomePutBackWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kAfterOwnerGone{2000};

    // A copy not to be kept, offered under `names`; `servedByShell`: its owner
    // was the shell itself.
    void notKept(const std::vector<std::string>& names, bool servedByShell);
    // The clipboard's owner went away (its window or its program).
    void ownerGone(Clock::time_point now);
    // The clipboard changed hands to a copy offered under `names`: true when
    // it is the shell's put-back of the copy not to be kept. Either way the
    // watch ends: only the first change after such a copy can be its put-back.
    bool isPutBack(const std::vector<std::string>& names, bool servedByShell, Clock::time_point now);
    // This program wrote the clipboard: the shell keeps that copy instead.
    void reset() { watched_.reset(); }
    bool watching() const { return watched_.has_value(); }

private:
    struct Watched {
        std::string kept;
        bool servedByShell = false;
        std::optional<Clock::time_point> ownerGone;
    };
    std::optional<Watched> watched_;
};

}  // namespace quillbin::linux_desktop::clipboard
