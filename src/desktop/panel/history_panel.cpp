#include "desktop/panel/history_panel.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

#include "desktop/panel/key_translation.h"
#include "desktop/panel/qt_screens.h"
#include "desktop/panel/x11_window_tools.h"

namespace quillbin::desktop {

namespace {
constexpr int kResizeBorder = 5;
constexpr qreal kCornerRadius = 10;
constexpr qreal kBackgroundAlpha = 0.92;
// Window managers withdraw a window within milliseconds; one that never says so
// (no WM_STATE change) must not keep the panel from showing.
constexpr int kWithdrawalWaitMs = 1000;
}  // namespace

HistoryPanel::HistoryPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("HistoryPanel");
    setWindowTitle("Quillbin");
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    setMouseTracking(true);
    translucent_ = x11_window_tools::compositingManagerRunning();
    if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(kMinimumSize);
    resize(kInitialSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    activeWindowWatcher_ = x11_window_tools::watchActiveWindow([this] { activeWindowChanged(); });
    withdrawalWait_.setSingleShot(true);
    withdrawalWait_.setInterval(kWithdrawalWaitMs);
    QObject::connect(&withdrawalWait_, &QTimer::timeout, this, [this] {
        awaitingWithdrawal_ = false;
        if (wanted_) mapAndActivate();
    });
    // Key presses reach the focused child first; watching the whole application
    // lets the panel's handler see them before the search field does.
    qApp->installEventFilter(this);
}

HistoryPanel::~HistoryPanel() { qApp->removeEventFilter(this); }

void HistoryPanel::setContent(QWidget* content) {
    content->setParent(this);
    layout()->addWidget(content);
}

Rect HistoryPanel::frame() const { return toBottomLeft(geometry()); }

void HistoryPanel::setFrameOrigin(Point origin) { move(toTopLeft(origin, height())); }

void HistoryPanel::showAsKey() {
    if (makeContent_) setContent(std::exchange(makeContent_, nullptr)());
    wanted_ = true;
    hadFocus_ = false;
    if (!managedStateWatcher_) {
        managedStateWatcher_ = x11_window_tools::watchManagedState(winId(), [this] { managedStateChanged(); });
    }
    if (awaitingWithdrawal_) {
        if (!withdrawalWait_.isActive()) withdrawalWait_.start();
        return;
    }
    mapAndActivate();
}

void HistoryPanel::mapAndActivate() {
    withdrawalWait_.stop();
    if (!QWidget::isVisible()) {
        winId();  // the native window exists, so its properties can be set before mapping
        x11_window_tools::showOnAllWorkspaces(*this);
        // Until the window manager manages the new window, an activation request
        // for it is dropped; it is sent once WM_STATE says so.
        activationDue_ = true;
    }
    show();
    raise();
    activateWindow();
    if (x11_window_tools::isManaged(winId()) == true) {
        activationDue_ = false;
        x11_window_tools::activateWindow(winId());
    }
    if (shownHandler_) shownHandler_();
}

void HistoryPanel::hide() {
    wanted_ = false;
    withdrawalWait_.stop();
    activationDue_ = false;
    if (!QWidget::isVisible()) return;
    QWidget::hide();
    awaitingWithdrawal_ = x11_window_tools::isManaged(winId()) == true;
}

void HistoryPanel::managedStateChanged() {
    const bool managed = x11_window_tools::isManaged(winId()) == true;
    if (awaitingWithdrawal_ && !managed) {
        awaitingWithdrawal_ = false;
        if (wanted_) mapAndActivate();
        return;
    }
    if (!managed && wanted_ && QWidget::isVisible()) {
        // The withdrawal of the last showing came after this showing's map
        // request (the wait for it ran out on a busy machine), and the window
        // manager may have dropped that request: asked again, it maps the window.
        activationDue_ = true;
        x11_window_tools::mapWindow(winId());
        return;
    }
    if (managed && activationDue_ && wanted_ && QWidget::isVisible()) {
        activationDue_ = false;
        // Qt's own request carries the time of the last event Qt saw, older than
        // the hotkey press, which the window manager may refuse as focus
        // stealing; this one comes as the user's own request.
        x11_window_tools::activateWindow(winId());
    }
}

void HistoryPanel::activeWindowChanged() {
    if (!QWidget::isVisible()) return;
    const auto active = x11_window_tools::isActiveWindow(winId());
    // Right after a quick hide and show the manager can still name the window
    // of the last showing as active: only a managed window counts as focused.
    if (active == true && x11_window_tools::isManaged(winId()) == true) hadFocus_ = true;
    // A window manager that moves the focus names no window active for a moment
    // (openbox does, between the old window's focus loss and the new one's
    // gain); on a busy machine that moment can outlast the panel's own focus
    // gain. Only a focus that really left the panel counts.
    if (active == false && hadFocus_ && x11_window_tools::hasInputFocus(winId()) != true) resignKey();
}

bool HistoryPanel::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return false;
    if (type == QEvent::MouseButtonPress) {
        // The rim resizes even where the content reaches the window's edge.
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::Edges edges = edgesAt(mapFromGlobal(mouse->globalPosition().toPoint()));
        return widget != this && mouse->button() == Qt::LeftButton && edges && windowHandle() &&
               windowHandle()->startSystemResize(edges);
    }
    if (!keyHandler_) return false;
    const auto key = translateKey(*static_cast<QKeyEvent*>(event));
    return keyHandler_(key.keyCode, key.modifierFlags);
}

