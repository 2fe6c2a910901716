/*
 * Ties the application object to Qt. ToolkitDriver lets the main RunLoop wait inside Qt's event
 * loops; events posted, or caught during mouse tracking, go through queue_, from which nextEvent()
 * takes them or dispatchPosted() sends them on. Modal runs form a stack in modal_, and stopModal()
 * ends the topmost. The window functions keep onScreen_ with the window last ordered in first, and
 * the key and main windows with it; targetForAction() starts from those two to find who handles an
 * action.
 */
#include "platform/ui/Application.h"
#include "platform/ui/ModalScript.h"

#include "platform/core/Clock.h"
#include "platform/core/Contract.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Color.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/Accessibility.h"
#include "platform/ui/qt/MapWatch.h"
#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/ViewWidget.h"
#include "platform/ui/qt/WindowWidget.h"

#include <QApplication>
#include <QGuiApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>

namespace platform::ui {

namespace detail {

namespace {

// The toolkit's application: exceptions escaping event handlers go to the
// application's handler, and Command-keys typed into a native editor are
// offered as key equivalents before the editor sees them.
class ToolkitApplication final : public QApplication {
public:
    ToolkitApplication(int& argc, char** argv) : QApplication(argc, argv) { setQuitOnLastWindowClosed(false); }

