#pragma once

#include <QStyledItemDelegate>

namespace quillbin::desktop {

class HistoryListModel;

// Draws one entry of the panel's list: its number (rows 1 to 9), a kind icon or
// a thumbnail, two lines of preview and a dimmed line with the pin, the source
// application and how long ago it was copied; the highlighted row is tinted.
class ClipRowDelegate final : public QStyledItemDelegate {
public:
    static constexpr int kRowSpacing = 2;
    static constexpr int kHorizontalPadding = 8;
    static constexpr int kVerticalPadding = 6;
    static constexpr int kColumnSpacing = 10;
    static constexpr int kNumberWidth = 12;
    static constexpr int kIconSize = 34;
    static constexpr qreal kIconRadius = 5;
    static constexpr qreal kSelectionRadius = 7;
    static constexpr qreal kSelectionAlpha = 0.28;
    static constexpr int kTextLineSpacing = 3;
    static constexpr int kDetailSpacing = 4;

    ClipRowDelegate(const HistoryListModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row's height without the spacing below it: every row is as tall as a
    // row with two preview lines, so the list never measures its entries.
    int rowHeight() const;

private:
    const HistoryListModel& model_;
};

}  // namespace quillbin::desktop
