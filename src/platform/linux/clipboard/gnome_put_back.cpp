#include "platform/linux/clipboard/gnome_put_back.h"

#include <utility>

#include "platform/linux/clipboard/formats.h"

namespace quillbin::linux_desktop::clipboard {

namespace {

// The name the shell takes an offered name for: X11's text targets are its
// MIME types' aliases.
std::string_view asShellSeesIt(std::string_view name) {
    if (name == names::utf8String) return names::plainUtf8;
    if (name == names::latin1String) return names::plain;
    return name;
}

// The shell's preference among the forms it keeps (higher is better); -1 for
// a form it does not keep.
int shellPreference(std::string_view name) {
    if (name.starts_with("image/")) return 2;
    if (name == names::plainUtf8) return 1;
    if (name == names::plain) return 0;
    return -1;
}

// The X11 name the shell serves a kept form under besides its own.
std::string_view x11Alias(std::string_view form) {
    if (form == names::plainUtf8) return names::utf8String;
    if (form == names::plain) return names::latin1String;
    return {};
}

}  // namespace

ClipboardContents inPlaceOfPutBack(const ClipboardContents* latestKept) {
    if (latestKept && !latestKept->concealed && latestKept->hasContent()) return *latestKept;
    ClipboardContents nothing;
    nothing.text = std::string();
    return nothing;
}

std::optional<std::string> formGnomeKeeps(const std::vector<std::string>& offered) {
    std::optional<std::string> best;
    int bestPreference = -1;
    for (const auto& name : offered) {
        const std::string_view form = asShellSeesIt(name);
        // The first of the best kind wins.
        if (const int preference = shellPreference(form); preference > bestPreference) {
            bestPreference = preference;
            best = std::string(form);
        }
    }
    return best;
}

void GnomePutBackWatch::notKept(const std::vector<std::string>& offered, bool servedByShell) {
    watched_.reset();
    if (auto kept = formGnomeKeeps(offered)) watched_ = Watched{std::move(*kept), servedByShell, std::nullopt};
}

void GnomePutBackWatch::ownerGone(Clock::time_point now) {
    if (watched_ && !watched_->ownerGone) watched_->ownerGone = now;
}

bool GnomePutBackWatch::isPutBack(const std::vector<std::string>& offered, bool servedByShell, Clock::time_point now) {
    const auto watched = std::exchange(watched_, std::nullopt);
    if (!watched || !servedByShell) return false;
    if (!watched->servedByShell && (!watched->ownerGone || now - *watched->ownerGone > kAfterOwnerGone)) return false;
    const std::string_view alias = x11Alias(watched->kept);
    bool formOffered = false;
    for (const auto& name : offered) {
        if (isProtocolTarget(name)) continue;
        if (name == watched->kept) {
            formOffered = true;
        } else if (alias.empty() || name != alias) {
            return false;
        }
    }
    return formOffered;
}

}  // namespace quillbin::linux_desktop::clipboard
