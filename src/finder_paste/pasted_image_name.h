#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/main_queue.h"

namespace quillbin {

// "붙여넣은 이미지 " and the moment in the Korean pattern "yyyy-MM-dd a h.mm.ss",
// e.g. "붙여넣은 이미지 2024-03-05 오후 3.07.09". `timeZoneId` is an Olson id;
// empty means the local time zone.
std::string pastedImageStem(TimePoint when, std::string_view timeZoneId = {});

// The first of folder/stem.png, folder/stem 2.png, folder/stem 3.png, ... at
// whose path there is nothing yet (a gap lower down is not filled). When the
// folder cannot be looked into, the first candidate: writing it will say why.
std::filesystem::path uniquePastedImagePath(const std::filesystem::path& folder, std::string_view stem);

}  // namespace quillbin
