#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/pasteboard.h"

class QMimeData;

namespace quillbin::x11 {

// The CLIPBOARD selection through QClipboard. Reads fetch only the formats asked
// for: an owner that stalls costs seconds per request.
class QtPasteboard final : public Pasteboard {
public:
    QtPasteboard();
    ~QtPasteboard() override;

    std::int64_t changeCount() override { return changeCount_; }
    Cancellable notifyChanges(std::function<void()> handler) override;
    std::vector<std::string> types() override;
    std::vector<std::string> filePaths() override;
    bool hasFileURLs() override;
    std::optional<std::string> string() override;
    std::optional<Bytes> data(std::string_view type) override;

    void clearContents() override;
    void setData(Bytes bytes, std::string_view type) override;
    void setString(std::string text) override;
    void writeFilePaths(std::vector<std::string> paths) override;

private:
    const QMimeData* current() const;
    void publish();

    QObject context_;  // owns the signal connection
    std::int64_t changeCount_ = 0;
    std::shared_ptr<std::function<void()>> changeHandler_;
    bool publishing_ = false;
    // What this program has put on the clipboard since its last clearContents.
    std::vector<std::pair<QString, QByteArray>> written_;
    std::optional<QString> writtenText_;
};

}  // namespace quillbin::x11
