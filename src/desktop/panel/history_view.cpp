/*
 * Builds the search bar, the list or its empty message, and the hint line, then keeps them in step
 * with the controller. Typing, clicks and menu entries only call the controller; the widgets
 * change when an observation reports back. A controller change runs controllerChanged(), which
 * compares the controller with the shown* copies and updates what differs, while a history change
 * goes straight to refresh(). Both rely on the model being refreshed before rows are counted or
 * selected.
 */
#include "desktop/panel/history_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "desktop/panel/clip_row_delegate.h"
#include "desktop/panel/hint_line.h"
#include "desktop/panel/history_list_model.h"
#include "desktop/panel/panel_icons.h"
#include "desktop/panel/panel_style.h"
#include "panel/view_texts.h"

namespace quillbin::desktop {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// A plain HLine frame is painted in the WindowText colour, so lowering that role's alpha to 12% is
// what makes the line faint in light and dark palettes alike.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.12);
    palette.setColor(QPalette::WindowText, color);
    line->setPalette(palette);
    return line;
}

// The alpha is set rather than multiplied, so calling this twice on a widget does not fade it
// further.
void setSecondary(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, panel_style::secondary(palette));
    widget->setPalette(palette);
}

// A list that keeps the keyboard focus in the search field and shows each
// row's tooltip as plain text.
class ClipListView final : public QListView {
public:
    explicit ClipListView(QWidget* parent) : QListView(parent) {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        // The highlighted row is the view's one selected and current item, so
        // that screen readers tell which row Return pastes (set by the
        // panel, not by the mouse: a click pastes).
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The view measures one row and uses that size for all, so the delegate must give every
        // row the same height.
        setUniformItemSizes(true);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Makes a right click emit customContextMenuRequested, which the HistoryView constructor
        // turns into the row's menu.
        setContextMenuPolicy(Qt::CustomContextMenu);
        setMouseTracking(true);
        setViewportMargins(6, 6, 6, 6);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    }
};

}  // namespace

HistoryView::HistoryView(PanelController& controller, MainQueue& queue, const std::string& locale, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName("HistoryView");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Search bar.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(14, 14, 14, 10);
    bar->setSpacing(8);
    auto* magnifier = new QLabel(this);
    magnifier->setPixmap(panelIcon(PanelIcon::magnifyingGlass, QSize(16, 16), panel_style::secondary(palette()),
                                   devicePixelRatioF()));
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(qt(view_texts::kSearchPlaceholder));
    // Screen readers name an empty field by its label, which the placeholder is here.
    search_->setAccessibleName(qt(view_texts::kSearchPlaceholder));
    search_->setFrame(false);
    search_->setFont(panel_style::font(panel_style::kSearchFontSize));
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    count_ = new QLabel(this);
    count_->setFont(panel_style::font(panel_style::kCaptionFontSize));
    setSecondary(count_);
    bar->addWidget(magnifier);
    bar->addWidget(search_, 1);
    bar->addWidget(count_);
    root->addLayout(bar);
    root->addWidget(divider(this));

    // Body: the list, or the empty state.
    body_ = new QStackedWidget(this);
    model_ = new HistoryListModel(controller_, queue, locale);
    // The model is created without a parent, so this is what ties its lifetime to the view.
    model_->setParent(this);
    list_ = new ClipListView(body_);
    delegate_ = new ClipRowDelegate(*model_, list_);
    list_->setItemDelegate(delegate_);
    list_->setModel(model_);
    empty_ = new QWidget(body_);
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->setSpacing(8);
    emptyLayout->addStretch(1);
    auto* emptyIcon = new QLabel(empty_);
    // 30 × 1.2 gives a 36-pixel square.
    const int iconSide = int(panel_style::kEmptyIconSize * 1.2);
    emptyIcon->setPixmap(panelIcon(PanelIcon::clipboardList, QSize(iconSide, iconSide),
                                   panel_style::secondary(palette()), devicePixelRatioF()));
    emptyIcon->setAlignment(Qt::AlignHCenter);
    emptyText_ = new QLabel(empty_);
    emptyText_->setAlignment(Qt::AlignHCenter);
    setSecondary(emptyText_);
    emptyLayout->addWidget(emptyIcon);
    emptyLayout->addWidget(emptyText_);
    emptyLayout->addStretch(1);
    body_->addWidget(list_);
    body_->addWidget(empty_);
    root->addWidget(body_, 1);
    root->addWidget(divider(this));

    // Hint line.
    auto* hintBox = new QHBoxLayout;
    hintBox->setContentsMargins(10, 7, 10, 7);
    hint_ = new HintLine(qt(view_texts::kHintLine), panel_style::kHintFontSize, this);
    hint_->setAccessibleName(qt(view_texts::kHintLine));
    hintBox->addWidget(hint_);
    root->addLayout(hintBox);

    // textEdited fires for the user's edits but not for setText(), so the text that
    // controllerChanged() writes into the field is not sent back as a new query.
    QObject::connect(search_, &QLineEdit::textEdited, this,
                     [this](const QString& text) { controller_.setQuery(text.toStdString()); });
    QObject::connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (const ClipItem* item = model_->item(index.row())) controller_.perform(RowAction::paste, *item);
    });
    QObject::connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& position) {
        const QModelIndex index = list_->indexAt(position);
        // A right click below the last row hits no item and opens no menu.
        if (!index.isValid()) return;
        QMenu* menu = makeContextMenu(index.row(), this);
        // popup() returns at once, so the menu has to delete itself on closing; otherwise each one
        // would live on as a child of the view.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(list_->viewport()->mapToGlobal(position));
    });

    // The starting point for the comparisons in controllerChanged(). It takes in a focus request
    // made before this view existed, which is why showEvent() focuses the field itself the first
    // time.
    shownQuery_ = controller_.query();
    shownSelection_ = controller_.selection();
    shownFocusToken_ = controller_.focusToken();
    controllerObservation_ = controller_.observe([this] { controllerChanged(); });
    historyObservation_ = controller_.history().observe([this] { refresh(); });
    refresh();
}

