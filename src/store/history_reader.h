#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "store/clip_item.h"

namespace quillbin {

// Reads the history file's JSON straight into entries, in one pass and without
// an intermediate document. All or nothing; see HistoryCodec::decode.
std::optional<std::vector<ClipItem>> readHistory(std::string_view json);

}  // namespace quillbin