    // Qt does not support exceptions travelling through its event dispatch, so this is the last
    // place to catch them; the event then counts as not handled. A key equivalent that was
    // performed returns true, and the editor never receives the key.
    bool notify(QObject* receiver, QEvent* e) override {
        try {
            // A new palette for the whole program: the system colours changed.
            if (e->type() == QEvent::ApplicationPaletteChange && receiver == this)
                NotificationCenter::defaultCenter().post(SystemColorsDidChangeNotification);
            if (e->type() == QEvent::KeyPress && receiver->isWidgetType() &&
                keyEquivalent(static_cast<QWidget*>(receiver), static_cast<QKeyEvent*>(e)))
                return true;
            return QApplication::notify(receiver, e);
        } catch (...) {
            Application::shared().reportException(std::current_exception());
            return false;
        }
    }

private:
    static bool keyEquivalent(QWidget* w, QKeyEvent* e) {
        // Plain typing goes straight on to the editor; only keys with Qt's Control modifier are
        // offered to the window.
        if (!(e->modifiers() & Qt::ControlModifier)) return false;
        if (dynamic_cast<WindowWidget*>(w)) return false;   // the window's own handling covers it
        Window* window = windowOfWidget(w);
        if (!window) return false;
        Event ev;
        if (!keyEventFromQt(e, &ev)) return false;
        ev.setWindow(window);
        // The key equivalent may close the window, which must last until the call returns.
        Ref<Window> keep = window->selfAs<Window>();
        return window->performKeyEquivalent(ev);
    }
};

// Runs the main run loop inside Qt's event loop: a wait processes Qt's
// events until the deadline or a wake; when Qt runs a loop of its own (a
// menu being tracked) the driver fires what falls due itself.
class ToolkitDriver final : public RunLoopDriver {
public:
    explicit ToolkitDriver(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {
        // The receiver owns the timer and is the target of the queued calls from wake(), so
        // deleting it in the destructor also removes the timer and any call still queued.
        receiver_ = new QObject();
        timer_ = new QTimer(receiver_);
        timer_->setSingleShot(true);
        QObject::connect(timer_, &QTimer::timeout, [this] { fire(); });
    }
    ~ToolkitDriver() override { delete receiver_; }

    void attach(RunLoop& loop) override { loop_ = &loop; }

    // Returns at once when a wake came beforehand or the deadline has passed. Otherwise a nested
    // Qt loop runs until the limit expires or fire() quits it. An infinite deadline starts no
    // limit timer, which leaves the ending to fire().
    void waitUntil(double deadline) override {
        if (woken_.exchange(false)) return;
        double now = clock_->now();
        if (deadline <= now) return;
        QEventLoop wait;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
        if (std::isfinite(deadline)) limit.start(msUntil(deadline - now));
        // The level the nested loop will have once exec() runs. With one loop running the wait is
        // noted as 2; a menu's loop opened inside it has level 3, by which fire() sees that the
        // wait is not the innermost loop.
        waits_.push_back(Wait{&wait, QThread::currentThread()->loopLevel() + 1});
        wait.exec();
        waits_.pop_back();
        woken_ = false;
    }

    // May be called from another thread: the flag is atomic and the queued call runs fire() in the
    // receiver's thread. The flag serves a wake that comes before the wait begins, the queued call
    // one that comes during it.
    void wake() override {
        woken_ = true;
        QMetaObject::invokeMethod(
            receiver_, [this] { fire(); }, Qt::QueuedConnection);
    }

private:
    struct Wait {
        QEventLoop* loop;
        int level;
    };

    // Rounds up so that the interval does not fall short of the time asked: 0.0101 seconds become
    // 11 milliseconds. The upper bound keeps the conversion within the range of int.
    static int msUntil(double seconds) {
        double ms = std::ceil(seconds * 1000.0);
        return int(std::clamp(ms, 0.0, 2.0e9));
    }

    // When the driver's own wait is the innermost loop, quitting it hands control back to the
    // RunLoop. Inside a deeper loop, or with no wait at all, nothing would return there, so due
    // work is fired here and the timer is set for the next due time.
    void fire() {
        if (!loop_) return;
        if (!waits_.empty() && QThread::currentThread()->loopLevel() <= waits_.back().level) {
            waits_.back().loop->quit();
            return;
        }
        loop_->fireDue(loop_->currentMode());
        double next = loop_->nextDueTime(loop_->currentMode());
        if (std::isfinite(next))
            timer_->start(msUntil(next - clock_->now()));
        else
            timer_->stop();
    }

    std::shared_ptr<Clock> clock_;
    RunLoop* loop_ = nullptr;   // the loop owns this driver
    QObject* receiver_ = nullptr;
    QTimer* timer_ = nullptr;
    std::vector<Wait> waits_;
    std::atomic<bool> woken_{false};
};

int* savedArgc = nullptr;
char** savedArgv = nullptr;

}   // namespace

void ensureApplication() {
    if (QApplication::instance()) return;
    TY_EXPECTS_MAIN_THREAD("Making the toolkit's application");
    // Has to come before the application is constructed, because Qt reads the platform name there.
    if (!Application::hasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt keeps using argc and argv for as long as the application exists, so they must not be
    // locals of this call.
    static int argc = 1;
    static char arg0[] = "tessaray";
    static char* argv[] = {arg0, nullptr};
    if (savedArgc)
        new ToolkitApplication(*savedArgc, savedArgv);
    else
        new ToolkitApplication(argc, argv);
    installAccessibility();
    installMapWatch();
}

bool offscreen() {
    ensureApplication();
    static const bool off = QGuiApplication::platformName() == QLatin1String("offscreen");
    return off;
}

}   // namespace detail

// One modal run in progress: done ends it and code is its result. The frame lives in
// runModalForWindow() or in a session and modal_ merely points to it, so it must be taken off
// modal_ before it goes.
struct Application::ModalFrame {
    Window* window;
    bool done = false;
    int code = ModalResponseContinue;
};

Application::Application() {
    // The constructor runs again when a replacement object is made; registering once keeps the
    // table from growing a second entry.
    Actions::registerOnce<Application>({
        Selector::method<Application>("terminate:", &Application::terminate),
    });
}
Application::~Application() = default;

namespace {

// Never destroyed: the toolkit is gone by the time static objects go, so
// the windows still on the screen at exit must not be taken down then.
std::shared_ptr<Application>*& sharedSlot() {
    static std::shared_ptr<Application>* slot = nullptr;
    return slot;
}

}   // namespace

Application& Application::shared() {
    auto*& slot = sharedSlot();
    if (!slot) slot = new std::shared_ptr<Application>(std::make_shared<Application>());
    return **slot;
}

namespace {

std::function<void()>& displayLostEnding() {
    static auto* ending = new std::function<void()>;   // lives to the end of the process
    return *ending;
}
QtMessageHandler previousMessageHandler = nullptr;

// Runs first of everything at exit (registered last): the program's ending,
// then status 0 without the rest, whose destructors expect the display.
void endAfterDisplayLost() {
    if (auto ending = displayLostEnding()) ending();
    std::fflush(nullptr);
    std::_Exit(0);
}

// The toolkit says the display is gone just before it ends the process.
void watchForDisplayLoss(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    static bool seen = false;
    if (type == QtWarningMsg && !seen && displayLostEnding() &&
        message.startsWith(QLatin1String("The X11 connection broke"))) {
        seen = true;
        std::atexit(endAfterDisplayLost);
    }
    if (previousMessageHandler) previousMessageHandler(type, context, message);
}

}   // namespace

void Application::setDisplayLostHandler(std::function<void()> ending) {
    displayLostEnding() = std::move(ending);
    // The handler is installed a single time. A second installation would return
    // watchForDisplayLoss itself as the previous handler, and it would then call itself without
    // end.
    static bool installed = false;
    if (!installed) {
        installed = true;
        previousMessageHandler = qInstallMessageHandler(watchForDisplayLoss);
    }
}

Application& Application::create(int& argc, char** argv) {
    // Saved before ensureApplication(), which reads them. The address of argc is kept because Qt
    // takes it by reference and may lower the count when it removes its own options.
    detail::savedArgc = &argc;
    detail::savedArgv = argv;
    detail::ensureApplication();
    return shared();
}

Application& Application::create(int& argc, char** argv, const std::function<Ref<Application>()>& make) {
    // The ordinary object and the toolkit exist before make() runs, so the factory may already
    // create views. If it returns null, the ordinary object stays.
    Application& app = create(argc, argv);
    if (!make) return app;
    Ref<Application> own = make();
    if (own) replaceShared(own);
    return shared();
}

// Puts app in the slot, copies the state across and returns the former object, or null if there
// was none. A null app or the present one changes nothing. References taken from shared() earlier
// still mean the old object, so they must be fetched again.
Ref<Application> Application::replaceShared(const Ref<Application>& app) {
    TY_EXPECTS_MAIN_THREAD("Replacing the application object");
    auto*& slot = sharedSlot();
    Ref<Application> old = slot ? *slot : nullptr;
    if (!app || app == old) return old;
    if (old) {
        // A run going on would keep working on the old object's frames and flags, out of reach of
        // a stopModal() or terminate() sent to the new one.
        TY_EXPECTS(old->modal_.empty() && !old->running_, "no run going on while the application object is replaced");
        app->delegate_ = old->delegate_;
        app->mainMenu_ = old->mainMenu_;
        app->windowsMenu_ = old->windowsMenu_;
        app->windowsMenuItems_ = old->windowsMenuItems_;
        app->menuGeneration_ = old->menuGeneration_;
        app->launched_ = old->launched_;
        app->exceptionHandler_ = old->exceptionHandler_;
        app->onScreen_ = old->onScreen_;
        app->keyWindow_ = old->keyWindow_;
        app->mainWindow_ = old->mainWindow_;
        *slot = app;
    } else {
        slot = new std::shared_ptr<Application>(app);
    }
    return old;
}

// Looks at the environment alone and treats an empty value like an unset one; whether the display
// answers is tested by displayProblem().
bool Application::hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// Returns an empty string when no trouble is found or the test does not apply. A connection is
// tried only where X is the likely choice: DISPLAY=":0" by itself is tested, but not together with
// QT_QPA_PLATFORM="offscreen" or a WAYLAND_DISPLAY and no platform name.
std::string Application::displayProblem() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool platformChosen = platform && *platform;
    // Another platform chosen on purpose, or one the toolkit may pick instead.
    if (platformChosen && std::strncmp(platform, "xcb", 3) != 0) return {};
    if (!display || !*display) return {};
    if (!platformChosen && wayland && *wayland) return {};
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const int error = xcb_connection_has_error(connection);
    // xcb_connect() returns a connection object even when it fails, so it is released in both
    // cases, after the error has been read.
    xcb_disconnect(connection);
    if (error == 0) return {};
    return "the X display \"" + std::string(display) + "\" does not answer or refuses the connection";
}

void Application::useToolkitRunLoop() {
    detail::ensureApplication();
    RunLoop::markMainThread();
    // Loop and driver share one clock, since the driver subtracts its own reading from deadlines
    // that the loop computed.
    auto clock = std::make_shared<SystemClock>();
    auto loop = std::make_shared<RunLoop>(clock, std::make_shared<detail::ToolkitDriver>(clock));
    loop->setUncaughtExceptionHandler([](std::exception_ptr e) { Application::shared().reportException(e); });
    RunLoop::setMain(loop);
}

void Application::setDelegate(const Ref<Object>& delegate) { delegate_ = delegate; }

// Null also when the delegate is of another kind; such a delegate still takes part in action
// lookup but gets none of the application calls.
ApplicationDelegate* Application::appDelegate() const { return dynamic_cast<ApplicationDelegate*>(delegate_.get()); }

void Application::finishLaunching() {
    if (launched_) return;
    // Set before the delegate is called, so that a call to run() or finishLaunching() from there
    // does not launch twice. The extra reference keeps the delegate alive if it replaces itself
    // meanwhile.
    launched_ = true;
    Ref<Object> keep = delegate_;
    if (auto* d = appDelegate()) {
        d->applicationWillFinishLaunching();
        d->applicationDidFinishLaunching();
    }
}

// The run loop may return without the program being over, so it is entered again until terminate()
// has succeeded. If the delegate terminates during launching, the loop is not entered at all.
void Application::run() {
    detail::ensureApplication();
    finishLaunching();
    running_ = true;
    while (!terminated_) RunLoop::main().run();
    running_ = false;
}

// Does not end the process: it marks the end and stops the loop, and run() then returns to its
// caller. A delegate that refuses leaves everything as it was.
void Application::terminate(const Ref<Object>&) {
    Ref<Object> keep = delegate_;
    if (auto* d = appDelegate()) {
        if (!d->applicationShouldTerminate()) return;
        d->applicationWillTerminate();
    }
    terminated_ = true;
    if (running_) RunLoop::main().stop();
}

bool Application::openFile(const std::string& path) {
    Ref<Object> keep = delegate_;
    auto* d = appDelegate();
    return d && d->applicationOpenFile(path);
}

// Does not wait for new events. The second pass picks up what the first one and the posted events
// brought about.
void Application::processEvents() {
    detail::ensureApplication();
    QApplication::processEvents(QEventLoop::AllEvents);
    QApplication::sendPostedEvents();
    QApplication::processEvents(QEventLoop::AllEvents);
}

std::vector<Ref<Window>> Application::windows() const { return onScreen_; }

void Application::updateWindows() {
    // A copy, because update() may order windows in or out and so change onScreen_ during the
    // loop.
    auto windows = onScreen_;
    for (auto& w : windows)
        if (w->isVisible()) w->update();
}

void Application::sendEvent(const Event& event) {
    if (Window* w = event.window()) {
        // The handler may close the window the event belongs to, which has to survive until
        // sendEvent() returns.
        Ref<Window> keep = w->selfAs<Window>();
        w->sendEvent(event);
    }
    // What a tracking loop in a handler left is dispatched afterwards.
    if (!queue_.empty() && !dispatchScheduled_ && !stopTracking_) {
        dispatchScheduled_ = true;
        QTimer::singleShot(0, qApp, [this] { dispatchPosted(); });
    }
    updateWindows();
}

// ---------------------------------------------------------------------------
// Tracking inside a handler

bool Application::takeTrackedEvent(const Event& e) {
    // Takes an event only while nextEvent() waits and its mask includes the type; false tells the
    // caller that the event was left alone. A taken event is queued first and the loop stopped
    // second, so the search that follows finds it.
    if (!stopTracking_ || !(trackMask_ & eventMask(e.type()))) return false;
    queue_.push_back(e);
    // Taken later, by a loop or by dispatch after the tracking, the view
    // under the mouse is found again.
    queue_.back().setHitView(nullptr);
    lastStamp_ = std::max(lastStamp_, e.timestamp());
    stopTracking_();
    return true;
}

// Returns the first queued event whose type is in the mask, leaving it in the queue unless dequeue
// is set. With none there it waits, but only while a mouse button is down, in a nested loop that
// takeTrackedEvent() or postEvent() quits; then the queue is searched again. The result is empty
// once the time is up or the button is released.
std::optional<Event> Application::nextEvent(unsigned mask, double until, bool dequeue) {
    for (;;) {
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if (mask & eventMask(it->type())) {
                Event e = *it;
                if (dequeue) queue_.erase(it);
                return e;
            }
        }
        // A loop already waits (a nested tracking): it gets the events.
        if (QGuiApplication::mouseButtons() == Qt::NoButton || stopTracking_) return std::nullopt;
        double now = RunLoop::main().now();
        if (until <= now) return std::nullopt;
        QEventLoop loop;
        QTimer released;   // a release that never reaches a window ends the wait too
        released.setInterval(50);
        QObject::connect(&released, &QTimer::timeout, [&loop] {
            if (QGuiApplication::mouseButtons() == Qt::NoButton) loop.quit();
        });
        released.start();
        QTimer limit;
        limit.setSingleShot(true);
        bool timedOut = false;
        QObject::connect(&limit, &QTimer::timeout, [&loop, &timedOut] {
            timedOut = true;
            loop.quit();
        });
        if (std::isfinite(until)) limit.start(int(std::clamp(std::ceil((until - now) * 1000.0), 0.0, 2.0e9)));
        trackMask_ = mask;
        // A set stopTracking_ is also the sign that a loop is waiting. It refers to the local
        // loop, so it must be cleared right after exec() returns.
        stopTracking_ = [&loop] { loop.quit(); };
        loop.exec();
        stopTracking_ = nullptr;
        trackMask_ = 0;
        if (timedOut) {
            // An event may have been queued just as the time ran out. The queue is looked through
            // once more, and the inner call then returns that event without waiting.
            for (auto it = queue_.begin(); it != queue_.end(); ++it)
                if (mask & eventMask(it->type())) return nextEvent(mask, until, dequeue);
            return std::nullopt;
        }
    }
}

void Application::postEvent(const Event& event, bool atStart) {
    Event e = event;
    if (!e.window()) e.setWindow(keyWindow_);
    // An event without a time is placed just after the latest one known: with lastStamp_ at 12.5
    // it gets 12.500001.
    if (e.timestamp() <= 0) {
        // After every queued event, so that discardEvents keeps the order.
        lastStamp_ += 1e-6;
        e.setTimestamp(lastStamp_);
    }
    lastStamp_ = std::max(lastStamp_, e.timestamp());
    if (atStart)
        queue_.push_front(e);
    else
        queue_.push_back(e);
    // A waiting tracking loop is woken to look at the queue. Otherwise a zero timer sends the
    // event after the present handler has returned, and dispatchScheduled_ keeps a burst of posts
    // down to one timer.
    if (stopTracking_) {
        stopTracking_();
        return;
    }
    if (!dispatchScheduled_) {
        dispatchScheduled_ = true;
        QTimer::singleShot(0, qApp, [this] { dispatchPosted(); });
    }
}

// Events with the same time as before are dropped too; types outside the mask stay, whatever their
// age.
void Application::discardEvents(unsigned mask, const Event& before) {
    std::erase_if(queue_,
                  [&](const Event& e) { return (mask & eventMask(e.type())) && e.timestamp() <= before.timestamp(); });
}

void Application::dispatchPosted() {
    dispatchScheduled_ = false;
    if (stopTracking_) return;   // the tracking loop takes what it wants
    while (!queue_.empty()) {
        // Copied and removed before it is sent, because the handler may post, take or discard
        // events and so change the queue.
        Event e = queue_.front();
        queue_.pop_front();
        sendEvent(e);
    }
}

void Application::setMainMenu(const Ref<Menu>& menu) {
    mainMenu_ = menu;
    ++menuGeneration_;
    for (auto& w : onScreen_) w->mainMenuDidChange();
}

void Application::setWindowsMenu(const Ref<Menu>& menu) {
    // Takes back only the items added here, so the old menu keeps its own. The new menu gets its
    // list at the next updateWindowsMenu().
    if (windowsMenu_)
        for (const auto& item : windowsMenuItems_) windowsMenu_->removeItem(item);
    windowsMenuItems_.clear();
    windowsMenu_ = menu;
}

// Makes the list anew from the titled windows that are visible or miniaturized, without sheets and
// excluded ones. If none qualifies, the separator is left out as well.
void Application::updateWindowsMenu() {
    if (!windowsMenu_) return;
    for (const auto& item : windowsMenuItems_) windowsMenu_->removeItem(item);
    windowsMenuItems_.clear();
    std::vector<Window*> listed;
    for (const auto& w : onScreen_)
        if ((w->isVisible() || w->isMiniaturized()) && !w->isSheet() && !w->isExcludedFromWindowsMenu() &&
            !w->title().empty())
            listed.push_back(w.get());
    if (listed.empty()) return;
    // Windows of equal title keep their order in onScreen_. The comparison goes by character
    // codes, so "Zoo" comes before "apple".
    std::stable_sort(listed.begin(), listed.end(), [](Window* a, Window* b) { return a->title() < b->title(); });
    // The items hold their windows weakly: a closed window is not kept alive
    // by the menu, and its item does nothing until the list is made again.
    static const auto bringToFront = [](const Weak<Window>& weak) {
        return Selector::function("makeKeyAndOrderFront:", [weak] {
            auto window = weak.lock();
            if (!window) return;
            if (window->isMiniaturized()) window->deminiaturize();
            window->makeKeyAndOrderFront();
        });
    };
    auto separator = MenuItem::separatorItem();
    windowsMenu_->addItem(separator);
    windowsMenuItems_.push_back(separator);
    Ref<Object> self = weak_from_this().lock();
    for (Window* w : listed) {
        auto item = windowsMenu_->addItem(w->title(), bringToFront(w->selfAs<Window>()));
        item->setTarget(self);
        item->setState(w == keyWindow_ ? OnState : OffState);
        windowsMenuItems_.push_back(item);
    }
}

namespace {

// The object in a responder chain that responds to the action.
Object* inChain(Responder* first, const Selector& action) {
    for (Responder* r = first; r; r = r->nextResponder())
        if (action.respondsTo(r)) return r;
    return nullptr;
}

}   // namespace

// A given target is the only object asked, with no fallback. Otherwise the search goes through the
// key window's responder chain, the window itself and its delegate, then the same for a different
// main window, then the application and its delegate. The first that responds wins, so a text
// field in the key window goes before the application.
Object* Application::targetForAction(const Selector& action, const Ref<Object>& target) const {
    if (!action) return nullptr;
    if (target) return action.respondsTo(target.get()) ? target.get() : nullptr;
    auto lookIn = [&](Window* w) -> Object* {
        if (!w) return nullptr;
        Responder* first = w->firstResponder() ? w->firstResponder() : w;
        if (Object* o = inChain(first, action)) return o;
        if (action.respondsTo(w)) return w;
        Ref<Object> d = w->delegate();
        if (d && action.respondsTo(d.get())) return d.get();
        return nullptr;
    };
    if (Object* o = lookIn(keyWindow_)) return o;
    if (mainWindow_ != keyWindow_)
        if (Object* o = lookIn(mainWindow_)) return o;
    if (action.respondsTo(this)) return const_cast<Application*>(this);
    if (delegate_ && action.respondsTo(delegate_.get())) return delegate_.get();
    return nullptr;
}

bool Application::sendAction(const Selector& action, const Ref<Object>& target, const Ref<Object>& sender) {
    Object* t = targetForAction(action, target);
    if (!t) return false;
    // The action may drop the last other reference to its target, for instance by closing the
    // window it belongs to.
    Ref<Object> keep = t->weak_from_this().lock();
    action.perform(t, sender);
    return true;
}

namespace {

// Shows the window as the modal one (a sheet stays as it is).
void enterModality(Window& window) {
    auto* w = detail::WindowAccess::widget(window);
    if (!window.isSheet()) {
        // Qt ignores a change of modality on a visible window until it is hidden and shown again;
        // leaveModality() hides it for the same reason.
        if (w->isVisible()) w->hide();
        w->setWindowModality(Qt::ApplicationModal);
    }
    window.makeKeyAndOrderFront();
}

void leaveModality(Window& window) {
    if (window.isSheet()) return;
    auto* w = detail::WindowAccess::widget(window);
    bool visible = w->isVisible();
    if (visible) w->hide();
    w->setWindowModality(Qt::NonModal);
    if (visible) w->show();
}

}   // namespace

int Application::runModalForWindow(Window& window) {
    Ref<Window> keep = window.selfAs<Window>();
    ModalFrame frame{&window};
    // The frame must be on the stack before ModalScript gets its turn, so that a stopModal() made
    // there reaches this run. In that case done is already set when the run loop starts.
    modal_.push_back(&frame);
    enterModality(window);
    ModalScript::answer(window);
    RunLoop::main().runUntil([&frame] { return frame.done; }, RunLoop::kForever, RunLoop::kModalMode);
    // Removed by address and not simply from the end, since a session begun inside this run may
    // still lie above it.
    modal_.erase(std::remove(modal_.begin(), modal_.end(), &frame), modal_.end());
    leaveModality(window);
    return frame.code;
}

struct Application::ModalSession {
    ModalFrame frame;
    Ref<Window> window;   // kept until the session ends
};

Application::ModalSession* Application::beginModalSession(Window& window) {
    auto* session = new ModalSession{ModalFrame{&window}, window.selfAs<Window>()};
    modal_.push_back(&session->frame);
    enterModality(window);
    ModalScript::answer(window);
    return session;
}

// Does one turn without waiting and is meant to be called repeatedly until the result is no longer
// ModalResponseContinue. A window going away sets done but leaves the code at that value; it is
// reported as ModalResponseAbort so that the caller's loop ends.
int Application::runModalSession(ModalSession* session) {
    if (!session) return ModalResponseAbort;
    ModalFrame& frame = session->frame;
    if (!frame.done) {
        processEvents();
        RunLoop::main().fireDue(RunLoop::kModalMode);
    }
    if (!frame.done) return ModalResponseContinue;
    return frame.code == ModalResponseContinue ? ModalResponseAbort : frame.code;
}

// Deletes the session, so the pointer must not be used afterwards. Modality is left first, while
// the session still holds the window.
void Application::endModalSession(ModalSession* session) {
    if (!session) return;
    modal_.erase(std::remove(modal_.begin(), modal_.end(), &session->frame), modal_.end());
    if (session->window) leaveModality(*session->window);
    delete session;
}

// Ends only the innermost run: with window B run on top of A, B gets the code and A goes on. The
// empty post makes a waiting runUntil() test its condition again.
void Application::stopModal(int code) {
    if (modal_.empty()) return;
    modal_.back()->done = true;
    modal_.back()->code = code;
    RunLoop::main().post([] {});
}

void Application::abortModal() { stopModal(ModalResponseAbort); }

Window* Application::modalWindow() const { return modal_.empty() ? nullptr : modal_.back()->window; }

// Rethrows to learn what was thrown, so e must hold an exception. Anything not derived from
// std::exception is reported as "Exception" with the reason "unknown exception".
void Application::reportException(std::exception_ptr e) {
    std::string name = "Exception", reason;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        name = demangledClassName(typeid(ex).name());
        reason = ex.what();
    } catch (...) {
        reason = "unknown exception";
    }
    if (exceptionHandler_)
        exceptionHandler_(name, reason);
    else
        std::fprintf(stderr, "%s: %s\n", name.c_str(), reason.c_str());
}

