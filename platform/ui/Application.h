// The application object: the main run loop with the toolkit's events in
// it, the delegate's launch and quit callbacks, key and main windows, the
// main menu, action dispatch through the responder chain, and modal runs.
#pragma once

#include "platform/ui/Responder.h"

#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class Menu;
class MenuItem;
class Window;

// What the application tells its delegate.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationWillFinishLaunching() {}
    virtual void applicationDidFinishLaunching() {}
    // Asked before quitting; false keeps the program running.
    virtual bool applicationShouldTerminate() { return true; }
    virtual void applicationWillTerminate() {}
    // A file handed to the program to open; answer whether it was taken.
    virtual bool applicationOpenFile(const std::string& /*path*/) { return false; }
};

class Application : public Responder {
public:
    enum : int { ModalResponseStop = -1000, ModalResponseAbort = -1001, ModalResponseContinue = -1002 };

    // The one application object; makes the toolkit's application on first
    // use (with the arguments given to create(), else none).
    static Application& shared();
    // Makes the application with the program's arguments (call first in main).
    static Application& create(int& argc, char** argv);
    // The same with the program's own application class: the shared object
    // is the one `make` answers.
    static Application& create(int& argc, char** argv, const std::function<Ref<Application>()>& make);
    // Puts another application object in the shared one's place (a program's
    // own class, or a test's): the delegate, the main menu and the windows
    // go over to it. Not while the application runs. Answers the one it
    // replaced.
    static Ref<Application> replaceShared(const Ref<Application>& app);
    // Whether a display is there (or the offscreen platform is chosen).
    static bool hasDisplay();
    // Why the X display the toolkit would use cannot be opened (it does not
    // answer, or refuses us), in a few words; empty when it answers or when
    // another platform is chosen. Asked before create(), whose toolkit would
    // abort the program instead.
    static std::string displayProblem();
    // Replaces the main run loop by one that runs inside the toolkit's event
    // loop (system clock). Programs call this before run(); tests keep
    // their virtual clock and call processEvents() when they need the toolkit.
    static void useToolkitRunLoop();

    // --- delegate and life cycle ----------------------------------------
    // The delegate must implement ApplicationDelegate; it is retained.
    void setDelegate(const Ref<Object>& delegate);
    Ref<Object> delegate() const { return delegate_; }
    // Tells the delegate that launching will finish and did finish (once).
    void finishLaunching();
    bool hasFinishedLaunching() const { return launched_; }
    // finishLaunching(), then runs the main loop until terminate().
    void run();
    bool isRunning() const { return running_; }
    // Asks the delegate; when it agrees, ends run().
    void terminate(const Ref<Object>& sender = nullptr);
    // The display went away under a running program (the X server ended):
    // the toolkit then ends the process at once. From this call on, such an
    // end runs `ending` first (on the main thread, with no event loop and
    // no display: it writes what a quit writes and shows nothing), then
    // the process ends with status 0, without the clean-up at exit that
    // cannot run without the display. Null removes it.
    static void setDisplayLostHandler(std::function<void()> ending);
    // Hands a file to the delegate.
    bool openFile(const std::string& path);
    // Runs the toolkit's pending events without waiting.
    void processEvents();

    // --- windows ------------------------------------------------------
    Window* keyWindow() const { return keyWindow_; }
    Window* mainWindow() const { return mainWindow_; }
    // Every window on the screen, front to back as far as known.
    std::vector<Ref<Window>> windows() const;
    // Sends update() to every visible window.
    void updateWindows();
    // Dispatches an event to its window, then updateWindows(). Every event
    // of the toolkit and every posted one comes through here: a program's
    // application class may take some before the platform's dispatch.
    virtual void sendEvent(const Event& event);

    // --- tracking inside an event handler -----------------------------------
    static constexpr double DistantFuture = std::numeric_limits<double>::infinity();
    static constexpr unsigned AnyEventMask = ~0u;
    // The next event whose type is in the mask (bits of eventMask()): first
    // from the queue of posted events, else from the toolkit as it arrives
    // (other events go their way meanwhile). Taken out of the stream unless
    // dequeue is false (then it stays first in line). Waits until `until`
    // (seconds of the main run loop's clock) only while a mouse button is
    // held; without one and with no such event queued, answers nothing.
    std::optional<Event> nextEvent(unsigned mask, double until = DistantFuture, bool dequeue = true);
    // Queues an event (for its window, else the key window): a tracking
    // loop takes it when it matches, else the event loop dispatches it soon.
    // An event without a timestamp is stamped after every queued one.
    void postEvent(const Event& event, bool atStart = false);
    // Drops the queued events of the mask whose timestamp is not after the
    // event's (those that came before it).
    void discardEvents(unsigned mask, const Event& before);
    // How many events wait in the queue.
    std::size_t queuedEventCount() const { return queue_.size(); }

