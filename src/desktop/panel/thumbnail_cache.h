#pragma once

#include <QHash>
#include <QImage>
#include <QString>

namespace quillbin::desktop {

// Small decoded pictures of the history's image files, kept for the whole run.
// A file name never names another picture (each is a fresh UUID), so an entry
// is never replaced. Failures are not remembered: a missing file is tried again.
class ThumbnailCache {
public:
    static constexpr int kMaxPixelSize = 96;

    static ThumbnailCache& shared();

    // The picture at most 96 pixels on its longer side, or a null image.
    QImage thumbnail(const QString& path);
    bool contains(const QString& path) const;

private:
    QHash<QString, QImage> images_;
};

}  // namespace quillbin::desktop