void Application::beep() {
    detail::ensureApplication();
    QApplication::beep();
}

void Application::requestUserAttention() {
    // Counted even when nothing can be shown offscreen.
    ++attentionRequests_;
    if (detail::offscreen()) return;
    // 0: the hint stays until the window is activated.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) QApplication::alert(w, 0);
}

void Application::windowOrderedIn(const Ref<Window>& window) {
    // Removed before it is inserted, so a window ordered in again moves to the front and is not
    // listed twice.
    onScreen_.erase(std::remove(onScreen_.begin(), onScreen_.end(), window), onScreen_.end());
    onScreen_.insert(onScreen_.begin(), window);
}

void Application::windowOrderedOut(Window* window) {
    // onScreen_ may hold the last reference, and the window is still used below.
    Ref<Window> keep;
    for (auto& w : onScreen_)
        if (w.get() == window) keep = w;
    onScreen_.erase(std::remove(onScreen_.begin(), onScreen_.end(), keep), onScreen_.end());
    if (keyWindow_ == window) {
        Window* next = nullptr;
        for (auto& w : onScreen_)
            if (w->isVisible() && w->canBecomeMainWindow()) {
                next = w.get();
                break;
            }
        setKeyWindow(next);
    }
    // setKeyWindow() may already have passed the main role to the next window, which then leaves
    // nothing to do here.
    if (mainWindow_ == window) {
        mainWindow_ = nullptr;
        window->resignMainWindow();
    }
}