HistoryView::~HistoryView() = default;

// A row without an item gives an empty menu, never null. The actions use this view as their
// connection context, so they do nothing once it is gone, even if `parent` keeps the menu alive.
QMenu* HistoryView::makeContextMenu(int row, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const ClipItem* item = model_->item(row);
    if (!item) return menu;
    for (const auto& entry : view_texts::contextMenu(*item)) {
        if (entry.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(qt(entry.title));
        // The entry is copied now: the history may change before the menu closes.
        QObject::connect(action, &QAction::triggered, this,
                         [this, what = *entry.action, copy = *item] { controller_.perform(what, copy); });
    }
    return menu;
}

// The differences are worked out first and the shown* copies updated before any widget is touched,
// so a nested notification compares against the new state. The old selection is kept aside because
// the model needs both rows: moving from 2 to 5 calls selectionChanged(2, 5).
void HistoryView::controllerChanged() {
    const bool queryChanged = controller_.query() != shownQuery_;
    const bool selectionChanged = controller_.selection() != shownSelection_;
    const bool focusRequested = controller_.focusToken() != shownFocusToken_;
    const std::int64_t previousSelection = shownSelection_;
    shownQuery_ = controller_.query();
    shownSelection_ = controller_.selection();
    shownFocusToken_ = controller_.focusToken();

    if (queryChanged) {
        const QString query = QString::fromStdString(shownQuery_);
        // When the query came from typing, the field already holds it; setting it again would
        // throw the cursor to the end in the middle of an edit.
        if (search_->text() != query) search_->setText(query);
        refresh();
    } else if (selectionChanged) {
        // Without a new query the rows stay the same, so the model is told of the two affected
        // rows instead of being refreshed.
        model_->selectionChanged(previousSelection, shownSelection_);
    }
    if (selectionChanged) showSelection();
    // The range is checked against the rows left after a refresh, as a new query may have
    // shortened the list.
    if (selectionChanged && shownSelection_ >= 0 && shownSelection_ < model_->rowCount()) {
        list_->scrollTo(model_->index(int(shownSelection_)), QAbstractItemView::EnsureVisible);
    }
    // Comes last so that scrolling to the top wins over the scroll to the selected row above.
    if (focusRequested) {
        focusSearch();
        if (model_->rowCount() > 0) list_->scrollToTop();
    }
}

// With three rows, selections 0 to 2 are mirrored; -1 or 3 clears both the selection and the
// current item, so no stale row stays marked.
void HistoryView::showSelection() {
    QItemSelectionModel* selection = list_->selectionModel();
    const std::int64_t row = controller_.selection();
    if (row >= 0 && row < model_->rowCount()) {
        selection->setCurrentIndex(model_->index(int(row)), QItemSelectionModel::ClearAndSelect);
    } else {
        selection->clear();
    }
}

// The model goes first, since the selection, the count and the choice of page all read its rows.
void HistoryView::refresh() {
    model_->refresh();
    showSelection();
    const int rows = model_->rowCount();
    count_->setText(qt(view_texts::countText(std::size_t(rows))));
    if (rows > 0) {
        body_->setCurrentWidget(list_);
    } else {
        // True means the history itself holds nothing; false means it has entries but none of them
        // is listed, as when a query matches nothing.
        emptyText_->setText(qt(view_texts::emptyStateText(controller_.history().items().empty())));
        body_->setCurrentWidget(empty_);
    }
}

void HistoryView::focusSearch() {
    search_->setFocus(Qt::OtherFocusReason);
    // Moves the cursor to the end without selecting, so further typing extends the query instead
    // of replacing it.
    search_->end(false);
}

void HistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later showings are left to the controller's focus token, handled in controllerChanged().
    if (!shownBefore_) {
        shownBefore_ = true;
        focusSearch();
    }
}

}  // namespace quillbin::desktop
