#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"

namespace quillbin::x11 {

// What the clipboard holds, in the core's terms: either another program's copy
// as it was read, or what this program wrote.
struct ClipboardContents {
    // Core type identifiers, and other formats under their own names, in the
    // order they were offered; without the selection protocol's own targets.
    std::vector<std::string> types;
    std::optional<std::string> text;
    // By core type identifier (rtf, html, png, tiff, or any other name written).
    std::map<std::string, Bytes, std::less<>> data;
    std::vector<std::string> filePaths;
    // The copy carries a secret or transient marker: none of it was read, and it
    // is never kept alive after its program is gone.
    bool concealed = false;

    // True when there is something worth serving after the owner has gone.
    bool hasContent() const { return text || !data.empty() || !filePaths.empty(); }
    void addType(std::string_view type);
};

// One target served to other programs: its name, the property type of the
// answer, and the bytes.
struct OfferedTarget {
    std::string target;
    std::string type;
    std::shared_ptr<const Bytes> bytes;
};
using ClipboardOffer = std::vector<OfferedTarget>;

// The targets `contents` is offered under, in order of preference: the richest
// forms first, then the plain text's usual names, then the files.
ClipboardOffer offerFor(const ClipboardContents& contents);

// The core type identifier a target is reported under; empty for the selection
// protocol's own targets (TARGETS, MULTIPLE, TIMESTAMP, SAVE_TARGETS, ...).
std::string coreTypeFor(std::string_view target);

// Text as meant by the target it came under: UTF8_STRING as it is; the MIME
// text/plain forms with CR LF line ends turned into LF (GTK writes CR LF there);
// STRING as Latin-1.
std::string textFromTarget(std::string_view target, const Bytes& bytes);

// HTML in UTF-8: a UTF-16 answer (marked by its byte order mark, as some
// browsers send) is converted; anything else is passed on as it is.
Bytes htmlAsUtf8(Bytes bytes);

// The file paths of an x-special/gnome-copied-files answer ("copy" or "cut",
// then one URI per line).
std::vector<std::string> filePathsFromGnomeCopiedFiles(std::string_view answer);

}  // namespace quillbin::x11
