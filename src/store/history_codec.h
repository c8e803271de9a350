#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/clip_item.h"
#include "store/output_buffer.h"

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
    // Fails (false) only when memory runs out. `out` is cleared first; keep it
    // between calls so its memory is reused.
    bool encode(const std::vector<ClipItem>& items, OutputBuffer& out);

    // The same handed to `sink` in pieces of about a megabyte as they are made,
    // so a file can be written while the rest is encoded; `scratch` holds one
    // piece at a time. False when `sink` refuses a piece or memory runs out.
    using PieceSink = std::function<bool(std::string_view)>;
    bool encode(const std::vector<ClipItem>& items, OutputBuffer& scratch, const PieceSink& sink);

private:
    static constexpr std::size_t kPieceSize = std::size_t{1} << 20;
    static bool encodeInPieces(const std::vector<ClipItem>& items, OutputBuffer& out, std::size_t pieceSize,
                               const PieceSink* sink);
};

std::optional<std::vector<ClipItem>> decodeHistory(std::string_view json);
std::string encodeHistory(const std::vector<ClipItem>& items);

}  // namespace quillbin
