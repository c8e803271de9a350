#pragma once

#include <QIcon>
#include <QImage>

#include <optional>

#include "platform/status_item.h"

namespace quillbin::desktop {

// The bundled picture for a status symbol; a null icon for a name we do not ship.
QIcon statusSymbol(const StatusImage& image);

// The tray icon at `size` pixels: `base`, with `mark` drawn over its lower right
// corner (a tray slot is square, so the mark cannot stand beside the picture).
QImage trayImage(const QIcon& base, const std::optional<StatusMark>& mark, int size);

// The same at the sizes tray hosts ask for.
QIcon trayIcon(const QIcon& base, const std::optional<StatusMark>& mark);

}  // namespace quillbin::desktop
