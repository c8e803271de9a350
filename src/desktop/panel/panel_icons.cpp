/*
 * Renders an SVG symbol once for each combination of symbol, size, colour and pixel ratio, and
 * answers repeats from a cache that lasts as long as the program. The cache is shared by all
 * callers and has no lock, so calls belong on the GUI thread, as QPixmap does.
 */
#include "desktop/panel/panel_icons.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>


// Resources compiled into a static library are registered by hand.
static void initPanelIconResources() { Q_INIT_RESOURCE(panel_icons); }

namespace quillbin::desktop {

namespace {
const char* resourcePath(PanelIcon icon) {
    switch (icon) {
        case PanelIcon::magnifyingGlass: return ":/quillbin/panel/icons/magnifyingglass.svg";
        case PanelIcon::clipboardList: return ":/quillbin/panel/icons/list_clipboard.svg";
        case PanelIcon::richText: return ":/quillbin/panel/icons/doc_richtext.svg";
        case PanelIcon::alignedText: return ":/quillbin/panel/icons/text_alignleft.svg";
        case PanelIcon::photo: return ":/quillbin/panel/icons/photo.svg";
        case PanelIcon::twoDocuments: return ":/quillbin/panel/icons/doc_on_doc.svg";
        case PanelIcon::pin: return ":/quillbin/panel/icons/pin_fill.svg";
    }
    return "";
}
}  // namespace

QPixmap panelIcon(PanelIcon icon, QSize size, const QColor& color, qreal devicePixelRatio) {
    // A static initialiser runs once, on the first call, and must come before the renderer opens a
    // resource path.
    static const bool registered = (initPanelIconResources(), true);
    (void)registered;
    static QHash<QString, QPixmap> cache;
    // Everything that changes the pixels is in the key; a 16 × 16 magnifying glass starts with
    // "0/16x16/".
    const QString key = QStringLiteral("%1/%2x%3/%4/%5")
                            .arg(int(icon))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(color.rgba())
                            .arg(devicePixelRatio);
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;

    // At ratio 2, a 16 × 16 icon gets 32 × 32 device pixels, while painting below still uses 0 to
    // 16.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined, and SourceIn would colour whatever alpha it held.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QString::fromLatin1(resourcePath(icon)));
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        // Recolour the black drawing, keeping its coverage.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), color);
    }
    cache.insert(key, pixmap);
    return pixmap;
}

}  // namespace quillbin::desktop
