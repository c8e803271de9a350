#pragma once

#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace quillbin::linux_desktop::clipboard {

// The text of an answer under the text name `name`, in UTF-8: decoded by the
// name's character set (`answeredAs` is the type an X11 owner answered TEXT
// in), ill-formed sequences replaced by U+FFFD, and CR LF line ends made LF,
// whatever the session.
std::string decodeText(std::string_view name, const Bytes& bytes, std::string_view answeredAs = {});

// HTML in UTF-8: a UTF-16 answer (marked by its byte order mark, as some
// browsers send it) is converted; anything else is passed on as it is.
Bytes htmlAsUtf8(Bytes bytes);

// Latin-1 for the old STRING target; characters outside it become '?'.
std::string latin1FromUtf8(std::string_view text);

}  // namespace quillbin::linux_desktop::clipboard
