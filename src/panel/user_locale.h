#pragma once

#include <string>

namespace quillbin {

// The ICU id of the user's locale (from LC_ALL, LC_MESSAGES or LANG), for
// search folding and relative dates.
std::string userLocaleId();

}  // namespace quillbin
