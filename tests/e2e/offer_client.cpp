// A test-only X client that takes the clipboard with several targets at once
// and reports each request it serves, so tests know when the clipboard was read.
//
//   offer_client [--window CLASS] [--text TEXT] [--data MIME VALUE] [--data-file MIME PATH]...
//
// Prints "offered" once it owns the clipboard and "served <format>" for each
// request; exits when another client takes the clipboard over.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class ReportingMimeData : public QMimeData {
protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override {
        QVariant value = QMimeData::retrieveData(format, type);
        std::printf("served %s\n", qPrintable(format));
        std::fflush(stdout);
        return value;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QString windowClass;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--window") == 0) windowClass = QString::fromUtf8(argv[i + 1]);
    }
    // The window's WM_CLASS class is the application name.
    if (!windowClass.isEmpty()) QCoreApplication::setApplicationName(windowClass);
    QApplication app(argc, argv);

    auto* mime = new ReportingMimeData;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& option = args[i];
        if (option == "--window" && i + 1 < args.size()) {
            ++i;
        } else if (option == "--text" && i + 1 < args.size()) {
            mime->setText(args[++i]);
        } else if (option == "--data" && i + 2 < args.size()) {
            mime->setData(args[i + 1], args[i + 2].toUtf8());
            i += 2;
        } else if (option == "--data-file" && i + 2 < args.size()) {
            QFile file(args[i + 2]);
            if (!file.open(QIODevice::ReadOnly)) return 2;
            mime->setData(args[i + 1], file.readAll());
            i += 2;
        } else {
            std::fprintf(stderr, "offer_client: bad argument %s\n", qPrintable(option));
            return 2;
        }
    }

    QClipboard* clipboard = QGuiApplication::clipboard();
    auto offer = [&] {
        clipboard->setMimeData(mime, QClipboard::Clipboard);
        std::printf("offered\n");
        std::fflush(stdout);
        QObject::connect(clipboard, &QClipboard::changed, &app, [&](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard()) app.quit();
        });
    };

    QWidget window;
    int tries = 0;  // read by the poll below while the event loop runs
    if (windowClass.isEmpty()) {
        offer();
    } else {
        // Offer only once the window manager has made the window active, so the
        // clipboard's reader sees this program in front.
        window.resize(200, 100);
        window.show();
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [&, poll] {
            if (window.isActiveWindow() || ++tries > 250) {
                poll->stop();
                offer();
            }
        });
        poll->start(20);
    }
    return app.exec();
}
