#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"
#include "platform/main_queue.h"
#include "store/canonical_text.h"
#include "store/uuid.h"

namespace quillbin {

enum class Kind { text, image, files };

std::string_view toString(Kind kind);
std::optional<Kind> kindFromString(std::string_view stored);

// One history entry: a value, identified by `id`.
struct ClipItem {
    Uuid id;
    Kind kind = Kind::text;
    std::string text;
    std::optional<Bytes> rtf;
    // Text entries only: the HTML offered beside the text (as UTF-8), if any.
    std::optional<std::string> html;
    std::optional<std::string> imageFile;
    std::optional<std::string> imageHash;
    std::vector<std::string> filePaths;
    TimePoint date;
    bool pinned = false;
    std::optional<std::string> sourceApp;

    // Derived, not part of the value: the NFC form of `text`, kept so that
    // comparisons and de-duplication normalise each text once.
    CanonicalText canonicalCache;

    // The one-line display text, computed from `text` on every call.
    std::string preview() const;
    // `text` in its canonical composed form (cached).
    const std::string& canonicalText() const { return canonicalCache.of(text); }

    // All eleven fields in order; strings by canonical equivalence.
    friend bool operator==(const ClipItem& a, const ClipItem& b);
};

}  // namespace quillbin
