#include "desktop/panel/thumbnail_cache.h"

#include <QImageReader>

namespace quillbin::desktop {

ThumbnailCache& ThumbnailCache::shared() {
    static ThumbnailCache cache;
    return cache;
}

bool ThumbnailCache::contains(const QString& path) const { return images_.contains(path); }

QImage ThumbnailCache::thumbnail(const QString& path) {
    if (auto it = images_.constFind(path); it != images_.constEnd()) return *it;

    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > kMaxPixelSize || full.height() > kMaxPixelSize)) {
        // Decoding at the small size keeps a 4K screenshot from being expanded in memory.
        reader.setScaledSize(full.scaled(kMaxPixelSize, kMaxPixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    if (image.width() > kMaxPixelSize || image.height() > kMaxPixelSize) {
        // A format that ignores the scaled size (or reports no size up front).
        image = image.scaled(kMaxPixelSize, kMaxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    images_.insert(path, image);
    return image;
}

}  // namespace quillbin::desktop
