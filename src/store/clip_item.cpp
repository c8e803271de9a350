/*
 * Maps entry kinds to and from their stored names and decides whether two entries hold the same
 * value. The string comparisons try plain bytes first and normalise only on a mismatch, so equal
 * strings stay cheap to compare and differently composed spellings still match.
 */
#include "store/clip_item.h"

#include "text/unicode.h"

namespace quillbin {

namespace {

bool sameString(const std::string& a, const std::string& b) {
    return a == b || text::canonicallyEqual(a, b);
}

bool sameOptionalString(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    // Both are present or both absent by now, so an empty `a` means an empty `b` and neither is
    // dereferenced.
    return !a || sameString(*a, *b);
}

}  // namespace

std::string_view toString(Kind kind) {
    switch (kind) {
        case Kind::text: return "text";
        case Kind::image: return "image";
        case Kind::files: return "files";
    }
    return "text";
}

std::optional<Kind> kindFromString(std::string_view stored) {
    if (stored == "text") return Kind::text;
    if (stored == "image") return Kind::image;
    if (stored == "files") return Kind::files;
    return std::nullopt;
}

bool operator==(const ClipItem& a, const ClipItem& b) {
    if (a.id != b.id || a.kind != b.kind) return false;
    // The fallback uses each item's cached form, so "é" as one code point equals "e" plus a
    // combining accent.
    if (a.text != b.text && a.canonicalText() != b.canonicalText()) return false;
    if (a.rtf != b.rtf || !sameOptionalString(a.html, b.html)) return false;
    if (!sameOptionalString(a.imageFile, b.imageFile)) return false;
    if (!sameOptionalString(a.imageHash, b.imageHash)) return false;
    if (a.filePaths.size() != b.filePaths.size()) return false;
    for (std::size_t i = 0; i < a.filePaths.size(); ++i) {
        if (!sameString(a.filePaths[i], b.filePaths[i])) return false;
    }
    return a.date == b.date && a.pinned == b.pinned && sameOptionalString(a.sourceApp, b.sourceApp);
}

}  // namespace quillbin