void Application::windowWillGoAway(Window* window) {
    // Queued events must not outlive their window.
    std::erase_if(queue_, [window](const Event& e) { return e.window() == window; });
    // The pointers are cleared without resign calls to the departing window.
    if (keyWindow_ == window) keyWindow_ = nullptr;
    if (mainWindow_ == window) mainWindow_ = nullptr;
    for (auto* f : modal_)
        if (f->window == window) f->done = true;
}

// Aborts every run of this window that is still open; one already stopped keeps the code it was
// given.
void Application::windowClosed(Window* window) {
    bool ended = false;
    for (auto* f : modal_)
        if (f->window == window && !f->done) {
            f->done = true;
            f->code = ModalResponseAbort;
            ended = true;
        }
    // A run waiting in the run loop looks again.
    if (ended) RunLoop::main().post([] {});
}

void Application::setKeyWindow(Window* window) {
    if (window == keyWindow_) return;
    Ref<Window> keepNew = window ? window->selfAs<Window>() : nullptr;
    Window* old = keyWindow_;
    // A window whose weak reference can no longer be locked gets no resign call, because selfAs()
    // needs a living owner.
    Ref<Window> keepOld = old ? old->weak_from_this().lock() ? old->selfAs<Window>() : nullptr : nullptr;
    // Changed before the two calls, so that handlers asking for the key window already see the new
    // one.
    keyWindow_ = window;
    if (keepOld) old->resignKeyWindow();
    if (window) window->becomeKeyWindow();
    // The main window follows the key window only where it can: a panel that cannot be main takes
    // the keys and leaves the main window as it is.
    if (window && window->canBecomeMainWindow() && mainWindow_ != window) {
        Window* oldMain = mainWindow_;
        mainWindow_ = window;
        if (oldMain && oldMain->weak_from_this().lock()) oldMain->resignMainWindow();
        window->becomeMainWindow();
    }
}

}   // namespace platform::ui
