// Private to platform/ui: the top-level Qt widget behind every Window.
#pragma once

#include "platform/ui/Window.h"

#include <QWidget>

class QMenuBar;

namespace platform::ui::detail {

class WindowWidget : public QWidget {
public:
    WindowWidget(Window* window, Qt::WindowFlags flags);
    Window* window() const { return window_; }
    void detachWindow() { window_ = nullptr; }
    QMenuBar* menuBar() const { return menuBar_; }
    // Builds or drops the menu bar from the application's main menu.
    void rebuildMenuBar(bool wanted);
    // Closes without asking the window.
    void closeQuietly();

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    // Tab and Shift+Tab: the window's own chain (its fields, lists and buttons).
    bool focusNextPrevChild(bool next) override;
    // A Command-click on the menu bar strip outside its menus.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // A Command-click outside every view at the widget's point: the
    // window's event (which shows its path menu).
    void commandClickOutsideViews(QPointF at, Qt::KeyboardModifiers modifiers);

    Window* window_;   // the window owns this widget
    QMenuBar* menuBar_ = nullptr;
    bool quietly_ = false;
};

class WindowAccess {
public:
    static WindowWidget* widget(const Window& w) { return w.widget_; }
    static void activated(Window& w) { w.widgetActivated(); }
    static bool closeRequested(Window& w) { return w.widgetCloseRequested(); }
    static void resized(Window& w) { w.widgetResized(); }
    static void moved(Window& w) { w.widgetMoved(); }
    static void miniaturizedChanged(Window& w, bool flag) { w.widgetMiniaturizedChanged(flag); }
    // Hands an event from the toolkit to the window's tracking loop, else
    // to the application to dispatch.
    static void deliver(Window& w, const Event& e);
};

// The window whose widget holds this widget (nullptr for other widgets).
Window* windowOfWidget(QWidget* w);

}   // namespace platform::ui::detail
