#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/clip_item.h"

namespace quillbin {

// The history file: a compact JSON array of entries, top of the history first.
class HistoryCodec {
public:
    HistoryCodec() = default;
    HistoryCodec(const HistoryCodec&) = delete;
    HistoryCodec& operator=(const HistoryCodec&) = delete;

    // All or nothing: any element that breaks a rule of the format fails the whole
    // file (missing or mistyped keys, unknown kinds, malformed ids, dates or Base64,
    // invalid UTF-8, non-finite numbers, nesting too deep, a top level that is not an array).
    std::optional<std::vector<ClipItem>> decode(std::string_view json);
    // Keys in field order, absent optionals omitted, dates in whole UTC seconds.
    bool encode(const std::vector<ClipItem>& items, std::string& out);
};

std::optional<std::vector<ClipItem>> decodeHistory(std::string_view json);
std::string encodeHistory(const std::vector<ClipItem>& items);

}  // namespace quillbin
