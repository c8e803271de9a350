/*
 * Copies out the name of ICU's process-wide default locale.
 */
#include "panel/user_locale.h"

#include <unicode/locid.h>

namespace quillbin {

std::string userLocaleId() { return icu::Locale::getDefault().getName(); }

}  // namespace quillbin
