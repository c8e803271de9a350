#pragma once

#include <QWidget>

namespace quillbin::desktop {

// One line of dimmed text that shrinks to fit its width, down to 0.8 of its
// size, and past that is cut with an ellipsis.
class HintLine final : public QWidget {
public:
    HintLine(QString text, qreal designSize, QWidget* parent = nullptr);

    // What is drawn at the current width.
    qreal shownFontScale() const;
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont fontAt(qreal scale) const;

    QString text_;
    qreal designSize_;
};

}  // namespace quillbin::desktop
