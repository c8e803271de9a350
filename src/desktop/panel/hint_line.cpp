/*
 * Draws a single centred line of text, choosing font scale and ellipsis anew from the current
 * width at each paint, so a resize leaves nothing outdated.
 */
#include "desktop/panel/hint_line.h"

#include <QPainter>

#include <algorithm>

#include "desktop/panel/panel_style.h"

namespace quillbin::desktop {

HintLine::HintLine(QString text, qreal designSize, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), designSize_(designSize) {
    // Ignored lets the layout set any width, so a long hint cannot widen the panel; the height
    // stays at sizeHint().
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QFont HintLine::fontAt(qreal scale) const { return panel_style::font(designSize_ * scale); }

qreal HintLine::shownFontScale() const {
    const qreal natural = QFontMetricsF(fontAt(1.0)).horizontalAdvance(text_);
    // Empty text returns here too, so the division below never sees a zero width.
    if (natural <= width()) return 1.0;
    // Font sizes do not scale text width exactly; step down until it fits.
    qreal scale = std::max(panel_style::kHintMinimumScale, width() / natural);
    // Text 300 wide in 270 starts at 0.9; if it still measures 272, 0.89 is tried next.
    while (scale > panel_style::kHintMinimumScale &&
           QFontMetricsF(fontAt(scale)).horizontalAdvance(text_) > width()) {
        scale = std::max(panel_style::kHintMinimumScale, scale - 0.01);
    }
    return scale;
}

QString HintLine::shownText() const {
    // Text that fits comes back unchanged.
    return QFontMetrics(fontAt(shownFontScale())).elidedText(text_, Qt::ElideRight, width());
}

QSize HintLine::sizeHint() const {
    const QFontMetrics metrics(fontAt(1.0));
    return {metrics.horizontalAdvance(text_), metrics.height()};
}

QSize HintLine::minimumSizeHint() const { return {0, sizeHint().height()}; }

void HintLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(fontAt(shownFontScale()));
    painter.setPen(panel_style::secondary(palette()));
    painter.drawText(rect(), Qt::AlignCenter, shownText());
}

}  // namespace quillbin::desktop
