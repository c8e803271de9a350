#include "desktop/tray/tray_icon.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

// Resources compiled into a static library are registered by hand.
static void initTrayResources() { Q_INIT_RESOURCE(tray); }

namespace quillbin::desktop {

namespace {

constexpr int kTraySizes[] = {16, 22, 24, 32, 48, 64};

// The warning colour of the status mark (the system orange of light mode).
QColor markColor(MarkColor color) {
    switch (color) {
        case MarkColor::systemOrange: break;
    }
    return QColor(255, 149, 0);
}

// The mark's outline: the glyph from a font that draws it as an outline, so it
// takes our colour (a colour emoji font would ignore it).
QPainterPath markPath(const StatusMark& mark, int size) {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Symbols"),
                      QStringLiteral("Noto Sans Symbols2"), QStringLiteral("FreeSans")});
    font.setBold(mark.bold);
    // 13 points beside a menu-bar icon of about 16 points, made a little larger
    // because it shares the slot with the picture.
    font.setPixelSize(std::max(8, int(size * mark.pointSize / 16.0)));
    // The variation selector only asks for the text form, which an outline is.
    QString text = QString::fromStdString(mark.text);
    text.remove(QChar(0xFE0E));
    QPainterPath path;
    path.addText(0, 0, font, text);
    return path;
}

QPainterPath fallbackTriangle(qreal side) {
    QPainterPath path;
    path.moveTo(side / 2, 0);
    path.lineTo(side, side * 0.9);
    path.lineTo(0, side * 0.9);
    path.closeSubpath();
    return path;
}

}  // namespace

QIcon statusSymbol(const StatusImage& image) {
    static const bool registered = (initTrayResources(), true);
    (void)registered;
    if (image.symbolName != "list.clipboard") return {};
    // Drawn here rather than through an icon-engine plugin that may be missing.
    QSvgRenderer renderer(QStringLiteral(":/quillbin/tray/icons/quillbin.svg"));
    if (!renderer.isValid()) return {};
    QIcon icon;
    for (int size : kTraySizes) {
        QImage frame(size, size, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(frame));
    }
    return icon;
}

QImage trayImage(const QIcon& base, const std::optional<StatusMark>& mark, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!base.isNull()) painter.drawPixmap(QRect(0, 0, size, size), base.pixmap(QSize(size, size)));
    if (mark) {
        QPainterPath path = markPath(*mark, size);
        if (path.isEmpty()) path = fallbackTriangle(size * 0.55);
        // A light halo keeps the mark apart from the picture under it.
        const qreal halo = std::max(1.0, size / 22.0);
        const QRectF box = path.boundingRect();
        // Lower right corner; the baseline offset lifts it as it lifts the title.
        const qreal lift = mark->baselineOffset * size / 22.0;
        path.translate(size - box.right() - halo * 1.25, size - box.bottom() - halo * 1.25 - lift);
        painter.strokePath(path, QPen(Qt::white, halo * 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Thickened, so that the outline glyph still reads at 16 pixels.
        painter.strokePath(path, QPen(markColor(mark->color), halo, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.fillPath(path, markColor(mark->color));
    }
    return image;
}

QIcon trayIcon(const QIcon& base, const std::optional<StatusMark>& mark) {
    QIcon icon;
    for (int size : kTraySizes) icon.addPixmap(QPixmap::fromImage(trayImage(base, mark, size)));
    return icon;
}

}  // namespace quillbin::desktop
