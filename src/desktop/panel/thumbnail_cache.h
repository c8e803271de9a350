#pragma once

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

namespace quillbin::desktop {

// Small pictures of the history's image files for the menu and the panel,
// decoded scaled (a row at a time: a 16384 x 16384 picture costs a row, never
// its pixels) on a worker thread, so that neither the main thread waits nor
// memory grows with the picture. The most recently used ones are kept; a file
// name never names another picture (each is a fresh UUID), so an entry is
// never stale. A file that could not be decoded is tried again only once it
// has changed (so a damaged file is not decoded again at every repaint).
class ThumbnailCache {
public:
    static constexpr int kMaxPixelSize = 96;
    static constexpr int kMaxKept = 256;  // at most 96 x 96 x 4 bytes each

    static ThumbnailCache& shared();

    // The picture at most 96 pixels on its longer side when it is ready; else a
    // null image, and the file is decoded off the main thread: `ready` runs on
    // the main thread once the thumbnail is there, unless `context` (which a
    // `ready` needs) has gone.
    QImage thumbnail(const QString& path, QObject* context = nullptr, std::function<void()> ready = {});
    bool contains(const QString& path) const;
    // Whether a decode of `path` is under way.
    bool pending(const QString& path) const;

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void()> ready;
    };
    struct FileStamp {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const QString& path);
    void finished(const QString& path, const QImage& image, const FileStamp& stamp);

    QCache<QString, QImage> images_{kMaxKept};
    QHash<QString, std::vector<Waiter>> pending_;
    QHash<QString, FileStamp> failed_;
};

}  // namespace quillbin::desktop
