/*
 * Paints one history entry as a row, working from left to right: number, thumbnail or symbol, then
 * the preview above the detail line. paint() takes a ready RowModel from the list model and moves
 * an x position past each fixed-width column, so the columns line up from row to row. sizeHint()
 * reports one common height, taken from rowHeight() plus the gap that paint() leaves free at the
 * bottom, and a shorter text block is centred within it.
 */
#include "desktop/panel/clip_row_delegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

#include "desktop/panel/history_list_model.h"
#include "desktop/panel/panel_icons.h"
#include "desktop/panel/panel_style.h"
#include "desktop/panel/thumbnail_cache.h"

namespace quillbin::desktop {

namespace {

// The UI fonts' digits are already of one width.
QFont numberFont() { return panel_style::font(panel_style::kRowNumberFontSize, QFont::Medium); }

// Has no default case, so a compiler that warns about unhandled enumerators points here when
// RowIcon grows; the return after the switch covers a value outside the enum.
PanelIcon symbolFor(RowIcon icon) {
    switch (icon) {
        case RowIcon::richText: return PanelIcon::richText;
        case RowIcon::plainText: return PanelIcon::alignedText;
        case RowIcon::photo: return PanelIcon::photo;
        case RowIcon::files: return PanelIcon::twoDocuments;
    }
    return PanelIcon::alignedText;
}

void drawSymbolTile(QPainter& painter, const QRect& slot, PanelIcon icon, const QPalette& palette, qreal dpr) {
    QColor tile = palette.color(QPalette::WindowText);
    // A faint wash of the text colour, so the tile stands out on light and dark palettes alike.
    tile.setAlphaF(0.06);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(slot), ClipRowDelegate::kIconRadius, ClipRowDelegate::kIconRadius);
    painter.fillPath(shape, tile);
    const int side = int(panel_style::kSymbolTileFontSize + 1);
    const QPixmap symbol = panelIcon(icon, QSize(side, side), panel_style::secondary(palette), dpr);
    painter.drawPixmap(QRect(QPoint(0, 0), QSize(side, side)).translated(slot.center() - QPoint(side / 2, side / 2)),
                       symbol);
}

// Scaled so its shorter side fills the slot, centred on it, corners rounded; the
// longer side reaches past the slot on both sides.
void drawThumbnail(QPainter& painter, const QRect& slot, const QImage& image) {
    // The shorter side decides the scale: a 200x100 image gets 34 / 100 = 0.34 and is drawn 68x34.
    // The inner max keeps an image with a zero side from dividing by zero.
    const qreal scale = qreal(ClipRowDelegate::kIconSize) / std::max(1, std::min(image.width(), image.height()));
    const QSizeF size(image.width() * scale, image.height() * scale);
    const QRectF target(QPointF(slot.center()) + QPointF(0.5, 0.5) - QPointF(size.width() / 2, size.height() / 2),
                        size);
    // The clip follows the scaled picture, not the slot, so the rounding falls on the picture's
    // own corners. save() and restore() confine it to this image; otherwise the row's text would
    // be clipped too.
    QPainterPath clip;
    clip.addRoundedRect(target, ClipRowDelegate::kIconRadius, ClipRowDelegate::kIconRadius);
    painter.save();
    painter.setClipPath(clip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

// Up to two lines of the preview, the second cut with an ellipsis when more is left.
void drawPreview(QPainter& painter, const QRect& area, const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = area.top();
    for (int lineNumber = 0; lineNumber < 2; ++lineNumber) {
        QTextLine line = layout.createLine();
        // The text ran out, so a short preview ends after one line and an empty one needs no case
        // of its own.
        if (!line.isValid()) break;
        line.setLineWidth(area.width());
        const int end = line.textStart() + line.textLength();
        // Elides everything from the second line's start, not just the part that was laid out
        // there: that part already fits the width and would get no ellipsis.
        if (lineNumber == 1 && end < text.size()) {
            const QString rest = text.mid(line.textStart());
            const QString elided = metrics.elidedText(rest, Qt::ElideRight, area.width());
            painter.drawText(QPointF(area.left(), y + metrics.ascent()), elided);
        } else {
            // drawText() with a point takes the baseline, hence the ascent added to the line's
            // top.
            painter.drawText(QPointF(area.left(), y + metrics.ascent()), text.mid(line.textStart(), line.textLength()));
        }
        y += metrics.lineSpacing();
    }
    layout.endLayout();
}

}  // namespace

// Keeps only a reference to the model, which must outlive the delegate.
ClipRowDelegate::ClipRowDelegate(const HistoryListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

int ClipRowDelegate::rowHeight() const {
    const QFontMetrics preview(panel_style::font(panel_style::kPreviewFontSize));
    const QFontMetrics detail(panel_style::font(panel_style::kDetailFontSize));
    // With a preview line spacing of 17 and a detail height of 14, the column is 34 + 3 + 14 = 51;
    // that exceeds the icon's 34, so the row is 6 + 51 + 6 = 63 high.
    const int column = 2 * preview.lineSpacing() + kTextLineSpacing + detail.height();
    return kVerticalPadding + std::max(kIconSize, column) + kVerticalPadding;
}

QSize ClipRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Measured once, at the first call, and shared by all delegates for the rest of the run, so
    // the row fonts are taken to stay the same.
    static const int height = rowHeight();
    // The width falls back to 100 while the option carries no usable rectangle.
    return {option.rect.width() > 0 ? option.rect.width() : 100, height + kRowSpacing};
}

void ClipRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const RowModel* row = model_.rowModel(index.row());
    // No row model means the index is out of range or the history has changed since the model's
    // last refresh; the row stays blank until then. Returning before save() keeps the painter's
    // state stack balanced.
    if (!row) return;
    const QPalette& palette = option.palette;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Takes off the spacing that sizeHint() added, so the tints of neighbouring rows never touch.
    const QRect bounds = option.rect.adjusted(0, 0, 0, -kRowSpacing);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (row->selected) {
        QColor accent = palette.color(QPalette::Highlight);
        accent.setAlphaF(kSelectionAlpha);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(bounds), kSelectionRadius, kSelectionRadius);
        painter->fillPath(shape, accent);
    }

