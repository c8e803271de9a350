/*
 * Reads and writes the clipboard through Qt, translating between the core's type identifiers and
 * the MIME types and X11 targets that programs offer. Reads go to whatever QMimeData the clipboard
 * holds at that moment. Writes collect in written_ and writtenText_, and publish() puts the whole
 * collection on the clipboard again each time, so successive writes add formats until
 * clearContents() empties it. The change count moves on in two places, the signal handler for
 * other programs' copies and publish() for this program's own, and publishing_ keeps the two from
 * counting one write twice.
 */
#include "platform/x11/qt_pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>

#include <algorithm>
#include <array>

#include "platform/x11/uri_list.h"

namespace quillbin::x11 {

namespace {

constexpr std::array kTextFormats{"text/plain", "text/plain;charset=utf-8", "UTF8_STRING", "STRING",
                                  "TEXT"};
constexpr std::array kRtfFormats{"text/rtf", "application/rtf"};
constexpr std::array kBookkeepingTargets{"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"};
constexpr auto kUriList = "text/uri-list";
constexpr auto kGnomeCopiedFiles = "x-special/gnome-copied-files";
constexpr auto kPasswordHint = "x-kde-passwordManagerHint";
constexpr std::string_view kConcealedType = "org.nspasteboard.ConcealedType";

template <std::size_t N>
bool isOneOf(const QString& format, const std::array<const char*, N>& names) {
    return std::ranges::any_of(names, [&](const char* name) { return format == QLatin1String(name); });
}

// The MIME types a core type identifier is offered under.
std::vector<QString> mimeTypesFor(std::string_view type) {
    // RTF has two names: reads try them in this order and writes offer both. A type without a case
    // here is used as the MIME name itself.
    if (type == pasteboard_type::rtf) return {"text/rtf", "application/rtf"};
    if (type == pasteboard_type::png) return {"image/png"};
    if (type == pasteboard_type::tiff) return {"image/tiff"};
    return {QString::fromUtf8(type.data(), qsizetype(type.size()))};
}

QClipboard* clipboard() { return QGuiApplication::clipboard(); }

}  // namespace

QtPasteboard::QtPasteboard() {
    // The clipboard belongs to the QGuiApplication, which must exist before this object is built.
    // With context_ as receiver, the connection ends when this object is destroyed.
    QObject::connect(clipboard(), &QClipboard::changed, &context_, [this](QClipboard::Mode mode) {
        // Our own writes are counted by publish(); Qt reports them here as well.
        if (mode != QClipboard::Clipboard || publishing_) return;
        ++changeCount_;
        // The local shared_ptr keeps the function alive while it runs, even if it cancels or
        // replaces itself.
        if (auto handler = changeHandler_) (*handler)();
    });
}

// Every change the count ever moves on for comes through the signal above (the
// X server tells Qt of each new owner), so reporting those loses nothing a poll
// would have seen.
Cancellable QtPasteboard::notifyChanges(std::function<void()> handler) {
    auto current = std::make_shared<std::function<void()>>(std::move(handler));
    // There is one handler at a time: a new one displaces the last. The pointer comparison below
    // lets a late cancel of a displaced handler leave its successor in place.
    changeHandler_ = current;
    return Cancellable([this, current] {
        if (changeHandler_ == current) changeHandler_.reset();
    });
}

QtPasteboard::~QtPasteboard() = default;

const QMimeData* QtPasteboard::current() const { return clipboard()->mimeData(QClipboard::Clipboard); }

std::vector<std::string> QtPasteboard::types() {
    const QMimeData* mime = current();
    if (!mime) return {};
    std::vector<std::string> result;
    auto add = [&](std::string type) {
        // Several formats map to one identifier: an owner offering both UTF8_STRING and text/plain
        // yields a single string type, at the place of the first.
        if (std::ranges::find(result, type) == result.end()) result.push_back(std::move(type));
    };
    for (const QString& format : mime->formats()) {
        if (isOneOf(format, kTextFormats)) {
            add(std::string(pasteboard_type::string));
        } else if (isOneOf(format, kRtfFormats)) {
            add(std::string(pasteboard_type::rtf));
        } else if (format == QLatin1String("image/png")) {
            add(std::string(pasteboard_type::png));
        } else if (format == QLatin1String("image/tiff")) {
            add(std::string(pasteboard_type::tiff));
        } else if (format == QLatin1String(kUriList)) {
            add(std::string(pasteboard_type::fileURL));
        } else if (!isOneOf(format, kBookkeepingTargets) && !format.isEmpty()) {
            // Formats the core has no identifier for pass through under their own name. The hint's
            // data is fetched only when the hint is offered, since each fetch may wait on the
            // owner.
            add(format.toStdString());
            // Password managers mark secrets with this hint instead of a marker type.
            if (format == QLatin1String(kPasswordHint) &&
                mime->data(format).trimmed() == QByteArrayLiteral("secret")) {
                add(std::string(kConcealedType));
            }
        }
    }
    return result;
}

std::vector<std::string> QtPasteboard::filePaths() {
    const QMimeData* mime = current();
    if (!mime || !mime->hasFormat(kUriList)) return {};
    const QByteArray list = mime->data(kUriList);
    return filePathsFromUriList(std::string_view(list.constData(), std::size_t(list.size())));
}

// Costs the same transfer as filePaths(): a list that is offered but yields no path counts as
// none.
bool QtPasteboard::hasFileURLs() { return !filePaths().empty(); }

std::optional<std::string> QtPasteboard::string() {
    const QMimeData* mime = current();
    if (!mime) return std::nullopt;
    const QStringList formats = mime->formats();
    // Looking at the format names first avoids asking the owner for content when no text is
    // offered.
    if (std::ranges::none_of(formats, [](const QString& f) { return isOneOf(f, kTextFormats); })) {
        return std::nullopt;
    }
    const QString text = mime->text();
    // Null means no text came, while an empty but non-null string is returned as "".
    if (text.isNull()) return std::nullopt;
    return text.toStdString();
}

std::optional<Bytes> QtPasteboard::data(std::string_view type) {
    const QMimeData* mime = current();
    if (!mime) return std::nullopt;
    const QStringList formats = mime->formats();
    for (const QString& format : mimeTypesFor(type)) {
        if (!formats.contains(format)) continue;
        const QByteArray bytes = mime->data(format);
        // An empty answer is what a failed or timed-out transfer looks like.
        if (bytes.isEmpty()) continue;
        return Bytes(bytes.begin(), bytes.end());
    }
    return std::nullopt;
}

void QtPasteboard::clearContents() {
    written_.clear();
    writtenText_.reset();
    publish();
}

void QtPasteboard::setData(Bytes bytes, std::string_view type) {
    const QByteArray array(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    for (const QString& format : mimeTypesFor(type)) {
        // Dropping the earlier entry keeps one per format, so a second write of a type replaces
        // the first and leaves the other formats alone.
        std::erase_if(written_, [&](const auto& entry) { return entry.first == format; });
        written_.emplace_back(format, array);
    }
    publish();
}

void QtPasteboard::setString(std::string text) {
    writtenText_ = QString::fromStdString(text);
    publish();
}

void QtPasteboard::writeFilePaths(std::vector<std::string> paths) {
    const QByteArray uriList = QByteArray::fromStdString(uriListFromFilePaths(paths));
    // GNOME-family file managers paste files from their own target only:
    // "copy" and then one URI per line, without a final line break.
    QByteArray gnome = "copy\n" + QByteArray(uriList).replace("\r\n", "\n");
    if (gnome.endsWith('\n')) gnome.chop(1);
    for (const auto& [format, bytes] : {std::pair{QString(kUriList), uriList},
                                        std::pair{QString(kGnomeCopiedFiles), gnome}}) {
        std::erase_if(written_, [&](const auto& entry) { return entry.first == format; });
        written_.emplace_back(format, bytes);
    }
    publish();
}

void QtPasteboard::publish() {
    // Qt ignores a QMimeData it already owns, so every write publishes a fresh one.
    auto* mime = new QMimeData;
    for (const auto& [format, bytes] : written_) mime->setData(format, bytes);
    if (writtenText_) mime->setText(*writtenText_);
    // A changed signal raised inside setMimeData finds this flag set and returns, so the write
    // counts once, below, and changeHandler_ is not called for it. The clipboard takes ownership
    // of mime.
    publishing_ = true;
    clipboard()->setMimeData(mime, QClipboard::Clipboard);
    publishing_ = false;
    ++changeCount_;
}

}  // namespace quillbin::x11
