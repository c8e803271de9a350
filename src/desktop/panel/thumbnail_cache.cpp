/*
 * Serves small pictures by path from a bounded cache and decodes the others on pool threads. A
 * first request enters the path in pending_, the worker decodes the file and queues finished() on
 * the application's thread, and finished() moves the path on to images_ or failed_. The three
 * tables have no lock, so the worker leaves them alone and callers must stay on the main thread.
 */
#include "desktop/panel/thumbnail_cache.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>

#include <cstring>

#include "files/files.h"
#include "image/scaled_decode.h"

namespace quillbin::desktop {

namespace {

// Runs on a worker thread: touches no Qt object but the image it makes.
QImage decodeScaled(const QString& path) {
    const auto png = files::readBytes(path.toStdString());
    if (!png) return {};
    const auto bitmap = image::decodePNGScaled(*png, ThumbnailCache::kMaxPixelSize);
    if (!bitmap) return {};
    QImage image(int(bitmap->width), int(bitmap->height), QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        // The bitmap's rows are packed, so row 2 of one 96 pixels wide starts at byte 2 * 96 * 4 =
        // 768.
        std::memcpy(image.scanLine(y), bitmap->rgba.data() + std::size_t(y) * bitmap->width * 4,
                    std::size_t(bitmap->width) * 4);
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

ThumbnailCache& ThumbnailCache::shared() {
    static ThumbnailCache cache;
    return cache;
}

bool ThumbnailCache::contains(const QString& path) const { return images_.contains(path); }
bool ThumbnailCache::pending(const QString& path) const { return pending_.contains(path); }

ThumbnailCache::FileStamp ThumbnailCache::stampOf(const QString& path) {
    const QFileInfo info(path);
    // Two stamps of a missing file are equal (size -1, no date), so a path that stays missing is
    // not retried.
    if (!info.exists()) return {};
    return {info.size(), info.lastModified()};
}

QImage ThumbnailCache::thumbnail(const QString& path, QObject* context, std::function<void()> ready) {
    if (const QImage* image = images_.object(path)) return *image;
    if (auto failure = failed_.constFind(path); failure != failed_.constEnd()) {
        if (*failure == stampOf(path)) return {};
        failed_.erase(failure);
    }
    // Later requests for a path join its waiters: three calls before the result cost one decode.
    auto [waiting, first] = std::pair{pending_.find(path), false};
    if (waiting == pending_.end()) {
        waiting = pending_.insert(path, {});
        first = true;
    }
    if (context && ready) waiting->push_back({context, std::move(ready)});
    if (first) {
        QThreadPool::globalInstance()->start([this, path] {
            // Stamped before reading: a file that changes during a failing decode no longer
            // matches its stamp and is tried again.
            const FileStamp stamp = stampOf(path);
            QImage image = decodeScaled(path);
            // Back to the main thread; dropped when the application has gone.
            if (QCoreApplication* app = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    app, [this, path, image = std::move(image), stamp] { finished(path, image, stamp); },
                    Qt::QueuedConnection);
            }
        });
    }
    return {};
}

void ThumbnailCache::finished(const QString& path, const QImage& image, const FileStamp& stamp) {
    // Taken out first, so a callback that calls thumbnail() again cannot alter the list being
    // walked. After a failure the waiters are dropped uncalled.
    const std::vector<Waiter> waiters = pending_.take(path);
    if (image.isNull()) {
        failed_.insert(path, stamp);
        return;
    }
    images_.insert(path, new QImage(image));
    for (const Waiter& waiter : waiters) {
        if (waiter.context) waiter.ready();
    }
}

}  // namespace quillbin::desktop
