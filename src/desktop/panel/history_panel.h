#pragma once

#include <QTimer>
#include <QWidget>

class QAbstractNativeEventFilter;

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/panel_window.h"

namespace quillbin::desktop {

// The floating history panel: a frameless, always-on-top tool window on every
// workspace, 460 × 540 to start and never smaller than 340 × 300, moved by
// dragging its background and resized from its edges. Hiding keeps it for the
// next showing. Every key press inside it goes to the key handler first.
class HistoryPanel final : public QWidget, public PanelWindow {
public:
    // Apple virtual key code and modifier flags; true when the key was used.
    using KeyHandler = std::function<bool(std::uint16_t keyCode, std::uint64_t modifierFlags)>;

    static constexpr QSize kInitialSize{460, 540};
    static constexpr QSize kMinimumSize{340, 300};

    HistoryPanel();
    ~HistoryPanel() override;

    void setKeyHandler(KeyHandler handler) { keyHandler_ = std::move(handler); }
    // Called when the panel loses the keyboard focus.
    void setResignKeyHandler(std::function<void()> handler) { resignKeyHandler_ = std::move(handler); }
    // Runs after each showing, for a desktop that places the window itself
    // (GNOME Shell, through Quillbin's extension).
    void setShownHandler(std::function<void()> handler) { shownHandler_ = std::move(handler); }
    // The content fills the window.
    void setContent(QWidget* content);
    // The content made by `make` just before the panel is first shown: its
    // widgets cost start-up time and memory that a session that never opens
    // the panel need not pay.
    void setContentWhenFirstShown(std::function<QWidget*()> make) { makeContent_ = std::move(make); }

    // PanelWindow, in bottom-left screen coordinates.
    Rect frame() const override;
    void setFrameOrigin(Point origin) override;
    // Shown, or about to be: a hotkey press in between hides it again.
    bool isVisible() const override { return wanted_; }
    void showAsKey() override;
    void hide() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Qt::Edges edgesAt(QPoint position) const;
    void resignKey();
    void activeWindowChanged();
    void managedStateChanged();
    void mapAndActivate();

    KeyHandler keyHandler_;
    std::function<void()> resignKeyHandler_;
    std::function<QWidget*()> makeContent_;
    std::function<void()> shownHandler_;
    bool translucent_ = false;
    // The panel is meant to be on screen (what the hotkey toggles).
    bool wanted_ = false;
    // The window manager still manages the window of the last showing. A map
    // request sent before it has withdrawn that window is lost by some window
    // managers: they finish the withdrawal after the request and the window
    // stays unmapped while everything here takes it as shown. So a showing
    // waits for the withdrawal (WM_STATE goes), or for kWithdrawalWait.
    bool awaitingWithdrawal_ = false;
    QTimer withdrawalWait_;
    // Asked of the window manager once it manages this showing's window.
    bool activationDue_ = false;
    // Set once the panel has had the focus since it was last shown: only then
    // does a change of the active window mean that it lost it.
    bool hadFocus_ = false;
    // The window manager's active window, watched besides Qt's activation
    // events, which a quick hide and show can leave out.
    std::unique_ptr<QAbstractNativeEventFilter> activeWindowWatcher_;
    std::unique_ptr<QAbstractNativeEventFilter> managedStateWatcher_;
};

}  // namespace quillbin::desktop
