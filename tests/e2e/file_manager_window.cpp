// A test-only window that passes for another application by its WM_CLASS, for
// instance a file manager: a list (its folder view) and a text field.
//
//   file_manager_window --class INSTANCE CLASS [--focus list|text]
//
// Prints "xid <window id>" once shown, "list key <keys>" for each key press the
// list receives, and "text <contents>" whenever the field's text changes.
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdio>
#include <string>

namespace {

class KeyReporter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            std::printf("list key %s\n", qPrintable(QKeySequence(key->keyCombination()).toString()));
            std::fflush(stdout);
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString instance = "files", windowClass = "Files", focus = "list";
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--class" && i + 2 < args.size()) {
            instance = args[++i];
            windowClass = args[++i];
        } else if (args[i] == "--focus" && i + 1 < args.size()) {
            focus = args[++i];
        } else {
            std::fprintf(stderr, "file_manager_window: bad argument %s\n", qPrintable(args[i]));
            return 2;
        }
    }

    QWidget window;
    window.setWindowTitle(windowClass);
    auto* layout = new QVBoxLayout(&window);
    auto* list = new QListWidget;
    list->addItems({"사진.png", "notes.txt"});
    list->setCurrentRow(0);
    KeyReporter reporter;
    list->installEventFilter(&reporter);
    auto* field = new QLineEdit;
    field->setAccessibleName("location");
    QObject::connect(field, &QLineEdit::textChanged, [](const QString& text) {
        std::printf("text %s\n", qPrintable(text));
        std::fflush(stdout);
    });
    layout->addWidget(list);
    layout->addWidget(field);
    window.resize(400, 300);

    // WM_CLASS ("instance\0class\0") before the window is mapped, so the window
    // manager and every other client see the chosen identity.
    const xcb_window_t xid = xcb_window_t(window.winId());
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return 3;
    const std::string wmClass = instance.toStdString() + '\0' + windowClass.toStdString() + '\0';
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, xid, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        std::uint32_t(wmClass.size()), wmClass.data());

    window.show();
    (focus == "text" ? static_cast<QWidget*>(field) : list)->setFocus();
    std::printf("xid %u\n", unsigned(xid));
    std::fflush(stdout);
    return QApplication::exec();
}