    const QRect content = bounds.adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);
    int x = content.left();

    painter->setFont(numberFont());
    painter->setPen(panel_style::secondary(palette));
    // The column is reserved even when the number text is empty, which keeps the icons of all rows
    // aligned.
    painter->drawText(QRect(x, content.top(), kNumberWidth, content.height()), Qt::AlignCenter,
                      QString::fromStdString(row->numberText));
    x += kNumberWidth + kColumnSpacing;

    // QRect::center() rounds down for an even height, and the + 1 makes up for it: content from 6
    // to 39 has its centre at 22, and 22 - 17 + 1 = 6 puts the 34 high slot exactly on it.
    const QRect slot(x, content.center().y() - kIconSize / 2 + 1, kIconSize, kIconSize);
    QImage thumbnail;
    if (row->imagePath) {
        // Drawn again once decoded (off the main thread); a symbol until then.
        auto* view = const_cast<QWidget*>(option.widget);
        thumbnail = ThumbnailCache::shared().thumbnail(QString::fromStdString(row->imagePath->string()), view,
                                                       [view] {
                                                           // An item view paints its rows on its viewport, so
                                                           // that is the widget to update; updating the view
                                                           // itself would not redraw them.
                                                           auto* items = qobject_cast<QAbstractItemView*>(view);
                                                           (items ? items->viewport() : view)->update();
                                                       });
    }
    // A null image stands both for a row without a picture and for one whose thumbnail is not
    // ready, so either gets the symbol of its kind.
    if (!thumbnail.isNull()) {
        drawThumbnail(*painter, slot, thumbnail);
    } else {
        drawSymbolTile(*painter, slot, symbolFor(row->icon), palette, dpr);
    }
    x += kIconSize + kColumnSpacing;

    const QFont previewFont = panel_style::font(panel_style::kPreviewFontSize);
    const QFont detailFont = panel_style::font(panel_style::kDetailFontSize);
    const QFontMetrics previewMetrics(previewFont);
    const QFontMetrics detailMetrics(detailFont);
    // QRect::right() is the last pixel inside, hence the + 1. In a very narrow list the width
    // stops at 0 instead of going negative.
    const int width = std::max(0, content.right() + 1 - x);
    const QString preview = QString::fromStdString(row->preview);
    // Must agree with the number of lines drawPreview() draws, since that ignores the height of
    // its area: counting too few would put the detail line over the second preview line.
    const int previewLines = previewMetrics.horizontalAdvance(preview) > width ? 2 : 1;
    const int columnHeight = previewLines * previewMetrics.lineSpacing() + kTextLineSpacing + detailMetrics.height();
    // Centres the block: in a content height of 51, one preview line of 17 gives 17 + 3 + 14 = 34,
    // so the text starts 8 below the top.
    int y = content.top() + (content.height() - columnHeight) / 2;

    painter->setFont(previewFont);
    painter->setPen(palette.color(QPalette::WindowText));
    drawPreview(*painter, QRect(x, y, width, previewLines * previewMetrics.lineSpacing()), preview, previewFont);
    y += previewLines * previewMetrics.lineSpacing() + kTextLineSpacing;

    painter->setFont(detailFont);
    painter->setPen(panel_style::secondary(palette));
    int detailX = x;
    const int detailRight = x + width;
    if (row->pinned) {
        const int side = detailMetrics.ascent();
        const QPixmap pin = panelIcon(PanelIcon::pin, QSize(side, side), panel_style::pinColor(), dpr);
        painter->drawPixmap(detailX, y + (detailMetrics.height() - side) / 2, pin);
        detailX += side + kDetailSpacing;
    }
    // Draws one piece of the detail line and moves detailX past what was really shown. Once a
    // piece has used up the width, later ones are skipped: with 100 available, a name cut to 100
    // leaves detailX at 104, so neither the dot nor the date is drawn.
    auto drawDetail = [&](const QString& text) {
        if (detailX >= detailRight) return;
        const QString shown = detailMetrics.elidedText(text, Qt::ElideRight, detailRight - detailX);
        painter->drawText(QPointF(detailX, y + detailMetrics.ascent()), shown);
        detailX += detailMetrics.horizontalAdvance(shown) + kDetailSpacing;
    };
    // The dot belongs to the application name; without one the date comes first, right after the
    // pin if there is one.
    if (row->sourceApp) {
        drawDetail(QString::fromStdString(*row->sourceApp));
        drawDetail(QStringLiteral("\u00B7"));
    }
    drawDetail(QString::fromStdString(row->dateText));
    painter->restore();
}

}  // namespace quillbin::desktop