    // --- menus --------------------------------------------------------
    // Windows show the main menu's submenus in their menu bars; set it again
    // after adding or removing submenus of its own.
    void setMainMenu(const Ref<Menu>& menu);
    Ref<Menu> mainMenu() const { return mainMenu_; }
    // Counts the changes of the main menu (windows compare it when shown).
    int mainMenuGeneration() const { return menuGeneration_; }
    // The Window menu: after its own items it lists the titled windows that
    // are shown or miniaturized (panels and windows excluded from it left
    // out), by title, the key window checked; choosing one brings it to the
    // front. The list is made again each time the menu is about to show.
    void setWindowsMenu(const Ref<Menu>& menu);
    Ref<Menu> windowsMenu() const { return windowsMenu_; }
    // Makes the Window menu's list of windows again now.
    void updateWindowsMenu();

    // --- actions ------------------------------------------------------
    // The object that would receive the action: the target when it
    // responds; without a target, the first in the key window's responder
    // chain, the key window's delegate, the main window's chain and
    // delegate, the application and its delegate that responds.
    Object* targetForAction(const Selector& action, const Ref<Object>& target = nullptr) const;
    // Sends the action with the sender; false when nothing responded.
    bool sendAction(const Selector& action, const Ref<Object>& target, const Ref<Object>& sender);

    // --- modal runs ---------------------------------------------------
    // Shows the window and runs the main loop in its modal mode until
    // stopModal() or abortModal(); answers the code.
    int runModalForWindow(Window& window);
    void stopModal(int code = ModalResponseStop);
    void abortModal();
    Window* modalWindow() const;

    // A modal run that the caller advances one event pass at a time, doing
    // its own work between passes:
    //   auto* session = app.beginModalSession(panel);
    //   while (app.runModalSession(session) == Application::ModalResponseContinue) ...;
    //   app.endModalSession(session);
    // Beginning shows the window as runModalForWindow() does. A pass runs
    // the toolkit's pending events and, without waiting, what the main run
    // loop holds for its modal mode; it answers ModalResponseContinue, or
    // the code of stopModal() / abortModal() once the run was stopped. The
    // session keeps the window; ending it (which every session needs)
    // restores the window and forgets the session.
    struct ModalSession;
    ModalSession* beginModalSession(Window& window);
    int runModalSession(ModalSession* session);
    void endModalSession(ModalSession* session);

    // --- errors -------------------------------------------------------
    // Called with the name (class) and reason (what()) of an exception that
    // escaped an event or run-loop callback.
    using ExceptionHandler = std::function<void(const std::string& name, const std::string& reason)>;
    void setUncaughtExceptionHandler(ExceptionHandler handler) { exceptionHandler_ = std::move(handler); }
    void reportException(std::exception_ptr e);

    void beep();
    // Asks for the user's attention at the critical level: the program's
    // windows carry the urgency hint until the program is activated. Every
    // request is counted; without a display (offscreen) that is all it does.
    void requestUserAttention();
    int userAttentionRequests() const { return attentionRequests_; }

    // For windows: their on-screen state changed.
    void windowOrderedIn(const Ref<Window>& window);
    void windowOrderedOut(Window* window);
    void windowWillGoAway(Window* window);
    // For windows: the user closed the window; a modal run of it that goes
    // on ends as aborted (one already stopped keeps its code).
    void windowClosed(Window* window);
    void setKeyWindow(Window* window);
    // For windows: an event from the toolkit; false when no tracking loop
    // took it (then it is to be dispatched).
    bool takeTrackedEvent(const Event& event);

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    Application();
    ~Application() override;

private:
    struct ModalFrame;
    ApplicationDelegate* appDelegate() const;

    Ref<Object> delegate_;
    Ref<Menu> mainMenu_;
    Ref<Menu> windowsMenu_;
    std::vector<Ref<MenuItem>> windowsMenuItems_;   // what updateWindowsMenu() added
    std::vector<Ref<Window>> onScreen_;             // front first
    Window* keyWindow_ = nullptr;                   // an on-screen window
    Window* mainWindow_ = nullptr;
    std::vector<ModalFrame*> modal_;
    bool launched_ = false;
    bool running_ = false;
    bool terminated_ = false;
    int menuGeneration_ = 0;
    int attentionRequests_ = 0;
    ExceptionHandler exceptionHandler_;
    std::deque<Event> queue_;   // posted events; their windows are on screen or alive
    double lastStamp_ = 0;
    unsigned trackMask_ = 0;
    std::function<void()> stopTracking_;   // set while a tracking loop waits
    bool dispatchScheduled_ = false;
    void dispatchPosted();
};

}   // namespace platform::ui
