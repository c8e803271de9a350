#pragma once

#include <QWidget>

#include <string>

#include "panel/panel_controller.h"
#include "base/cancellable.h"

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QStackedWidget;

namespace quillbin::desktop {

class ClipRowDelegate;
class HintLine;
class HistoryListModel;

// The panel's content: the search bar with its count, the list of entries (or
// a message when there are none) and the line of key hints. Clicking a row
// pastes it; its context menu offers the row's commands.
class HistoryView final : public QWidget {
public:
    HistoryView(PanelController& controller, MainQueue& queue, const std::string& locale, QWidget* parent = nullptr);
    ~HistoryView() override;

    QLineEdit* searchField() const { return search_; }
    QLabel* countLabel() const { return count_; }
    QListView* list() const { return list_; }
    QWidget* emptyState() const { return empty_; }
    QLabel* emptyStateLabel() const { return emptyText_; }
    HintLine* hintLine() const { return hint_; }
    HistoryListModel* model() const { return model_; }

    // The context menu of a row; its entries run the row's commands when triggered.
    QMenu* makeContextMenu(int row, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void controllerChanged();
    // Mirrors the highlighted row into the list's selection and current item.
    void showSelection();
    void refresh();
    void focusSearch();

    PanelController& controller_;
    QLineEdit* search_;
    QLabel* count_;
    QStackedWidget* body_;
    QListView* list_;
    QWidget* empty_;
    QLabel* emptyText_;
    HintLine* hint_;
    HistoryListModel* model_;
    ClipRowDelegate* delegate_;

    std::string shownQuery_;
    std::int64_t shownSelection_ = 0;
    std::int64_t shownFocusToken_ = 0;
    bool shownBefore_ = false;
    Cancellable controllerObservation_;
    Cancellable historyObservation_;
};

}  // namespace quillbin::desktop