bool HistoryPanel::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::WindowActivate:
            hadFocus_ = true;
            break;
        case QEvent::WindowDeactivate:
            // A deactivation left over from the last showing is not a loss of focus.
            if (hadFocus_) resignKey();
            break;
        case QEvent::Hide:
            // Also hidden by other means (the window manager closing it): then
            // the next hotkey press must show it, not hide it.
            wanted_ = false;
            hadFocus_ = false;
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void HistoryPanel::resignKey() {
    if (QWidget::isVisible() && resignKeyHandler_) resignKeyHandler_();
}

void HistoryPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor background = palette().color(QPalette::Window);
    if (translucent_) {
        painter.setRenderHint(QPainter::Antialiasing);
        background.setAlphaF(kBackgroundAlpha);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
        painter.fillPath(shape, background);
        painter.setPen(QColor(0, 0, 0, 40));
        painter.drawPath(shape);
    } else {
        painter.fillRect(rect(), background);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

Qt::Edges HistoryPanel::edgesAt(QPoint p) const {
    Qt::Edges edges;
    if (p.x() < kResizeBorder) edges |= Qt::LeftEdge;
    if (p.x() >= width() - kResizeBorder) edges |= Qt::RightEdge;
    if (p.y() < kResizeBorder) edges |= Qt::TopEdge;
    if (p.y() >= height() - kResizeBorder) edges |= Qt::BottomEdge;
    return edges;
}

void HistoryPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !windowHandle()) return QWidget::mousePressEvent(event);
    // Presses that no child took land here: the background moves the window,
    // its rim resizes it.
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    const bool started = edges ? windowHandle()->startSystemResize(edges) : windowHandle()->startSystemMove();
    if (!started) QWidget::mousePressEvent(event);
}

void HistoryPanel::mouseMoveEvent(QMouseEvent* event) {
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    if ((edges & Qt::LeftEdge && edges & Qt::TopEdge) || (edges & Qt::RightEdge && edges & Qt::BottomEdge)) {
        setCursor(Qt::SizeFDiagCursor);
    } else if ((edges & Qt::RightEdge && edges & Qt::TopEdge) || (edges & Qt::LeftEdge && edges & Qt::BottomEdge)) {
        setCursor(Qt::SizeBDiagCursor);
    } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
        setCursor(Qt::SizeHorCursor);
    } else if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
        setCursor(Qt::SizeVerCursor);
    } else {
        unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

}  // namespace quillbin::desktop
