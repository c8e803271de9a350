#pragma once

#include <string_view>

#include "store/output_buffer.h"

namespace quillbin {

// Appends `s` as a JSON string, quotes included, byte for byte as Boost.JSON's
// serializer writes it (\b \t \n \f \r \" \\ as short escapes, the other
// control characters as \u00xx, everything else as it is), except that the
// maximal subpart of each ill-formed UTF-8 sequence is written as one U+FFFD
// (as utf8::sanitized does): one odd byte must not make the whole history file
// unreadable.
void appendJsonString(std::string_view s, OutputBuffer& out);

}  // namespace quillbin
