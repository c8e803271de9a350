#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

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
    // The content fills the window.
    void setContent(QWidget* content);

    // PanelWindow, in bottom-left screen coordinates.
    Rect frame() const override;
    void setFrameOrigin(Point origin) override;
    bool isVisible() const override { return QWidget::isVisible(); }
    void showAsKey() override;
    void hide() override { QWidget::hide(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Qt::Edges edgesAt(QPoint position) const;

    KeyHandler keyHandler_;
    std::function<void()> resignKeyHandler_;
    bool translucent_ = false;
};

}  // namespace quillbin::desktop
