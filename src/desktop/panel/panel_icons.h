#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>

namespace quillbin::desktop {

// The symbols the panel draws, shipped inside the program as SVG resources.
enum class PanelIcon { magnifyingGlass, clipboardList, richText, alignedText, photo, twoDocuments, pin };

// The symbol drawn in one colour at `size` logical pixels; cached.
QPixmap panelIcon(PanelIcon icon, QSize size, const QColor& color, qreal devicePixelRatio = 1.0);

}  // namespace quillbin::desktop
