// A test-only window with one text field, standing in for the application the
// user pastes into. Prints "focused" once the field has the keyboard focus,
// "key <chord>" for every key press it receives (for instance "key Shift+Ins")
// and "text <text>" after every change of its text.
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class KeyReporter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            say("key " + QKeySequence(key->keyCombination()).toString());
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("text-field"));
    field.resize(480, 40);
    KeyReporter reporter;
    field.installEventFilter(&reporter);
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString& text) { say("text " + text); });
    field.show();
    field.activateWindow();

    QTimer focusWatch;
    QObject::connect(&focusWatch, &QTimer::timeout, [&] {
        if (!field.isActiveWindow() || !field.hasFocus()) return;
        focusWatch.stop();
        say("focused");
    });
    focusWatch.start(20);
    return QApplication::exec();
}
