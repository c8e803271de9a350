#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

// Sizes, fonts and colours of the history panel. Sizes are logical pixels; font
// sizes are given as the pixel heights of the panel's design and turned into
// point sizes at the 96-dpi logical resolution Qt lays widgets out in.
namespace quillbin::desktop::panel_style {

inline QFont font(qreal designSize, QFont::Weight weight = QFont::Normal) {
    QFont f;
    f.setPointSizeF(designSize * 72.0 / 96.0);
    f.setWeight(weight);
    return f;
}

// Design sizes of the fonts.
inline constexpr qreal kSearchFontSize = 15;
inline constexpr qreal kCaptionFontSize = 10;
inline constexpr qreal kHintFontSize = 10.5;
inline constexpr qreal kHintMinimumScale = 0.8;
inline constexpr qreal kEmptyIconSize = 30;
inline constexpr qreal kRowNumberFontSize = 11;
inline constexpr qreal kPreviewFontSize = 13;
inline constexpr qreal kDetailFontSize = 10.5;
inline constexpr qreal kSymbolTileFontSize = 15;

// Dimmed text, as for captions and details.
inline QColor secondary(const QPalette& palette) {
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.55);
    return c;
}

inline QColor pinColor() { return QColor(255, 149, 0); }

}  // namespace quillbin::desktop::panel_style
