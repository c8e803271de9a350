#pragma once

#include <QAbstractListModel>

#include <optional>
#include <string>
#include <vector>

#include "panel/panel_controller.h"
#include "panel/relative_date.h"
#include "panel/row_model.h"

namespace quillbin::desktop {

// The panel's visible entries for a list view. Row models are made only for
// the rows that are drawn, when they are first drawn after a change.
class HistoryListModel final : public QAbstractListModel {
public:
    HistoryListModel(PanelController& controller, MainQueue& queue, const std::string& locale);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Reads the controller's visible entries again.
    void refresh();
    // The highlight moved: redraw both rows.
    void selectionChanged(std::int64_t from, std::int64_t to);

    // Nothing when `row` is out of range or the history changed since refresh().
    const ClipItem* item(int row) const;
    const RowModel* rowModel(int row) const;

private:
    bool stale() const;

    PanelController& controller_;
    MainQueue& queue_;
    RelativeDateFormatter dates_;
    std::vector<const ClipItem*> items_;
    // The history's storage as refresh() saw it, so that no stale pointer is followed.
    const ClipItem* historyData_ = nullptr;
    std::size_t historySize_ = 0;
    mutable std::vector<std::optional<RowModel>> rows_;
};

}  // namespace quillbin::desktop
