#pragma once

#include "platform/status_item.h"

namespace quillbin {

// The picture of the status icon: a clipboard with a list.
StatusImage statusImage();

// Trusted: the picture alone with the history tooltip. Not trusted: an orange,
// bold warning mark beside it and a tooltip telling where to allow the permission.
StatusAppearance statusAppearance(bool trusted);

}  // namespace quillbin
