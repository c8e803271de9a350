#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"

namespace quillbin::wayland {

// How this program reads a copy offered on the Wayland clipboard: which of its
// MIME types are looked at and read, how much of each, and what the read ones
// answer to the pasteboard's getters.

// The most bytes kept of a form offered as `mimeType`; more and the form is left
// out. The same bounds as on X11 (text 32 MiB, RTF and HTML 2,000,000 bytes, a
// picture 64 MiB, a file list 4 MiB, the password manager's hint 1 KiB).
std::size_t readLimit(std::string_view mimeType);

// True when a password manager's hint (x-kde-passwordManagerHint) says the copy
// is a secret.
bool isSecretHint(const Bytes& hint);

// The MIME types of one offer as the compositor announces them. Every type this
// program reads or knows is kept, wherever it comes in the offer; of the others
// (kept only to be listed), the first kMaxOtherTypes. Names longer than any MIME
// type are not kept either. So a program offering endless types costs a bounded
// amount, and a text offered after thousands of made-up types is still read.
class OfferedTypes {
public:
    static constexpr std::size_t kMaxOtherTypes = 500;
    static constexpr std::size_t kMaxNameBytes = 255;

    void add(std::string_view mimeType);
    const std::vector<std::string>& kept() const { return kept_; }
    std::size_t offered() const { return offered_; }
    std::size_t skipped() const { return offered_ - kept_.size(); }

private:
    std::vector<std::string> kept_;
    std::size_t others_ = 0;
    std::size_t offered_ = 0;
};

// What to read of an offer, in order. A copy with a marker that says it is not
// to be kept (a concealed or transient type) is not read at all; one with a
// password manager's hint has the hint read first and alone, and the rest only
// when the hint does not say "secret".
struct ReadPlan {
    bool marked = false;
    std::optional<std::string> hint;
    std::vector<std::string> formats;  // one text, one RTF, and each other read form
};
ReadPlan planRead(const std::vector<std::string>& offered);

// One copy as read: what it offered, and the forms that came.
struct OfferContents {
    using Formats = std::map<std::string, std::shared_ptr<const Bytes>>;
    std::vector<std::string> mimeTypes;  // all kept of the offer, in its order
    Formats forms;                       // the ones read, none of them empty
    bool marked = false;                 // carries a marker: nothing of it was read
    bool secret = false;                 // its hint said "secret": nothing but the hint was read

    // The core's type identifiers for what was offered.
    std::vector<std::string> types() const;
    std::optional<std::string> string() const;
    std::vector<std::string> filePaths() const;
    std::optional<Bytes> data(std::string_view type) const;
    // May be served again after its owner has gone: read, and not marked or secret.
    bool keepable() const { return !marked && !secret && !forms.empty(); }
};

// The MIME types a core type identifier is offered under when this program writes.
std::vector<std::string> mimeTypesFor(std::string_view type);
// The text forms this program offers its written text under.
std::vector<std::string> textMimeTypesWritten();

}  // namespace quillbin::wayland
