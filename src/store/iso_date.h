#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/main_queue.h"

namespace quillbin::iso_date {

// "2024-05-01T09:30:12Z": UTC, whole seconds (the instant is cut to its second).
std::string format(TimePoint time);
// Exactly that form with valid calendar values; nothing for anything else
// (fractional seconds, offsets, lower-case designators, out-of-range dates).
std::optional<TimePoint> parse(std::string_view text);
// "20240501T093000Z": the same instant for use in file names.
std::string compactStamp(TimePoint time);

}  // namespace quillbin::iso_date
