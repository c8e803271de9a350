/*
 * Serves the controller's visible entries to a list view as a flat snapshot of pointers into the
 * history. refresh() takes the pointers together with a mark of the storage they point into, and
 * each later access checks that mark before following one. Row models are built on demand and
 * cached until a refresh or a selection change drops them.
 */
#include "desktop/panel/history_list_model.h"

namespace quillbin::desktop {

HistoryListModel::HistoryListModel(PanelController& controller, MainQueue& queue, const std::string& locale)
    : controller_(controller), queue_(queue), dates_(locale) {}

int HistoryListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is an entry, and entries have no children.
    return parent.isValid() ? 0 : int(items_.size());
}

void HistoryListModel::refresh() {
    beginResetModel();
    items_ = controller_.visibleItems();
    const auto& history = controller_.history().items();
    historyData_ = history.data();
    historySize_ = history.size();
    // Drops all cached rows and keeps rows_ as long as items_, which rowModel() relies on when it
    // indexes both.
    rows_.assign(items_.size(), std::nullopt);
    endResetModel();
}

void HistoryListModel::selectionChanged(std::int64_t from, std::int64_t to) {
    for (const auto row : {from, to}) {
        // Either end may lie outside the list, for instance -1, and is skipped.
        if (row < 0 || row >= std::int64_t(rows_.size())) continue;
        // The row model has the selected state built in, so it must be rebuilt, not just
        // repainted.
        rows_[std::size_t(row)].reset();
        const QModelIndex changed = index(int(row));
        emit dataChanged(changed, changed);
    }
}

bool HistoryListModel::stale() const {
    const auto& history = controller_.history().items();
    // Storage that moved or changed size may have left the pointers in items_ dangling.
    return history.data() != historyData_ || history.size() != historySize_;
}

const ClipItem* HistoryListModel::item(int row) const {
    if (row < 0 || std::size_t(row) >= items_.size() || stale()) return nullptr;
    return items_[std::size_t(row)];
}

const RowModel* HistoryListModel::rowModel(int row) const {
    const ClipItem* entry = item(row);
    if (!entry) return nullptr;
    auto& cached = rows_[std::size_t(row)];
    if (!cached) {
        // Selection and current time are fixed here, so the relative date stays as it is until the
        // cached row is dropped.
        cached = makeRowModel(*entry, row, row == controller_.selection(), controller_.history().imagesDir(), dates_,
                              queue_.now());
    }
    // Points into the cache: valid only until the row is reset or the list refreshed.
    return &*cached;
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
    const RowModel* row = rowModel(index.row());
    if (!row) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QString::fromStdString(row->preview);
        case Qt::AccessibleDescriptionRole:
            return QString::fromStdString(accessibleDetail(*row));
        case Qt::ToolTipRole:
            // Shown as written: no markup, line breaks kept.
            return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>")
                .arg(QString::fromStdString(row->tooltip).toHtmlEscaped());
        default:
            return {};
    }
}

}  // namespace quillbin::desktop
