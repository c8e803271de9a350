/*
 * Polls from a timer until the tray has dealt with the icon, then reports once. Each tick with the
 * icon visible looks for Qt's tray widget, asks the X server where that window sits and compares
 * the answer with the last one. The handler owns this state, so separate waits are independent,
 * and it needs a running event loop.
 */
#include "desktop/tray/tray_readiness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace quillbin::desktop {

namespace {

constexpr int kPollMilliseconds = 5;
constexpr qint64 kGiveUpMilliseconds = 10'000;

// Qt's XEmbed tray icon is a top-level widget of its own class; a
// StatusNotifierItem has none.
QWidget* xembedIconWidget() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0) return widget;
    }
    return nullptr;
}

// The widget's rectangle on the root window once a tray has reparented it.
std::optional<QRect> embeddedRect(QWidget& widget) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !widget.isVisible()) return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    const auto window = static_cast<xcb_window_t>(widget.winId());
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
    // A parent other than the root means another window has taken the icon in; a failed query
    // counts as not yet.
    if (!tree || tree->parent == tree->root) return std::nullopt;
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, tree->root, 0, 0),
                                        nullptr),
        &std::free);
    if (!geometry || !origin || geometry->width < 2) return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

}  // namespace

void whenTrayIconSettled(QSystemTrayIcon& icon, int settleMilliseconds,
                         std::function<void(std::optional<QRect>)> ready) {
    // Child of the icon: if the icon is destroyed first, the timer goes too and the callback never
    // comes.
    auto* timer = new QTimer(&icon);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // The rectangle last seen, and since when it has not changed.
    auto last = std::make_shared<std::optional<QRect>>();
    auto steady = std::make_shared<QElapsedTimer>();
    timer->setInterval(kPollMilliseconds);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, clock, last, steady, settleMilliseconds, &icon, ready = std::move(ready)] {
                         const bool late = clock->elapsed() >= kGiveUpMilliseconds;
                         if (!icon.isVisible() && !late) return;
                         QWidget* widget = xembedIconWidget();
                         std::optional<QRect> rect = widget ? embeddedRect(*widget) : std::nullopt;
                         // A widget without a rectangle is still waiting to be embedded. Without a
                         // widget there is nothing to measure, and the empty result goes out on
                         // this tick.
                         if (widget && !rect && !late) return;
                         // The first rectangle differs from the empty start value, so the steady
                         // clock is running before it is read below. With a settle time of 50 ms,
                         // a move seen at 40 ms delays the report to 90 ms or later.
                         if (rect != *last) {
                             *last = rect;
                             steady->start();
                         }
                         if (rect && steady->elapsed() < settleMilliseconds && !late) return;
                         // Stopped before the callback, so a nested event loop in there cannot
                         // trigger a second report; deletion is deferred because this handler
                         // belongs to the timer.
                         timer->stop();
                         timer->deleteLater();
                         ready(rect);
                     });
    timer->start();
}

void whenTrayIconShown(QSystemTrayIcon& icon, std::function<void(std::optional<QRect>)> ready) {
    whenTrayIconSettled(icon, 0, std::move(ready));
}

}  // namespace quillbin::desktop
