#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"

namespace quillbin::linux_desktop::clipboard {

// What the clipboard holds, in the core's terms: either another program's copy
// as it was read, or what this program wrote.
struct ClipboardContents {
    // Core type identifiers, and other names as they were offered, in the
    // order they were offered; without the selection protocol's own targets.
    std::vector<std::string> types;
    std::optional<std::string> text;
    // By core type identifier (rtf, html, png, tiff, or any other name written).
    std::map<std::string, Bytes, std::less<>> data;
    std::vector<std::string> filePaths;
    // The copy carries a secret or transient marker: nothing of it beyond the
    // marker was read, and it is never offered again after its program is gone.
    bool concealed = false;

    // True when there is something worth serving after the owner has gone.
    bool hasContent() const { return text || !data.empty() || !filePaths.empty(); }
    void addType(std::string_view type);
};

// One form offered to other programs: its name, the X11 property type of the
// answer (the name itself, but for TEXT), and the bytes.
struct OfferedTarget {
    std::string target;
    std::string type;
    std::shared_ptr<const Bytes> bytes;
};
using ClipboardOffer = std::vector<OfferedTarget>;

// The names `contents` is offered under, on every session, in order of
// preference: the richest forms first, then the plain text's usual names
// (STRING in Latin-1), then the files (text/uri-list and the GNOME and MATE
// file managers' own lists).
ClipboardOffer offerFor(const ClipboardContents& contents);

// The file paths of an x-special/gnome-copied-files or mate-copied-files
// answer ("copy" or "cut", then one URI per line).
std::vector<std::string> filePathsFromCopiedFiles(std::string_view answer);

}  // namespace quillbin::linux_desktop::clipboard
