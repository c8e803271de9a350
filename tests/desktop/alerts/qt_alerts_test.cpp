/*
 * Runs real message boxes through QtAlerts and checks their texts, button order, default button
 * and returned index. runModal() blocks until the box is answered, so whileShown() starts a timer
 * first. The timer fires inside the box's own event loop, records what is shown and answers it,
 * which lets runModal() return.
 */
#include "desktop/qt_alerts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using quillbin::Alerts;
using quillbin::desktop::QtAlerts;

struct SeenBox {
    QString text;
    QString informativeText;
    QStringList buttonsLeftToRight;
    QString defaultButton;
};

// Runs `show` while a watcher inspects the box once it is up and then answers
// it through `answer`.
SeenBox whileShown(const std::function<void()>& show, const std::function<void(QMessageBox&)>& answer) {
    SeenBox seen;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box may not be up at the first ticks; the next one, 10 ms later, looks again.
        if (!box || !box->isVisible()) return;
        // Stopped before answering so that the box is inspected and answered once.
        watcher.stop();
        seen.text = box->text();
        seen.informativeText = box->informativeText();
        // Read from the layout, since its order is that on screen, while the order in which
        // buttons were added need not be.
        QLayout* row = box->findChild<QDialogButtonBox*>()->layout();
        for (int i = 0; i < row->count(); ++i) {
            if (auto* button = qobject_cast<QPushButton*>(row->itemAt(i)->widget()); button && button->isVisible()) {
                seen.buttonsLeftToRight << button->text();
            }
        }
        if (box->defaultButton()) seen.defaultButton = box->defaultButton()->text();
        answer(*box);
    });
    watcher.start(10);
    show();
    return seen;
}

void clickButton(QMessageBox& box, const QString& text) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == text) return button->click();
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

TEST(QtAlerts, ShowsTheTextsAndButtonsInOrderAndAnswersWithTheButtonsIndex) {
    struct Row {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        int expected;
    };
    // Closing the box without choosing counts as the second button here, so it gives the same
    // answer as "나중에".
    const Row rows[] = {
        {"first", [](QMessageBox& box) { clickButton(box, "설정 열기"); }, Alerts::kFirstButton},
        {"second", [](QMessageBox& box) { clickButton(box, "나중에"); }, Alerts::kFirstButton + 1},
        {"closed", [](QMessageBox& box) { box.close(); }, Alerts::kFirstButton + 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QtAlerts alerts;
        int result = 0;
        const SeenBox seen = whileShown(
            [&] { result = alerts.runModal("클립보드에 복사했어요", "둘째 줄\n\n셋째 줄", {"설정 열기", "나중에"}); },
            row.answer);
        EXPECT_EQ(result, row.expected);
        EXPECT_EQ(seen.text, QStringLiteral("클립보드에 복사했어요"));
        EXPECT_EQ(seen.informativeText, QStringLiteral("둘째 줄\n\n셋째 줄"));
        EXPECT_EQ(seen.buttonsLeftToRight, (QStringList{"설정 열기", "나중에"}));
        EXPECT_EQ(seen.defaultButton, QStringLiteral("설정 열기"));
    }
}

// With an empty button list the box still gets an Ok button, and its answer is the first index, so
// callers need no special case.
TEST(QtAlerts, WithoutButtonsTheSingleOkButtonAnswersFirst) {
    QtAlerts alerts;
    int result = 0;
    const SeenBox seen = whileShown([&] { result = alerts.runModal("⌥⌘V 단축키를 쓸 수 없어요", "", {}); },
                                    [](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
    EXPECT_EQ(result, Alerts::kFirstButton);
    EXPECT_EQ(seen.buttonsLeftToRight.size(), 1);
    EXPECT_TRUE(seen.informativeText.isEmpty());
}

}  // namespace
