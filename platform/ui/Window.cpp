/*
 * Puts a window with lower-left coordinates on top of a Qt top-level widget, and moves events
 * between the two. Input reaches WindowWidget, becomes an Event and goes through the application;
 * sendEvent then offers it to the command handler before the view under the pointer or the first
 * responder. Geometry runs both ways: placeWidget notes the size the program asked for, so that
 * widgetResized can tell a user's resize from its own, and placeContent fits the menu bar, the
 * toolbar and the content view into the widget. Functions that call out to handlers first take a
 * counted reference to the window, since a handler may drop the last other one.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Actions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ButtonCell.h"
#include "platform/ui/CommandEvent.h"
#include "platform/ui/FieldEditor.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/MenuSupport.h"
#include "platform/ui/qt/Mnemonics.h"
#include "platform/ui/qt/Painting.h"
#include "platform/ui/qt/Resources.h"
#include "platform/ui/qt/ViewWidget.h"
#include "platform/ui/qt/WindowWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QIcon>
#include <QPixmap>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>

namespace platform::ui {

namespace detail {

namespace {

// How far a window shown over another one of the program is moved.
constexpr int kCascadeStep = 22;

// Builds the window flags for a style. The borderless test compares the whole mask, so a single
// further style bit gives the window a title bar.
Qt::WindowFlags flagsFor(unsigned style, bool floating) {
    Qt::WindowFlags f = Qt::Window;
    // Assigns instead of adding: Tool takes the place of Window as the window's type. The hints
    // that follow are added to whichever type was chosen.
    if (style & UtilityWindowMask) f = Qt::Tool;
    if (style == BorderlessWindowMask) {
        f |= Qt::FramelessWindowHint;
    } else {
        // CustomizeWindowHint turns off Qt's default decorations, so the title bar gets just the
        // buttons the style names. Without it a window that is not closable would still show a
        // close button.
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (style & ClosableWindowMask) f |= Qt::WindowCloseButtonHint;
        if (style & MiniaturizableWindowMask) f |= Qt::WindowMinimizeButtonHint;
        if (style & ResizableWindowMask) f |= Qt::WindowMaximizeButtonHint;
    }
    if (floating) f |= Qt::WindowStaysOnTopHint;
    return f;
}

// The height that turns Qt's downward y into the upward y used here and back. frame() and
// setFrame() must both go through it, or a saved frame would come back at another height. Without
// a screen it answers a fixed height, so the arithmetic still works.
double screenHeight() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 768;
}

// The letter of a menu title that Alt opens it with: its first letter or
// digit that no title before it took (none when every one is taken).
QChar mnemonicLetter(const QString& title, QString& taken) {
    for (QChar c : title) {
        if (!c.isLetterOrNumber()) continue;
        QChar lower = c.toLower();
        if (taken.contains(lower)) continue;
        // The caller hands the same string in for each title, so letters add up over the bar:
        // after "File" has taken f, "Format" gets o.
        taken += lower;
        return lower;
    }
    return {};
}

// The text a menu title shows: the toolkit's form has its '&' doubled and
// a lone '&' before a mnemonic letter.
QString shownTitle(const QString& toolkitTitle) {
    QString out;
    // "R&&D" gives "R&D" and "&File" gives "File". A lone '&' at the end is dropped too, since no
    // character follows it.
    for (qsizetype i = 0; i < toolkitTitle.size(); ++i) {
        if (toolkitTitle[i] != QLatin1Char('&'))
            out += toolkitTitle[i];
        else if (i + 1 < toolkitTitle.size() && toolkitTitle[i + 1] == QLatin1Char('&'))
            out += toolkitTitle[++i];
    }
    return out;
}

// The title as the bar shows it: its own '&' doubled, the mnemonic letter
// marked at its first place.
QString withMnemonic(const QString& title, QChar letter) {
    QString out;
    // A null letter counts as marked already, so no mnemonic is put in. With the letter s, "Save &
    // Send" becomes "&Save && Send": the first s is marked, the second left alone.
    bool marked = letter.isNull();
    for (QChar c : title) {
        if (c == QLatin1Char('&')) {
            out += QStringLiteral("&&");
            continue;
        }
        if (!marked && c.toLower() == letter) {
            out += QLatin1Char('&');
            marked = true;
        }
        out += c;
    }
    return out;
}

}   // namespace

// The background is filled from the palette, which is where Window::setBackgroundColor puts its
// colour. With WA_QuitOnClose off, closing this widget does not count towards Qt's quitting after
// the last window.
WindowWidget::WindowWidget(Window* window, Qt::WindowFlags flags) : QWidget(nullptr, flags), window_(window) {
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_QuitOnClose, false);
}

// Makes, refills or removes the window's menu bar. It does not move anything: the bar's height may
// have changed, so callers place the window and its content afterwards.
void WindowWidget::rebuildMenuBar(bool wanted) {
    Ref<Menu> main = Application::shared().mainMenu();
    if (!wanted || !main) {
        if (menuBar_) {
            delete menuBar_;
            menuBar_ = nullptr;
        }
        return;
    }
    if (!menuBar_) {
        menuBar_ = new QMenuBar(this);
        // A native bar could live outside the window. This one has to be a child widget, because
        // menuBarHeight() and placeContent() reserve room for it at the top.
        menuBar_->setNativeMenuBar(false);
        menuBar_->installEventFilter(this);
    }
    menuBar_->clear();
    // clear() takes the actions out of the bar but leaves the QMenu children of the last build
    // alive. Deleting them also ends their Follower objects and the connections made with them as
    // context.
    for (QMenu* old : menuBar_->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) delete old;
    // Every window's bar has menus of its own holding the main menu's items
    // (their actions shared): a menu shared by several bars would be one
    // object that assistive technologies lose with the first bar that goes
    // (a dialog's), and the items' keys stay live in every window.
    QString taken;
    for (const auto& item : main->items()) {
        if (!item->submenu()) continue;
        Ref<Menu> shared = item->submenu();
        QMenu* original = MenuAccess::qmenu(*shared);
        const QChar letter = mnemonicLetter(shownTitle(original->title()), taken);
        auto* own = new QMenu(withMnemonic(shownTitle(original->title()), letter), menuBar_);
        // Mirrors the shared menu into this bar's own one. The actions themselves are shared, not
        // copied, so it first takes the old ones out without deleting them. The letter is fixed at
        // the build, so a changed title keeps its mnemonic if it still contains that letter.
        auto sync = [own, original, letter] {
            for (QAction* a : own->actions()) own->removeAction(a);
            own->addActions(original->actions());
            own->setTitle(withMnemonic(shownTitle(original->title()), letter));
            own->menuAction()->setEnabled(original->menuAction()->isEnabled());
            own->menuAction()->setVisible(original->menuAction()->isVisible());
        };
        sync();
        // Items added, removed or changed later follow.
        class Follower final : public QObject {
        public:
            Follower(QObject* parent, std::function<void()> fn) : QObject(parent), fn_(std::move(fn)) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::ActionAdded || e->type() == QEvent::ActionRemoved) fn_();
                // False lets the shared menu handle its own event as well.
                return false;
            }

        private:
            std::function<void()> fn_;
        };
        // The follower is a child of the bar's menu, so it goes with it, and Qt drops the event
        // filter of a deleted object. The shared menu therefore does not call into a menu that a
        // rebuild has deleted.
        original->installEventFilter(new Follower(own, sync));
        // The menu's title, enabled state and visibility live in its menuAction, which reports
        // their changes here. Naming `own` as the context ends the connection when that menu is
        // deleted.
        QObject::connect(original->menuAction(), &QAction::changed, own, sync);
        // Opened, the menu brings its items up to date as the shared one does.
        Weak<Menu> weak = shared;
        QObject::connect(own, &QMenu::aboutToShow, [weak] {
            if (Ref<Menu> m = weak.lock()) m->update();
        });
        menuBar_->addMenu(own);
    }
    menuBar_->show();
}

// Closes the widget without asking the Window: closeEvent sees the flag and accepts. The flag is
// cleared afterwards, so that a later close by the user is asked about again.
void WindowWidget::closeQuietly() {
    quietly_ = true;
    close();
    quietly_ = false;
}

void WindowWidget::closeEvent(QCloseEvent* e) {
    if (quietly_ || !window_) {
        e->accept();
        return;
    }
    // The event is refused whatever the window decides. A window that agrees to close hides its
    // widget itself through orderOut(), so Qt must not close it a second time.
    e->ignore();
    Ref<Window> keep = window_->selfAs<Window>();
    WindowAccess::closeRequested(*window_);
}

void WindowWidget::keyPressEvent(QKeyEvent* e) {
    Event ev;
    // A key that has no Event form is left to Qt's default handling, as is one that comes when no
    // Window is attached.
    if (!window_ || !keyEventFromQt(e, &ev)) return QWidget::keyPressEvent(e);
    Ref<Window> keep = window_->selfAs<Window>();
    ev.setWindow(window_);
    WindowAccess::deliver(*window_, ev);
}

void WindowWidget::keyReleaseEvent(QKeyEvent* e) {
    Event ev;
    if (!window_ || !keyEventFromQt(e, &ev)) return QWidget::keyReleaseEvent(e);
    Ref<Window> keep = window_->selfAs<Window>();
    // The converted event is built again with the type KeyUp; its characters, modifiers and repeat
    // flag are carried over.
    ev = Event::key(EventType::KeyUp, ev.characters(), ev.modifierFlags(), ev.charactersIgnoringModifiers(),
                    ev.isARepeat(), window_);
    WindowAccess::deliver(*window_, ev);
}

void WindowWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (window_) WindowAccess::resized(*window_);
}

void WindowWidget::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    if (window_) WindowAccess::moved(*window_);
}

void WindowWidget::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (!window_) return;
    // ActivationChange comes for gaining and for losing activation; only the gain is passed on.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        // The menus' titles are shared by every window's bar: the bar of the
        // window coming to the front takes them again, so that assistive
        // technologies find them there after another window's bar had them.
        WindowAccess::activated(*window_);
    }
    if (e->type() == QEvent::WindowStateChange) {
        // Compares the minimized bit before and after, so that maximizing or going full screen,
        // which send the same event type, are not reported as miniaturizing.
        bool was = static_cast<QWindowStateChangeEvent*>(e)->oldState() & Qt::WindowMinimized;
        if (was != isMinimized()) WindowAccess::miniaturizedChanged(*window_, isMinimized());
    }
}

namespace {

// The toolkit's own widget that takes the keys for a view drawn by the
// toolkit (a list, a text view), not counting its subviews' widgets.
QWidget* nativeFocusTarget(View& v) {
    QWidget* vw = ViewAccess::widgetOf(v);
    if (!vw || !vw->isEnabled()) return nullptr;
    std::vector<QWidget*> todo;
    for (QObject* o : vw->children())
        if (auto* c = qobject_cast<QWidget*>(o)) todo.push_back(c);
    // Searches breadth first through a list that grows during the loop, hence the index: push_back
    // may move the elements and would invalidate an iterator.
    for (size_t i = 0; i < todo.size(); ++i) {
        QWidget* c = todo[i];
        // Skipping happens before the children are queued, so a subview's widget hides everything
        // below it from the search. Otherwise a container would claim the focus of a field inside
        // one of its subviews.
        if (dynamic_cast<ViewWidget*>(c) || c->isWindow()) continue;
        // Asks isHidden() and not isVisible(): in a window not shown yet no widget is visible, but
        // its editor should still be found.
        if ((c->focusPolicy() & Qt::TabFocus) && c->isEnabled() && !c->isHidden()) return c;
        for (QObject* o : c->children())
            if (auto* cc = qobject_cast<QWidget*>(o)) todo.push_back(cc);
    }
    return nullptr;
}

}   // namespace

namespace {

// The views that Tab reaches: fields, lists and the buttons a user presses,
// shown and enabled.
bool takesTab(View& v) {
    // Buttons are asked for separately below, because one that does not accept first responder
    // should still be reached by Tab. One with a transparent cell is passed over.
    if (v.acceptsFirstResponder() || nativeFocusTarget(v)) return true;
    auto* b = dynamic_cast<Button*>(&v);
    if (!b || !b->isEnabled()) return false;
    Ref<ButtonCell> cell = b->buttonCell();
    return cell && !cell->isTransparent();
}

// Collects superviews before their subviews. A hidden view ends the descent, so nothing inside it
// is reached either.
void collectTabViews(View& v, std::vector<View*>& out) {
    if (v.isHidden()) return;
    if (takesTab(v)) out.push_back(&v);
    for (const auto& s : v.subviews()) collectTabViews(*s, out);
}

}   // namespace

// Moves the focus to the next or previous view that takes Tab, going round at the ends. The chain
// is built anew for each key press, so views shown, hidden or moved in between need no
// bookkeeping.
bool WindowWidget::focusNextPrevChild(bool next) {
    if (!window_ || !window_->contentView()) return QWidget::focusNextPrevChild(next);
    Ref<Window> keep = window_->selfAs<Window>();
    std::vector<View*> chain;
    collectTabViews(*window_->contentView(), chain);
    if (chain.empty()) return QWidget::focusNextPrevChild(next);
    // The order on screen: top to bottom, then left to right.
    auto place = [this](View* v) {
        // Maps to window coordinates, since views in different superviews have positions that
        // cannot be compared directly. Pairs compare y first: a view at y 40, x 200 comes before
        // one at y 41, x 10.
        QPoint p = ViewAccess::widgetOf(*v)->mapTo(this, QPoint(0, 0));
        return std::pair<int, int>(p.y(), p.x());
    };
    // Views at the same place, such as a container and a subview filling it, keep the order of the
    // hierarchy.
    std::stable_sort(chain.begin(), chain.end(), [&](View* a, View* b) { return place(a) < place(b); });
    // Where the focus is: the first responder, or the view holding the
    // focused native editor.
    View* current = dynamic_cast<View*>(window_->firstResponder());
    if (QWidget* f = focusWidget()) {
        for (View* v : chain)
            if (QWidget* vw = ViewAccess::widgetOf(*v); vw == f || vw->isAncestorOf(f)) current = v;
    }
    auto at = std::find(chain.begin(), chain.end(), current);
    int n = int(chain.size());
    // Adding n - 1 steps back without a negative remainder. With three views, back from index 0
    // gives (0 + 2) % 3 = 2, and forward from 2 gives 3 % 3 = 0. With no current view in the
    // chain, Tab starts at the first and Shift-Tab at the last.
    int i = at == chain.end() ? (next ? 0 : n - 1) : (int(at - chain.begin()) + (next ? 1 : n - 1)) % n;
    View* old = current;
    window_->makeFirstResponder(chain[size_t(i)]);
    // Both views are drawn again, since how they show the focus may have changed.
    if (old) old->setNeedsDisplay();
    chain[size_t(i)]->setNeedsDisplay();
    return true;
}

void WindowWidget::mousePressEvent(QMouseEvent* e) {
    // A click on the window outside every view (the menu bar strip); with
    // Command it goes through the application as the window's event (the
    // path menu: no view is under it).
    QWidget::mousePressEvent(e);
    if (!window_) return;
    if (!window_->isKeyWindow()) window_->makeKeyWindow();
    // Qt's ControlModifier is what counts as Command here.
    if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier))
        commandClickOutsideViews(e->position(), e->modifiers());
}

// Covers the empty part of the menu bar, whose presses go to the bar and not to the window's
// widget. A press on a title has an action under it and is left to the bar; the handled press is
// swallowed by answering true.
bool WindowWidget::eventFilter(QObject* watched, QEvent* e) {
    if (watched == menuBar_ && menuBar_ && e->type() == QEvent::MouseButtonPress && window_) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton && (m->modifiers() & Qt::ControlModifier) &&
            !menuBar_->actionAt(m->position().toPoint())) {
            if (!window_->isKeyWindow()) window_->makeKeyWindow();
            commandClickOutsideViews(menuBar_->mapTo(this, m->position()), m->modifiers());
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void WindowWidget::commandClickOutsideViews(QPointF at, Qt::KeyboardModifiers modifiers) {
    Ref<Window> keep = window_->selfAs<Window>();
    // Turns the y axis over: in a widget 300 high, a click 10 below the top gets y 290. That lies
    // above the content view, so sendEvent finds no view there and opens the path menu.
    Event ev = Event::mouse(EventType::LeftMouseDown, Point{at.x(), double(height()) - at.y()},
                            modifiersFromQt(modifiers), 1, window_);
    WindowAccess::deliver(*window_, ev);
}

void WindowAccess::deliver(Window&, const Event& e) {
    // A tracking loop that is waiting for the event gets it first; when it takes it, the event
    // does not go through sendEvent as well. The window is not needed here, as the event carries
    // it.
    if (Application::shared().takeTrackedEvent(e)) return;
    Application::shared().sendEvent(e);
}

Window* windowOfWidget(QWidget* w) {
    if (!w) return nullptr;
    // Goes up to the widget's top level and answers null when that is not one of these windows,
    // for instance a popup or a plain Qt dialog.
    if (auto* ww = dynamic_cast<WindowWidget*>(w->window())) return ww->window();
    return nullptr;
}

}   // namespace detail

using detail::WindowWidget;

// Transient drawings above the views (a rubber band): a widget over the
// whole window that lets the mouse through and paints what it was given.
struct Window::Overlay final : QWidget {
    explicit Overlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without a background of its own the overlay leaves the views showing wherever the
        // picture is transparent.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    // Hides the overlay as well, which snapshot() uses to tell that there is nothing to add;
    // drawInOverlay() shows it again.
    void clear() {
        picture = QImage();
        hide();
    }
    QImage picture;   // window-sized, transparent where nothing was drawn

protected:
    void paintEvent(QPaintEvent*) override {
        if (picture.isNull()) return;
        QPainter p(this);
        p.drawImage(0, 0, picture);
    }
};

Window::Window() : Window(Rect(100, 100, 400, 300), kDefaultStyle) {}

// The rectangle given is that of the content: the menu bar's height is added above it, so the
// views get the size asked for.
Window::Window(const Rect& contentRect, unsigned styleMask) : styleMask_(styleMask) {
    // Must come before any widget is made, because Qt needs its application object first.
    detail::ensureApplication();
    Actions::registerOnce<Window>({
        Selector::method<Window>("performClose:", &Window::performClose),
        Selector::method<Window>("miniaturize:", &Window::miniaturize),
    });
    widget_ = new WindowWidget(this, detail::flagsFor(styleMask, false));
    widget_->rebuildMenuBar(!(styleMask & UtilityWindowMask) && styleMask != BorderlessWindowMask);
    // Remembers which main menu the bar was built from, so that orderIn() can tell whether it
    // changed while the window was off the screen.
    menuGeneration_ = Application::shared().mainMenuGeneration();
    setContentView(std::make_shared<View>(Rect(Point{}, contentRect.size)));
    double mb = menuBarHeight();
    // The distance from the top of the screen to the top of the content. With a screen 1080 high,
    // the default rectangle gives 1080 - (100 + 300) = 680; a bar of 24 then puts the widget at y
    // 656 with a height of 324.
    double y = detail::screenHeight() - (contentRect.origin.y + contentRect.size.height);
    placeWidget(int(std::lround(contentRect.origin.x)), int(std::lround(y - mb)),
                int(std::lround(contentRect.size.width)), int(std::lround(contentRect.size.height + mb)));
    placeContent();
    // Comes after the placing, since it freezes the size the widget has at that moment. Borderless
    // windows are left free, as they are in setFrame().
    if (!(styleMask & ResizableWindowMask) && styleMask != BorderlessWindowMask) widget_->setFixedSize(widget_->size());
}

// Undoes the ties before the widget goes. The application hears of it first, so that it can forget
// the window while it is still whole.
Window::~Window() {
    Application::shared().windowWillGoAway(this);
    if (toolbar_) toolbar_->attachToWindow(nullptr);
    if (contentView_) {
        contentView_->setWindow(nullptr);
        contentView_->widget_->hide();
        // Others may still hold the content view. Taken out of the window's widget, its own widget
        // is not deleted along with it as a child.
        contentView_->widget_->setParent(nullptr);
    }
    if (widget_) {
        // From here on events caused by the deletion find no Window to call.
        widget_->detachWindow();
        widget_->rebuildMenuBar(false);
        delete widget_;
    }
}

// The room above the content: the menu bar and the toolbar together, despite the name. A menu bar
// of 24 and a toolbar of 40 give 64. It changes with either bar, so callers that need the old
// content size must read it before changing them.
double Window::menuBarHeight() const {
    QMenuBar* mb = widget_ ? widget_->menuBar() : nullptr;
    return (mb ? mb->sizeHint().height() : 0) + (toolbar_ ? toolbar_->barHeight() : 0);
}

void Window::setToolbar(const Ref<Toolbar>& toolbar) {
    if (toolbar_ == toolbar) return;
    // Taken before the switch, since toolbarHeightChanged() needs the height the window was laid
    // out with.
    const double old = toolbar_ ? toolbar_->barHeight() : 0;
    if (toolbar_) toolbar_->attachToWindow(nullptr);
    // A toolbar belongs to one window at a time. The window that had it gives it up first and
    // shrinks by its height.
    if (toolbar && toolbar->window_) toolbar->window_->setToolbar(nullptr);
    toolbar_ = toolbar;
    if (toolbar_) toolbar_->attachToWindow(this);
    toolbarHeightChanged(old);
}

// Lets the window grow or shrink by the change so that the content keeps its height: 500 high
// without a toolbar becomes 540 with one of 40.
void Window::toolbarHeightChanged(double oldHeight) {
    const double now = toolbar_ ? toolbar_->barHeight() : 0;
    QRect g = widget_->geometry();
    if (now != oldHeight) {
        // The top edge stays where it is.
        int h = std::max(0, int(std::lround(g.height() - oldHeight + now)));
        // A fixed window's limits must be moved first, or Qt would hold the new geometry to the
        // old size.
        if (!(styleMask_ & ResizableWindowMask)) widget_->setFixedSize(g.width(), h);
        placeWidget(g.x(), g.y(), g.width(), h);
    }
    // Needed even when the height is the same: a new toolbar of equal height still has to be put
    // in its place.
    placeContent();
}

void Window::mainMenuDidChange() {
    menuGeneration_ = Application::shared().mainMenuGeneration();
    // Read before the rebuild, because contentRect() subtracts the height of the present bar. Read
    // afterwards, it would no longer give the content height to be kept.
    Rect content = contentRect();
    widget_->rebuildMenuBar(!(styleMask_ & UtilityWindowMask) && styleMask_ != BorderlessWindowMask && !isSheet());
    double mb = menuBarHeight();
    QRect g = widget_->geometry();
    // The bottom edge stays and the top moves, so the content does not shift on the screen. A
    // window at y 100, 324 high with a bar of 24, ends at 424; a bar of 30 makes it 330 high at y
    // 94.
    int bottom = g.y() + g.height();
    int h = int(std::lround(content.size.height + mb));
    if (!(styleMask_ & ResizableWindowMask)) widget_->setFixedSize(g.width(), h);
    placeWidget(g.x(), bottom - h, g.width(), h);
    placeContent();
}

// Lays out the widget from the top: menu bar, toolbar, then the content view over the rest, at no
// less than zero height. To be called whenever the widget's size or the height of a bar changes.
void Window::placeContent() {
    if (!contentView_) return;
    double mb = menuBarHeight();
    QMenuBar* bar = widget_->menuBar();
    const double menuHeight = bar ? bar->sizeHint().height() : 0;
    if (bar) bar->setGeometry(0, 0, widget_->width(), int(menuHeight));
    if (toolbar_) toolbar_->placeBar(menuHeight, widget_->width());
    auto* cw = contentView_->widget_;
    cw->setGeometry(0, int(mb), widget_->width(), std::max(0, widget_->height() - int(mb)));
    Rect f(Point{}, Size{double(widget_->width()), std::max(0.0, widget_->height() - mb)});
    // Only a real change goes through setFrame(), which spares the views needless resizing.
    if (contentView_->frame() != f) contentView_->setFrame(f);
    // Set again so that the place under the bars holds, whatever setFrame() did to the widget.
    cw->setGeometry(0, int(mb), widget_->width(), std::max(0, widget_->height() - int(mb)));
}

void Window::setContentView(const Ref<View>& view) {
    if (contentView_ == view) return;
    if (contentView_) {
        // The first responder may be inside the view that leaves; it is dropped while the old
        // hierarchy is still attached to the window.
        if (firstResponder_ && firstResponder_ != this) makeFirstResponder(nullptr);
        contentView_->setWindow(nullptr);
        contentView_->widget_->hide();
        contentView_->widget_->setParent(nullptr);
    }
    contentView_ = view;
    // Null is allowed and leaves the window without content; the other methods check for it.
    if (!view) return;
    view->removeFromSuperview();
    view->widget_->setParent(widget_);
    view->setWindow(this);
    placeContent();
    // Qt hides a widget whose parent changes, so it has to be shown again unless the view itself
    // is hidden.
    view->widget_->setVisible(!view->isHidden());
}

void Window::setTitle(const std::string& title) {
    title_ = title;
    // "[*]" is Qt's placeholder for the mark of a modified document. It shows nothing until
    // setDocumentEdited(true) sets the modified flag.
    widget_->setWindowTitle(detail::qs(title) + "[*]");
}

void Window::setTitleWithRepresentedFilename(const std::string& path) {
    representedFilename_ = path;
    std::string name = path;
    auto slash = name.find_last_of('/');
    // "/a/b.txt" gives the title "b.txt". A path ending in a slash has no name after it and is
    // shown whole.
    if (slash != std::string::npos && slash + 1 < name.size()) name = name.substr(slash + 1);
    setTitle(name);
    widget_->setWindowFilePath(detail::qs(path));
}

void Window::setBackgroundColor(const Color& c) {
    QPalette pal = widget_->palette();
    pal.setColor(QPalette::Window, detail::qcolor(c));
    widget_->setPalette(pal);
}

// The widget's area without the window manager's title bar, but with the menu bar and toolbar in
// it. On a screen 1080 high, a widget at y 656 with height 324 has its origin at y 100.
Rect Window::frame() const {
    QRect g = widget_->geometry();
    return Rect(g.x(), detail::screenHeight() - (g.y() + g.height()), g.width(), g.height());
}

// Places the window by its lower left corner. The limits apply to the content, so the bars' height
// is taken off before clamping and put back after: a frame 100 high with bars of 24 and a minimum
// of 200 becomes 224 high. The minimum must not exceed the maximum, as std::clamp requires.
void Window::setFrame(const Rect& frame, bool display) {
    double mb = menuBarHeight();
    Size s{std::clamp(frame.size.width, minSize_.width, maxSize_.width),
           std::clamp(frame.size.height - mb, minSize_.height, maxSize_.height) + mb};
    int x = int(std::lround(frame.origin.x));
    // Uses the clamped height, so that the bottom edge stays where it was asked for and the top
    // gives way.
    int y = int(std::lround(detail::screenHeight() - (frame.origin.y + s.height)));
    if (!(styleMask_ & ResizableWindowMask) && styleMask_ != BorderlessWindowMask)
        widget_->setFixedSize(int(std::lround(s.width)), int(std::lround(s.height)));
    placeWidget(x, y, int(std::lround(s.width)), int(std::lround(s.height)));
    placeContent();
    if (display) this->display();
}

void Window::placeWidget(int x, int y, int w, int h) {
    // Noted before setGeometry(), which may deliver the resize event before it returns.
    // widgetResized() would otherwise take the program's own change for the user's.
    placedSize_ = Size{double(w), double(h)};
    widget_->setGeometry(x, y, w, h);
}

void Window::setFrameOrigin(Point origin) {
    Rect f = frame();
    f.origin = origin;
    setFrame(f, false);
}

void Window::setFrameTopLeftPoint(Point topLeft) {
    Rect f = frame();
    f.origin = Point{topLeft.x, topLeft.y - f.size.height};
    setFrame(f, false);
}

Rect Window::contentRect() const { return contentRectForFrameRect(frame()); }

// The bars lie above the content, so both rectangles share their lower left corner and only the
// height differs. contentRectForFrameRect() is the way back, stopping at zero height.
Rect Window::frameRectForContentRect(const Rect& content) const {
    Rect f = content;
    f.size.height += menuBarHeight();
    return f;
}

Rect Window::contentRectForFrameRect(const Rect& frame) const {
    Rect c = frame;
    c.size.height = std::max(0.0, c.size.height - menuBarHeight());
    return c;
}

void Window::setContentSize(Size size) {
    Rect f = frame();
    // Keeps the top edge in place: a frame from y 100 to 424 whose height becomes 524 starts at y
    // -100.
    double top = f.maxY();
    f.size = Size{size.width, size.height + menuBarHeight()};
    f.origin.y = top - f.size.height;
    setFrame(f, true);
}

// The limit is for the content; the widget's own limit adds the bars as they are now and rounds
// up, so that a fraction does not make the content too small.
void Window::setMinSize(Size size) {
    minSize_ = size;
    widget_->setMinimumSize(int(std::ceil(size.width)), int(std::ceil(size.height + menuBarHeight())));
}

void Window::setMaxSize(Size size) {
    maxSize_ = size;
    // 16777215 is the largest size Qt allows a widget. The minimum is taken while the value is
    // still a double, since a larger one might not fit an int.
    widget_->setMaximumSize(int(std::min(size.width, 16777215.0)),
                            int(std::min(size.height + menuBarHeight(), 16777215.0)));
}

void Window::setResizeIncrements(Size increments) {
    resizeIncrements_ = increments;
    int w = std::max(0, int(std::lround(increments.width))), h = std::max(0, int(std::lround(increments.height)));
    // The window manager counts the steps from a base: the current size
    // less whole steps.
    QSize now = widget_->size();
    // A width of 405 with steps of 10 gives the base 5, from which 40 steps lead to the present
    // width. A step of zero leaves that axis free and must not reach the remainder.
    widget_->setBaseSize(w > 0 ? now.width() % w : 0, h > 0 ? now.height() % h : 0);
    widget_->setSizeIncrement(w, h);
}

void Window::center() {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return;
    QRect avail = s->availableGeometry();
    QRect g = widget_->geometry();
    int x = avail.x() + (avail.width() - g.width()) / 2;
    // A third of the free height goes above the window: with 900 available and a window 300 high,
    // 200 lie above and 400 below.
    int y = avail.y() + (avail.height() - g.height()) / 3;
    widget_->move(x, y);
}

std::string Window::stringWithSavedFrame() const {
    Rect f = frame();
    char buf[128];
    // Whole numbers in the order x, y, width, height, for example "100 100 400 324".
    // setFrameFromString() reads the same order, and the bars' height is part of the last number.
    std::snprintf(buf, sizeof buf, "%d %d %d %d", int(f.origin.x), int(f.origin.y), int(f.size.width),
                  int(f.size.height));
    return buf;
}

bool Window::setFrameFromString(const std::string& text) {
    double x, y, w, h;
    // Text with fewer than four numbers, or an empty size, is refused before anything is changed.
    if (std::sscanf(text.c_str(), "%lf %lf %lf %lf", &x, &y, &w, &h) != 4 || w <= 0 || h <= 0) return false;
    setFrame(Rect(x, y, w, h), true);
    return true;
}

// Two windows may not save under one name, or they would overwrite each other's frame; the second
// is refused and keeps its former name. An empty name is accepted and ends the saving.
bool Window::setFrameAutosaveName(const std::string& name) {
    if (!name.empty()) {
        for (const auto& w : Application::shared().windows())
            if (w.get() != this && w->autosaveName_ == name) return false;
    }
    autosaveName_ = name;
    if (!name.empty()) {
        // A frame stored earlier wins over the present one. If there is none, or it cannot be
        // read, the present frame becomes the stored one.
        if (!setFrameUsingName(name)) saveFrameUsingName(name);
    }
    return true;
}

void Window::saveFrameUsingName(const std::string& name) const {
    if (!name.empty()) detail::saveFrameString(name, stringWithSavedFrame());
}

bool Window::setFrameUsingName(const std::string& name) {
    std::string text = detail::savedFrameString(name);
    return !text.empty() && setFrameFromString(text);
}

// Answers whether the handler dealt with the event; without a handler nothing does, and the caller
// carries on as usual.
bool Window::sendWindowEvent(CommandEvent& e) {
    if (!commandHandler_) return false;
    e.setWindow(this);
    return sendCommandEvent(e);
}

void Window::widgetResized() {
    Ref<Window> keep = selfAs<Window>();
    // Numbers this event. A setFrame() further down may cause another resize event and so run this
    // method again inside itself; a changed count shows that it did.
    int event = ++resizeEvents_;
    Size now{double(widget_->width()), double(widget_->height())};
    // Equal sizes mean that placeWidget() asked for this one, and then the delegate is not asked.
    if (now != placedSize_) {
        // The window manager resized the window for the user.
        placedSize_ = now;
        if (auto* d = windowDelegate()) {
            Size want = d->windowWillResize(*this, now);
            // A maximized (or full-screen) window keeps the size the window
            // manager gave it: asking for another would take it off the screen.
            const bool managed = (widget_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
            if (want != now && !managed) {
                Rect f = frame();
                // The delegate's size is applied from the top edge down, so the title bar does not
                // move while the user drags.
                double top = f.maxY();
                f.size = want;
                f.origin.y = top - want.height;
                setFrame(f, false);
                // A resize event of the new size has done the rest.
                if (resizeEvents_ != event) return;
            }
        }
    }
    // The flag keeps a resize made by the handler, or by the setFrame() below, from sending the
    // pair of events again from within.
    if (commandHandler_ && !inBoundsEvent_) {
        inBoundsEvent_ = true;
        CommandEvent changing(CommandEventKind::WindowBoundsChanging);
        changing.setBounds(frame());
        changing.setAttributes(BoundsChangeUserResize | BoundsChangeSizeChanged);
        sendWindowEvent(changing);
        // The handler may put other bounds into the event; they are applied before the second
        // event reports the bounds the window has in the end.
        if (changing.bounds() != frame()) setFrame(changing.bounds(), false);
        CommandEvent changed(CommandEventKind::WindowBoundsChanged);
        changed.setBounds(frame());
        changed.setAttributes(BoundsChangeSizeChanged);
        // The views are in place before the handler hears that the bounds have changed.
        placeContent();
        sendWindowEvent(changed);
        inBoundsEvent_ = false;
    }
    placeContent();
    if (!autosaveName_.empty()) saveFrameUsingName(autosaveName_);
    if (auto* d = windowDelegate()) d->windowDidResize(*this);
}

void Window::widgetMoved() {
    // Moves made while the window is not on screen are not stored, so setting it up does not
    // overwrite the user's frame.
    if (!autosaveName_.empty() && widget_->isVisible()) saveFrameUsingName(autosaveName_);
    if (auto* d = windowDelegate()) d->windowDidMove(*this);
}

void Window::widgetActivated() {
    if (canBecomeKeyWindow()) Application::shared().setKeyWindow(this);
}

// Answers whether the window has left the screen. With a command handler the close event goes to
// it and the delegate is not asked here; otherwise performClose() asks the delegate.
bool Window::widgetCloseRequested() {
    if (!(styleMask_ & ClosableWindowMask)) return false;
    if (commandHandler_) {
        Ref<Window> keep = selfAs<Window>();
        CommandEvent e(CommandEventKind::WindowClose);
        sendWindowEvent(e);
        return !isVisible();
    }
    performClose(nullptr);
    return !isVisible();
}

void Window::orderIn(bool makeKey) {
    Ref<Window> self = selfAs<Window>();
    // Catches up with a main menu that was replaced while this window kept the old bar. Done
    // before showing, as it can change the window's height.
    if (menuGeneration_ != Application::shared().mainMenuGeneration()) mainMenuDidChange();
    Application::shared().windowOrderedIn(self);
    if (isMiniaturized()) widget_->showNormal();
    // A window shown right over another of the program's (a new viewer
    // where the last one is) is moved down and right: the one below stays
    // in sight, and the window system draws the new one.
    if (!widget_->isVisible() && !detail::offscreen()) {
        // Starts over after each move, since the new place may be that of a window already passed.
        // With others at (100,100) and (122,122), a window at (100,100) ends at (144,144).
        for (bool moved = true; moved;) {
            moved = false;
            for (const auto& other : Application::shared().windows()) {
                if (other.get() == this || !other->widget_ || !other->widget_->isVisible()) continue;
                if (other->widget_->geometry().topLeft() != widget_->geometry().topLeft()) continue;
                widget_->move(widget_->pos() + QPoint(detail::kCascadeStep, detail::kCascadeStep));
                moved = true;
            }
        }
    }
    detail::assignMnemonics(*this, widget_);
    widget_->show();
    if (!detail::offscreen()) widget_->raise();
    if (makeKey) makeKeyWindow();
}

void Window::makeKeyAndOrderFront() { orderIn(true); }
void Window::orderFront() { orderIn(false); }
void Window::orderFrontRegardless() { orderIn(false); }

void Window::orderOut() {
    // The widget is off the screen already; the application is still told, so that its record
    // agrees.
    if (!widget_->isVisible() && !isMiniaturized()) {
        Application::shared().windowOrderedOut(this);
        return;
    }
    Ref<Window> keep = selfAs<Window>();
    widget_->hide();
    Application::shared().windowOrderedOut(this);
}

// Qt counts a minimized window as visible; here it is not.
bool Window::isVisible() const { return widget_->isVisible() && !isMiniaturized(); }

void Window::makeKeyWindow() {
    if (!canBecomeKeyWindow()) return;
    Application::shared().setKeyWindow(this);
    widget_->activateWindow();
    if (!detail::offscreen()) widget_->raise();
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }
bool Window::isMainWindow() const { return Application::shared().mainWindow() == this; }
// A borderless window takes the keys only while it is a sheet. makeKeyWindow() relies on this and
// does nothing for other borderless windows.
bool Window::canBecomeKeyWindow() const { return styleMask_ != BorderlessWindowMask || isSheet(); }
bool Window::canBecomeMainWindow() const {
    return canBecomeKeyWindow() && !(styleMask_ & UtilityWindowMask) && !isSheet();
}

void Window::becomeKeyWindow() {
    // Used only while there is no first responder, so coming back to a window does not take the
    // focus from the field the user was in.
    if (!firstResponder_ && initialFirstResponder_) makeFirstResponder(initialFirstResponder_.get());
    if (auto* d = windowDelegate()) d->windowDidBecomeKey(*this);
    CommandEvent focus(CommandEventKind::WindowFocus);
    sendWindowEvent(focus);
    CommandEvent activated(CommandEventKind::WindowActivated);
    sendWindowEvent(activated);
}

void Window::resignKeyWindow() {
    if (auto* d = windowDelegate()) d->windowDidResignKey(*this);
    CommandEvent deactivated(CommandEventKind::WindowDeactivated);
    sendWindowEvent(deactivated);
}

void Window::becomeMainWindow() {
    if (auto* d = windowDelegate()) d->windowDidBecomeMain(*this);
}

void Window::resignMainWindow() {
    if (auto* d = windowDelegate()) d->windowDidResignMain(*this);
}

// The polite way to close: the delegate may refuse. close() itself does not ask.
void Window::performClose(const Ref<Object>&) {
    Ref<Window> keep = selfAs<Window>();
    if (auto* d = windowDelegate()) {
        if (!d->windowShouldClose(*this)) return;
    }
    close();
}

void Window::close() {
    // Ending a sheet or a delegate's answer may call close() again; the flag makes such a call do
    // nothing. It is cleared at the end, so a window shown again can be closed again.
    if (closing_) return;
    closing_ = true;
    Ref<Window> keep = selfAs<Window>();
    // A name being edited is committed (or refused) before the window goes.
    endEditingFor(nullptr);
    if (auto* d = windowDelegate()) d->windowWillClose(*this);
    if (sheet_) endSheet(*sheet_, Application::ModalResponseAbort);
    // As a sheet, the window is taken off the screen by its parent's endSheet(). The orderOut()
    // below then finds it hidden and just tells the application.
    if (sheetParent_) sheetParent_->endSheet(*this, Application::ModalResponseAbort);
    orderOut();
    // A modal run of a window gone from the screen would wait for nothing.
    Application::shared().windowClosed(this);
    closing_ = false;
}

void Window::miniaturize(const Ref<Object>&) {
    Ref<Window> keep = selfAs<Window>();
    if (isMiniaturized()) return;
    if (auto* d = windowDelegate()) d->windowWillMiniaturize(*this);
    // The icon and its title are set first, so that they are there when the window shrinks.
    showMiniwindow(true);
    // showMinimized() may report the new state while it runs. The flag makes
    // widgetMiniaturizedChanged() pass over that report, so the delegate is not told twice.
    miniaturizing_ = true;
    widget_->showMinimized();
    miniaturizing_ = false;
    if (auto* d = windowDelegate()) d->windowDidMiniaturize(*this);
}

void Window::deminiaturize() {
    Ref<Window> keep = selfAs<Window>();
    miniaturizing_ = true;
    widget_->showNormal();
    miniaturizing_ = false;
    showMiniwindow(false);
    if (auto* d = windowDelegate()) d->windowDidDeminiaturize(*this);
}

void Window::widgetMiniaturizedChanged(bool miniaturized) {
    // The window manager (de)miniaturized the window for the user; its
    // reports of changes the program made are known already.
    if (miniaturizing_ || miniaturized == miniShown_) return;
    Ref<Window> keep = selfAs<Window>();
    auto* d = windowDelegate();
    if (miniaturized) {
        if (d) d->windowWillMiniaturize(*this);
        showMiniwindow(true);
        // Asked for again because the delegate is held weakly and may have gone during the call
        // before.
        if ((d = windowDelegate())) d->windowDidMiniaturize(*this);
    } else {
        showMiniwindow(false);
        if (d) d->windowDidDeminiaturize(*this);
    }
}

void Window::showMiniwindow(bool miniaturized) {
    miniShown_ = miniaturized;
    // Without a picture of its own the miniature shows the window's icon; with neither, an empty
    // icon clears what was set.
    Ref<Image> image = miniaturized && miniwindowImage_ ? miniwindowImage_ : icon_;
    widget_->setWindowIcon(image ? QIcon(QPixmap::fromImage(detail::qimage(*image))) : QIcon());
    widget_->setWindowIconText(miniaturized ? detail::qs(miniwindowTitle_) : QString());
}

void Window::setMiniwindowImage(const Ref<Image>& image) {
    miniwindowImage_ = image;
    if (isMiniaturized()) showMiniwindow(true);
}

void Window::setMiniwindowTitle(const std::string& title) {
    miniwindowTitle_ = title;
    if (isMiniaturized()) showMiniwindow(true);
}

bool Window::isMiniaturized() const { return widget_->isMinimized(); }

void Window::setFloating(bool flag) {
    if (floating_ == flag) return;
    floating_ = flag;
    // Changing the flags makes Qt hide the widget and may move it, so whether it was shown and
    // where are noted first and restored after.
    bool visible = widget_->isVisible();
    QRect g = widget_->geometry();
    widget_->setWindowFlags(detail::flagsFor(styleMask_, flag));
    widget_->setGeometry(g);
    if (visible) widget_->show();
}

void Window::setDocumentEdited(bool flag) {
    edited_ = flag;
    widget_->setWindowModified(flag);
}

void Window::setIcon(const Ref<Image>& image) {
    icon_ = image;
    showMiniwindow(isMiniaturized());
}

void Window::setDelegate(const Ref<Object>& delegate) { delegate_ = delegate; }

// Null when the delegate is gone or is no WindowDelegate, so each use tests the answer. The
// pointer does not keep the delegate alive: use it at once and do not store it.
WindowDelegate* Window::windowDelegate() const {
    Ref<Object> d = delegate_.lock();
    return dynamic_cast<WindowDelegate*>(d.get());
}

// Moves the keys to a responder; null or the window itself means that no view has them. Answers
// false when the old one will not let go, and then nothing has changed, or when the new one
// declines, and then there is none.
bool Window::makeFirstResponder(Responder* responder) {
    if (responder == this) responder = nullptr;
    if (responder == firstResponder_) return true;
    if (firstResponder_ && !firstResponder_->resignFirstResponder()) return false;
    // Cleared before the new one is asked, so a refusal does not leave the resigned responder in
    // place.
    firstResponder_ = nullptr;
    if (responder && responder->becomeFirstResponder()) firstResponder_ = responder;
    // Views that edit in a native editor hold the keyboard focus themselves;
    // for everything else the window takes it, so keys come through sendEvent.
    // The window's own focus child counts, not the application's focus: a
    // window not shown or not active yet (a dialog about to run) keeps the
    // editor as the child that gets the keys once it is activated.
    QWidget* focus = widget_->focusWidget();
    auto* view = dynamic_cast<View*>(firstResponder_);
    auto* vw = view ? detail::ViewAccess::widgetOf(*view) : nullptr;
    if (!(vw && focus && vw->isAncestorOf(focus))) {
        // A list or text view drawn by the toolkit takes the keys in its own
        // widget, as after a click in it.
        if (QWidget* native = view ? detail::nativeFocusTarget(*view) : nullptr)
            native->setFocus(Qt::OtherFocusReason);
        else
            widget_->setFocus(Qt::OtherFocusReason);
    }
    return firstResponder_ == responder;
}

void Window::setAcceptsMouseMovedEvents(bool flag) {
    acceptsMouseMoved_ = flag;
    std::function<void(View&)> track = [&](View& v) {
        // A view with cursor rectangles goes on tracking when the flag is off, as it needs the
        // moves to change the cursor.
        v.widget_->setMouseTracking(flag || detail::ViewAccess::hasCursorRects(v));
        for (auto& s : v.subviews()) track(*s);
    };
    if (contentView_) track(*contentView_);
}

void Window::setDefaultButton(const Ref<Button>& button) {
    if (Ref<Button> old = defaultButton_.lock()) {
        // The old button loses Return only if it still has it; a key given to it since then stays.
        if (old->keyEquivalent() == "\r") old->setKeyEquivalent("");
    }
    defaultButton_ = button;
    if (button) button->setKeyEquivalent("\r");
}

// The way of an event inside the window: end a text edit clicked away from, offer the event to the
// command handler, then hand it to a view or responder. Each stage may end the matter.
void Window::sendEvent(const Event& e) {
    Ref<Window> keep = selfAs<Window>();
    // A click outside the field editor ends its session first.
    if ((e.type() == EventType::LeftMouseDown || e.type() == EventType::RightMouseDown) && fieldEditor_ &&
        fieldEditor_->isEditing()) {
        // The view the event already names goes before a search by position.
        View* v = e.hitView() ? e.hitView() : contentView_ ? contentView_->hitTest(e.locationInWindow()) : nullptr;
        if (!v || !v->isDescendantOf(fieldEditor_.get())) fieldEditor_->endEditing(TextMovement::Other);
    }
    if (commandHandler_) {
        auto mouse = [&](CommandEventKind kind) {
            CommandEvent c(kind);
            Point p = e.locationInWindow();
            // The handler's y grows downwards from the top of the content: at a content height of
            // 300, y 290 becomes 10.
            c.setLocation(Point{p.x, contentRect().size.height - p.y});
            c.setModifierFlags(e.modifierFlags());
            return c;
        };
        switch (e.type()) {
        case EventType::LeftMouseDown: {
            bool contextual = e.modifierFlags() & ControlKeyMask;
            CommandEvent c = mouse(contextual ? CommandEventKind::ContextualClick : CommandEventKind::MouseDown);
            // A handled event stops here, and no view sees it. Kinds not listed in this switch,
            // such as drags and releases, go straight on to the views.
            if (sendWindowEvent(c)) return;
            break;
        }
        case EventType::RightMouseDown: {
            CommandEvent c = mouse(CommandEventKind::ContextualClick);
            if (sendWindowEvent(c)) return;
            break;
        }
        case EventType::ScrollWheel: {
            CommandEvent c = mouse(CommandEventKind::MouseWheel);
            c.setWheelDelta(e.deltaY());
            if (sendWindowEvent(c)) return;
            break;
        }
        case EventType::KeyDown:
        case EventType::KeyUp: {
            CommandEvent c(e.type() == EventType::KeyDown ? CommandEventKind::RawKeyDown : CommandEventKind::RawKeyUp);
            c.setCharacters(e.characters());
            c.setModifierFlags(e.modifierFlags());
            if (sendWindowEvent(c)) return;
            break;
        }
        default: break;
        }
    }
    auto hit = [&]() -> View* {
        if (e.hitView()) return e.hitView();
        return contentView_ ? contentView_->hitTest(e.locationInWindow()) : nullptr;
    };
    switch (e.type()) {
    case EventType::LeftMouseDown: {
        // The window becomes key before the view gets the click, so the view can already rely on
        // having the keys.
        if (!isKeyWindow() && canBecomeKeyWindow()) makeKeyWindow();
        View* v = hit();
        if (!v) {
            if (e.modifierFlags() & CommandKeyMask) popUpPathMenu(e);
            return;
        }
        // Holds the view through the call, in which it may be removed from the window.
        Ref<View> ref = v->selfAs<View>();
        if (e.modifierFlags() & ControlKeyMask) {
            v->rightMouseDown(e);
            return;
        }
        if (v->acceptsFirstResponder()) makeFirstResponder(v);
        // Drags and the release go to the view that was pressed, even when the pointer has left
        // it. The reference is weak; if that view is gone, they go to the one under the pointer.
        // Set before mouseDown(), which may not return until the button is up.
        mouseDownRef_ = ref;
        v->mouseDown(e);
        return;
    }
    case EventType::LeftMouseDragged:
    case EventType::LeftMouseUp: {
        Ref<View> v = mouseDownRef_.lock();
        if (!v) {
            View* h = hit();
            if (!h) return;
            v = h->selfAs<View>();
        }
        if (e.type() == EventType::LeftMouseUp) {
            // Forgotten before mouseUp(), so that a press handled inside that call starts afresh.
            mouseDownRef_.reset();
            v->mouseUp(e);
        } else {
            v->mouseDragged(e);
        }
        return;
    }
    case EventType::RightMouseDown:
    case EventType::RightMouseUp:
    case EventType::RightMouseDragged:
    case EventType::MouseMoved:
    case EventType::MouseEntered:
    case EventType::MouseExited:
    case EventType::ScrollWheel: {
        View* v = hit();
        if (!v) return;
        Ref<View> ref = v->selfAs<View>();
        switch (e.type()) {
        case EventType::RightMouseDown: v->rightMouseDown(e); break;
        case EventType::RightMouseUp: v->rightMouseUp(e); break;
        case EventType::RightMouseDragged: v->mouseDragged(e); break;
        case EventType::MouseMoved: v->mouseMoved(e); break;
        case EventType::MouseEntered: v->mouseEntered(e); break;
        case EventType::MouseExited: v->mouseExited(e); break;
        default: v->scrollWheel(e); break;
        }
        return;
    }
    case EventType::KeyDown: {
        // With Command held, menus and buttons come before the first responder, so a text view
        // does not swallow a shortcut. Keys without it reach performKeyEquivalent() only if they
        // come back to the window's keyDown().
        if ((e.modifierFlags() & CommandKeyMask) && performKeyEquivalent(e)) return;
        Responder* r = firstResponder_ ? firstResponder_ : this;
        r->keyDown(e);
        return;
    }
    case EventType::KeyUp: (firstResponder_ ? firstResponder_ : this)->keyUp(e); return;
    case EventType::FlagsChanged: (firstResponder_ ? firstResponder_ : this)->flagsChanged(e); return;
    }
}

std::optional<Event> Window::nextEventMatchingMask(unsigned mask) {
    Ref<Window> keep = selfAs<Window>();
    return Application::shared().nextEvent(mask);
}

void Window::postEvent(const Event& event, bool atStart) {
    // Works on a copy, as the event is made to name this window whatever it named before.
    Event e = event;
    e.setWindow(this);
    Application::shared().postEvent(e, atStart);
}

namespace {

// Offers the key to a view, then depth first to its subviews, until one takes it. Hidden views are
// left out with all they contain.
bool offerKey(View& v, const Event& e) {
    if (v.isHidden()) return false;
    Ref<View> keep = v.selfAs<View>();
    if (v.performKeyEquivalent(e)) return true;
    // A copy of the list, since a view may add or remove others while it looks at the key.
    auto subs = v.subviews();
    for (auto& s : subs)
        if (offerKey(*s, e)) return true;
    return false;
}

// Opens the first menu of the window's bar for the keyboard (the arrow keys
// move through the menus, Escape leaves).
void openMenuBar(detail::WindowWidget* widget) {
    QMenuBar* bar = widget ? widget->menuBar() : nullptr;
    // While a window runs modally the menus are out of reach.
    if (!bar || !bar->isVisible() || Application::shared().modalWindow()) return;
    for (QAction* a : bar->actions()) {
        if (!a->isVisible() || !a->isEnabled() || a->isSeparator()) continue;
        bar->setActiveAction(a);
        return;
    }
}

}   // namespace

bool Window::performKeyEquivalent(const Event& e) {
    Ref<Window> keep = selfAs<Window>();
    // While a sheet is up, its answer is final: neither this window's buttons nor the main menu
    // get the key.
    if (sheet_) return sheet_->performKeyEquivalent(e);
    if (contentView_ && offerKey(*contentView_, e)) return true;
    Application& app = Application::shared();
    // While a window runs modally the menus are out of reach.
    if (app.modalWindow()) return false;
    if (Ref<Menu> m = app.mainMenu()) return m->performKeyEquivalent(e);
    return false;
}

namespace {

// A button that keeps a state (a check box, a radio button): Return is the
// window's, not the box's.
bool keepsState(Button& b) {
    Ref<ButtonCell> cell = b.buttonCell();
    if (!cell) return false;
    switch (cell->buttonType()) {
    case ButtonType::Switch:
    case ButtonType::Radio:
    case ButtonType::Toggle:
    case ButtonType::PushOnPushOff:
    case ButtonType::OnOff: return true;
    default: return false;
    }
}

}   // namespace

void Window::keyDown(const Event& e) {
    // Space presses the button that has the keyboard focus; Return and
    // Enter too, unless it is a check box or a radio button.
    const bool returnKey =
        e.character() == keys::Return || e.character() == keys::Newline || e.character() == keys::Enter;
    // The button is looked for in firstResponder_ because a button may have the focus and leave
    // the key to the window. With Command, Control or Alternate held the key is no press.
    if (auto* b = dynamic_cast<Button*>(firstResponder_);
        b && e.type() == EventType::KeyDown && b->isEnabled() && !b->isHiddenOrHasHiddenAncestor() &&
        !(e.modifierFlags() & (CommandKeyMask | ControlKeyMask | AlternateKeyMask)) &&
        (e.character() == U' ' || (returnKey && !keepsState(*b)))) {
        Ref<View> hold = b->selfAs<View>();
        b->performClick();
        return;
    }
    if (performKeyEquivalent(e)) return;
    // F10 alone opens the menu bar; the bar's titles carry mnemonics, so
    // Alt and a title's underlined letter open its menu.
    const unsigned held = e.modifierFlags() & (ShiftKeyMask | CommandKeyMask | AlternateKeyMask | ControlKeyMask);
    // F1 + 9 is F10, as the function keys are numbered in a row.
    if (e.type() == EventType::KeyDown && e.character() == keys::F1 + 9 && held == 0) {
        Ref<Window> keep = selfAs<Window>();
        openMenuBar(widget_);
        return;
    }
    // Escape in a window that runs modally, when no button answers to it,
    // cancels the window as its Cancel button would.
    if (e.type() == EventType::KeyDown && e.character() == keys::Escape && !(e.modifierFlags() & CommandKeyMask) &&
        Application::shared().modalWindow() == this) {
        Ref<Window> keep = selfAs<Window>();
        sendCommand(kCancelCommand, this);
    }
}

namespace {

Window::PathMenuProvider& pathMenuProvider() {
    // One provider serves all windows. Made on first use, it does not depend on the order in which
    // static objects are set up.
    static Window::PathMenuProvider provider;
    return provider;
}

}   // namespace

void Window::setPathMenuProvider(PathMenuProvider provider) { pathMenuProvider() = std::move(provider); }

// Lists the path from the file up to the root: "/a/b/c.txt" gives c.txt, b, a and "/". A relative
// "docs/x" gives x and docs. Without a path the window's title is the one entry.
Ref<Menu> Window::pathMenu() {
    Ref<Window> keep = selfAs<Window>();
    auto menu = make<Menu>(title_);
    std::string path = representedFilename_;
    if (path.empty()) {
        menu->addItem(title_);
    } else {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        for (;;) {
            auto slash = path.find_last_of('/');
            if (slash == std::string::npos) {
                menu->addItem(path);
                break;
            }
            // A path of just "/" has nothing after its slash, so it is named outright; the check
            // below then keeps "/" from being listed twice.
            menu->addItem(path.size() == 1 ? "/" : path.substr(slash + 1));
            if (slash == 0) {
                if (path.size() > 1) menu->addItem("/");
                break;
            }
            path.resize(slash);
        }
    }
    // Comes last, so the provider gets the finished menu and can change or add to its items.
    if (pathMenuProvider()) pathMenuProvider()(*this, *menu);
    return menu;
}

void Window::popUpPathMenu(const Event& e) {
    Ref<Window> keep = selfAs<Window>();
    Menu::popUpContextMenu(pathMenu(), e, contentView_.get());
}

void Window::display() {
    if (contentView_) {
        std::function<void(View&)> all = [&](View& v) {
            v.display();
            for (auto& s : v.subviews()) all(*s);
        };
        all(*contentView_);
    }
}

void Window::setViewsNeedDisplay() {
    if (!contentView_) return;
    std::function<void(View&)> all = [&](View& v) {
        v.setNeedsDisplay();
        for (auto& s : v.subviews()) all(*s);
    };
    all(*contentView_);
}

void Window::update() {
    if (toolbar_ && toolbar_->isVisible()) toolbar_->validateVisibleItems();
    if (auto* d = windowDelegate()) d->windowDidUpdate(*this);
}

void Window::disableFlushWindow() {
    // Calls nest: only the outermost pair switches the updates off and on. An enable without a
    // disable is ignored, so the count stays at zero or above.
    if (flushDisabled_++ == 0) widget_->setUpdatesEnabled(false);
}

void Window::enableFlushWindow() {
    if (flushDisabled_ > 0 && --flushDisabled_ == 0) widget_->setUpdatesEnabled(true);
}

void Window::flushWindow() {
    if (flushDisabled_ == 0) widget_->update();
}

// Attaches a window to this one as its sheet. If there is a sheet already, or the window is to be
// its own, nothing happens and `done` is not called.
void Window::beginSheet(const Ref<Window>& sheet, std::function<void(int)> done) {
    if (!sheet || sheet_ || sheet.get() == this) return;
    sheet_ = sheet;
    sheetDone_ = std::move(done);
    sheet->sheetParent_ = this;
    // The geometry is taken before the change of parent, which can reset it.
    QRect g = sheet->widget_->geometry();
    sheet->widget_->rebuildMenuBar(false);
    sheet->widget_->setParent(widget_, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    sheet->widget_->setWindowModality(Qt::WindowModal);
    QRect pg = widget_->geometry();
    // Centred on the parent, just under its bars: a sheet 300 wide on a parent at x 100, 600 wide,
    // goes to x 250.
    int x = pg.x() + (pg.width() - g.width()) / 2;
    int y = pg.y() + int(menuBarHeight());
    sheet->widget_->setGeometry(x, y, g.width(), g.height());
    // The sheet's menu bar is gone but its height is kept, so the content is laid out again over
    // the freed strip.
    sheet->placeContent();
    sheet->makeKeyAndOrderFront();
}

void Window::endSheet(Window& sheet, int code) {
    // Asks whether this is the present sheet, which also makes a second call for the same sheet
    // harmless: sheet_ is empty by then.
    if (sheet_.get() != &sheet) return;
    Ref<Window> keep = sheet_;
    sheet_.reset();
    // Moved out of the member, so that the function can begin another sheet, with a function of
    // its own, while it runs.
    auto done = std::move(sheetDone_);
    sheetDone_ = nullptr;
    sheet.orderOut();
    sheet.sheetParent_ = nullptr;
    QRect g = sheet.widget_->geometry();
    // Gives back the flags of an independent window, the floating one included. The sheet was
    // hidden above and stays so.
    sheet.widget_->setParent(nullptr, detail::flagsFor(sheet.styleMask_, sheet.floating_));
    sheet.widget_->setWindowModality(Qt::NonModal);
    sheet.widget_->setGeometry(g);
    if (isVisible()) makeKeyWindow();
    // Called last, when the sheet is off the screen and this window can take a new one.
    if (done) done(code);
}

Ref<Image> Window::snapshot() const {
    if (!contentView_) return nullptr;
    // With nothing showing in the overlay the content view draws its own picture; the longer way
    // below is for laying the overlay on top.
    if (!overlay_ || overlay_->picture.isNull() || overlay_->isHidden()) return contentView_->snapshot();
    // What the overlay shows is part of the picture.
    QImage img = detail::ViewAccess::widgetOf(*contentView_)
                     ->grab()
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.drawImage(0, 0, overlay_->picture);
    p.end();
    return detail::imageFromQImage(img);
}

bool Window::writePNG(const std::string& path) const {
    Ref<Image> img = snapshot();
    return img && img->writePNG(path);
}

Point Window::convertBaseToScreen(Point p) const {
    // Window coordinates start at the content's lower left corner: with the content at (100,100),
    // the point (10,20) is (110,120) on the screen.
    Rect c = contentRect();
    return Point{c.origin.x + p.x, c.origin.y + p.y};
}

Point Window::convertScreenToBase(Point p) const {
    Rect c = contentRect();
    return Point{p.x - c.origin.x, p.y - c.origin.y};
}

// ---------------------------------------------------------------------------
// Field editor

FieldEditor* Window::fieldEditor(bool create, const Object*) {
    // One editor serves all fields of the window in turn and is made when first needed. Without
    // `create` the answer may be null.
    if (!fieldEditor_ && create) fieldEditor_ = std::make_shared<FieldEditor>();
    return fieldEditor_.get();
}

void Window::endEditingFor(const Object* object) {
    // Holds the editor, since ending the session may run code that changes the window.
    Ref<FieldEditor> fe = fieldEditor_;
    if (!fe || !fe->isEditing()) return;
    Ref<Object> client = fe->client();
    Ref<Object> delegate = fe->delegate();
    // Null ends whatever session is running. Otherwise it ends only if the object is the editor's
    // client, its delegate or the view it sits in, so a field cannot end another's editing.
    bool uses = !object || object == client.get() || object == delegate.get() ||
                (fe->superview() && object == static_cast<const Object*>(fe->superview()));
    if (uses) fe->endEditing(TextMovement::Other);
}

// ---------------------------------------------------------------------------
// Saved image and overlay

void Window::cacheImageInRect(const Rect&) {
    // The views stay as they are under the overlay: saving is clearing it.
    if (overlay_) overlay_->clear();
    cachedImage_ = true;
}

void Window::restoreCachedImage() {
    if (!cachedImage_ || !overlay_) return;
    overlay_->clear();
}

void Window::discardCachedImage() {
    cachedImage_ = false;
    if (overlay_) overlay_->clear();
}

void Window::drawInOverlay(const std::function<void(GraphicsContext&)>& draw) {
    if (!contentView_ || !draw) return;
    // A child of the window's widget (it goes with it) over the content.
    QWidget* content = detail::ViewAccess::widgetOf(*contentView_);
    if (!overlay_) overlay_ = new Overlay(widget_);
    QSize size = content->size();
    // The picture follows the content's size. What was drawn is copied to the upper left corner of
    // the new one, and the added area is transparent.
    if (overlay_->picture.size() != size) {
        QImage fresh(size, QImage::Format_ARGB32_Premultiplied);
        fresh.fill(Qt::transparent);
        if (!overlay_->picture.isNull()) {
            QPainter copy(&fresh);
            copy.drawImage(0, 0, overlay_->picture);
        }
        overlay_->picture = fresh;
    }
    {
        // The inner block ends the painter before the picture is shown; the image must not still
        // be painted on when paintEvent() draws it.
        QPainter p(&overlay_->picture);
        Rect bounds(Point{}, contentView_->frame().size);
        GraphicsContext ctx(GraphicsContext::Impl::forView(&p, false, bounds));
        draw(ctx);
    }
    overlay_->setGeometry(content->geometry());
    overlay_->raise();
    overlay_->show();
    // Paints at once and does not wait for the event loop, so that a rubber band keeps up with the
    // mouse during a drag.
    overlay_->repaint();
}

}   // namespace platform::ui
