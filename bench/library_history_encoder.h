#pragma once

#include <string>
#include <vector>

#include "store/clip_item.h"

namespace quillbin::bench {

// The history file as the libraries would write it: a Boost.JSON document built
// and serialised, the rich text Base64-encoded by OpenSSL. The same bytes as
// HistoryCodec::encode for well-formed text; kept only to measure the
// hand-written save path against.
std::string encodeHistoryWithLibraries(const std::vector<ClipItem>& items);

}  // namespace quillbin::bench
