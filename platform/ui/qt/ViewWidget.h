// Private to platform/ui: the Qt widget behind every View and the event
// conversions the widgets share.
#pragma once

#include "platform/ui/Event.h"
#include "platform/ui/View.h"

#include <QWidget>

class QInputEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace platform::ui::detail {

class ViewWidget : public QWidget {
public:
    explicit ViewWidget(View* view);
    View* view() const { return view_; }
    // Called by the view when it goes away first.
    void detachView() { view_ = nullptr; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool event(QEvent* e) override;

private:
    void sendMouse(QMouseEvent* e, EventType type, int clickCount);
    View* view_;   // the view owns this widget
};

// Private parts of View that the widgets need.
class ViewAccess {
public:
    static Point pointFromQt(const View& v, Point q) { return v.pointFromQt(q); }
    static Point pointToQt(const View& v, Point p) { return v.pointToQt(p); }
    static std::string toolTipAt(const View& v, Point p, Rect* rect);
    static bool cursorAt(const View& v, Point p, Cursor* cursor);
    static bool hasCursorRects(const View& v) { return !v.cursorRects_.empty(); }
    static void setWindow(View& v, Window* w) { v.setWindow(w); }
    static void placeWidget(View& v) { v.placeWidget(); }
    static ViewWidget* widgetOf(const View& v) { return v.widget_; }
};

unsigned modifiersFromQt(Qt::KeyboardModifiers m);
// A key event in our terms; false for keys we do not pass on (lone modifiers).
bool keyEventFromQt(const QKeyEvent* e, Event* out);
// The click count of a press: consecutive presses close in time and place count up.
int clickCountForPress(const QMouseEvent* e);
// Window coordinates of a point of the widget of `view`.
Point windowPointOf(const View& view, QPointF local);
Qt::CursorShape qtCursor(Cursor c);

}   // namespace platform::ui::detail
