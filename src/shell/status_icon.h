#pragma once

#include <optional>
#include <string>

#include "platform/status_item.h"

namespace quillbin {

// The picture of the status icon: a clipboard with a list.
StatusImage statusImage();

// Trusted: the picture alone with the history tooltip. Not trusted: an orange,
// bold warning mark beside it and a tooltip telling where to allow the
// permission, or, where the platform has no permission to speak of, saying
// what stopped (`whatStopped`).
StatusAppearance statusAppearance(bool trusted, const std::optional<std::string>& whatStopped = std::nullopt);

}  // namespace quillbin
