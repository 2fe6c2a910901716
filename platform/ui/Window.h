// Windows: a content view in a frame on the screen, with a title, a
// delegate, the key and main window roles, sheets and a first responder.
//
// Screen coordinates have their origin at the lower left of the main
// screen. The frame is the window's area on the screen without the window
// manager's decoration; the content area is the frame less the menu bar
// that document windows carry.
//
// A window must be held by a Ref (make it with platform::make). While it is
// on the screen the application holds it too.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/CommandEvent.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace platform::ui {

namespace detail {
class WindowWidget;
class WindowAccess;
}   // namespace detail

class Button;
class FieldEditor;
class GraphicsContext;
class Image;
class Menu;
class Toolbar;
class View;
class Window;

enum WindowStyleMask : unsigned {
    BorderlessWindowMask = 0,
    TitledWindowMask = 1,
    ClosableWindowMask = 2,
    MiniaturizableWindowMask = 4,
    ResizableWindowMask = 8,
    UtilityWindowMask = 16,   // panels: a small title bar, floats above documents
};

// What a window tells its delegate. The delegate is not retained.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    // The user (or performClose) asks to close; false keeps the window open.
    virtual bool windowShouldClose(Window&) { return true; }
    virtual void windowWillClose(Window&) {}
    virtual void windowDidBecomeKey(Window&) {}
    virtual void windowDidResignKey(Window&) {}
    virtual void windowDidBecomeMain(Window&) {}
    virtual void windowDidResignMain(Window&) {}
    // The user resizes the window to the frame size; answer the size to
    // take instead (the proposed one to accept it). Not asked for frames
    // set by the program.
    virtual Size windowWillResize(Window&, Size proposedFrameSize) { return proposedFrameSize; }
    virtual void windowDidResize(Window&) {}
    virtual void windowDidMove(Window&) {}
    virtual void windowDidUpdate(Window&) {}
    // Before the window goes to the dock: the place to set its miniaturized
    // image and title.
    virtual void windowWillMiniaturize(Window&) {}
    virtual void windowDidMiniaturize(Window&) {}
    virtual void windowDidDeminiaturize(Window&) {}
};

class Window : public Responder {
public:
    static constexpr unsigned kDefaultStyle =
        TitledWindowMask | ClosableWindowMask | MiniaturizableWindowMask | ResizableWindowMask;

    Window();
    explicit Window(const Rect& contentRect, unsigned styleMask = kDefaultStyle);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    unsigned styleMask() const { return styleMask_; }

    // --- content and title --------------------------------------------
    Ref<View> contentView() const { return contentView_; }
    void setContentView(const Ref<View>& view);
    std::string title() const { return title_; }
    void setTitle(const std::string& title);
    // The title is the file's name; the path is remembered.
    void setTitleWithRepresentedFilename(const std::string& path);
    std::string representedFilename() const { return representedFilename_; }
    void setBackgroundColor(const Color& c);

    // --- frame --------------------------------------------------------
    Rect frame() const;
    void setFrame(const Rect& frame, bool display = true);
    void setFrameOrigin(Point origin);
    void setFrameTopLeftPoint(Point topLeft);
    Rect contentRect() const;
    // The frame of this window around a content rectangle (screen
    // coordinates) and back, for the window's style and menu bar.
    Rect frameRectForContentRect(const Rect& content) const;
    Rect contentRectForFrameRect(const Rect& frame) const;
    void setContentSize(Size size);
    Size minSize() const { return minSize_; }
    void setMinSize(Size size);
    Size maxSize() const { return maxSize_; }
    void setMaxSize(Size size);
    void center();
    // The user's resizes go in steps of this size (0: any size); the
    // window manager is told too.
    void setResizeIncrements(Size increments);
    Size resizeIncrements() const { return resizeIncrements_; }
    // The frame is restored from and saved to the user defaults under the
    // name; false when another window already uses it.
    bool setFrameAutosaveName(const std::string& name);
    std::string frameAutosaveName() const { return autosaveName_; }
    void saveFrameUsingName(const std::string& name) const;
    bool setFrameUsingName(const std::string& name);
    // The frame as text ("x y w h", whole numbers) and back.
    std::string stringWithSavedFrame() const;
    bool setFrameFromString(const std::string& text);

    // --- on screen ----------------------------------------------------
    void makeKeyAndOrderFront();
    void orderFront();
    void orderFrontRegardless();
    void orderOut();
    bool isVisible() const;
    void makeKeyWindow();
    bool isKeyWindow() const;
    bool isMainWindow() const;
    virtual bool canBecomeKeyWindow() const;
    virtual bool canBecomeMainWindow() const;
    // Called as the window gains or loses the key and main roles.
    virtual void becomeKeyWindow();
    virtual void resignKeyWindow();
    virtual void becomeMainWindow();
    virtual void resignMainWindow();
    // Asks the delegate (windowShouldClose) and closes when it agrees.
    void performClose(const Ref<Object>& sender = nullptr);
    // Closes without asking.
    void close();
    virtual void miniaturize(const Ref<Object>& sender = nullptr);
    void deminiaturize();
    bool isMiniaturized() const;
    // Whether the application's Window menu leaves the window out (panels
    // are left out unless told otherwise).
    bool isExcludedFromWindowsMenu() const { return excludedFromWindowsMenu_; }
    void setExcludedFromWindowsMenu(bool flag) { excludedFromWindowsMenu_ = flag; }
    // What the miniaturized window shows: an image (null: the window's
    // icon) and a title (empty: the window's title).
    void setMiniwindowImage(const Ref<Image>& image);
    Ref<Image> miniwindowImage() const { return miniwindowImage_; }
    void setMiniwindowTitle(const std::string& title);
    std::string miniwindowTitle() const { return miniwindowTitle_; }
    // A floating window stays above document windows.
    void setFloating(bool flag);
    bool isFloating() const { return floating_; }
    void setHidesOnDeactivate(bool flag) { hidesOnDeactivate_ = flag; }
    bool hidesOnDeactivate() const { return hidesOnDeactivate_; }

    // --- document state -------------------------------------------------
    void setDocumentEdited(bool flag);
    // The icon the system shows for the window (null: the application's).
    void setIcon(const Ref<Image>& image);
    Ref<Image> icon() const { return icon_; }
    bool isDocumentEdited() const { return edited_; }

    // --- delegate -----------------------------------------------------
    // The delegate must implement WindowDelegate; it is not retained.
    void setDelegate(const Ref<Object>& delegate);
    Ref<Object> delegate() const { return delegate_.lock(); }

    // --- responders and events --------------------------------------------
    Responder* firstResponder() const { return firstResponder_; }
    // Makes the responder first (nullptr: the window itself); false when
    // the current one refuses to resign or the new one refuses.
    bool makeFirstResponder(Responder* responder);
    void setInitialFirstResponder(const Ref<View>& view) { initialFirstResponder_ = view; }
    // Every event of the window passes here first.
    virtual void sendEvent(const Event& event);
    // For tracking the mouse inside mouseDown: Application::nextEvent for
    // this window's events, waiting without limit while a button is held.
    std::optional<Event> nextEventMatchingMask(unsigned mask);
    // Application::postEvent for this window.
    void postEvent(const Event& event, bool atStart = false);
    // Offers the key to the views, then to the application's main menu.
    bool performKeyEquivalent(const Event& event) override;
    void keyDown(const Event& event) override;
    bool acceptsMouseMovedEvents() const { return acceptsMouseMoved_; }
    void setAcceptsMouseMovedEvents(bool flag);
    // The button that Return presses (it also draws as the default one).
    void setDefaultButton(const Ref<Button>& button);
    Ref<Button> defaultButton() const { return defaultButton_.lock(); }

    // --- path menu ------------------------------------------------------
    // The window manager owns the title bar, so the path menu comes with a
    // Command-click on the window outside every view (the menu bar strip):
    // one item per level of the represented file, from the file up to "/"
    // (the title alone without one), items without action. The program's
    // provider, when set, may then change the menu (called for every path
    // menu of every window, before it shows).
    using PathMenuProvider = std::function<void(Window& window, Menu& menu)>;
    static void setPathMenuProvider(PathMenuProvider provider);
    // The menu as it would show now.
    Ref<Menu> pathMenu();
    // Shows the path menu at the event's place; the chosen item sends its
    // action.
    void popUpPathMenu(const Event& event);

    // --- display ------------------------------------------------------
    void display();
    void setViewsNeedDisplay();
    // Tells the delegate (windowDidUpdate); the application does this for
    // every visible window in updateWindows(), which runs after every event
    // it dispatches.
    virtual void update();
    void disableFlushWindow();
    void enableFlushWindow();
    void flushWindow();

    // --- sheets -------------------------------------------------------
    // Shows `sheet` attached to this window; `done` gets the code given to
    // endSheet. Runs no loop: follow with Application::runModalForWindow
    // to wait for it.
    void beginSheet(const Ref<Window>& sheet, std::function<void(int)> done = {});
    void endSheet(Window& sheet, int code = 0);
    Ref<Window> attachedSheet() const { return sheet_; }
    Window* sheetParent() const { return sheetParent_; }
    bool isSheet() const { return sheetParent_ != nullptr; }

    // --- pictures -----------------------------------------------------
    // The window's content as shown (menu bar not included).
    Ref<Image> snapshot() const;
    bool writePNG(const std::string& path) const;

    // Window coordinates to screen coordinates and back.
    Point convertBaseToScreen(Point p) const;
    Point convertScreenToBase(Point p) const;

    // --- field editor and transient drawing --------------------------------
    // The window's one field editor (FieldEditor.h), made when `create` is
    // true and there is none yet; the object is the one that asks (one
    // editor serves them all).
    FieldEditor* fieldEditor(bool create, const Object* forObject = nullptr);
    // Ends the running session of the field editor when the object uses it
    // (its client cell, its delegate or the control it sits in; null: any
    // session): the delegate hears textDidEndEditing, the editor leaves its
    // control and stops being first responder.
    void endEditingFor(const Object* object);
    // Saves the window's image under the rectangle (window coordinates):
    // what is drawn on the overlay from now on shows above the views until
    // restoreCachedImage() puts the saved image back (clears the overlay)
    // or discardCachedImage() forgets it (and clears the overlay too).
    void cacheImageInRect(const Rect& rect);
    void restoreCachedImage();
    void discardCachedImage();
    bool hasCachedImage() const { return cachedImage_; }
    // Draws on the overlay, in window coordinates (origin lower left), and
    // shows it at once; a transient drawing such as a rubber band.
    void drawInOverlay(const std::function<void(GraphicsContext&)>& draw);

    // For the application: the menu bar changed.
    void mainMenuDidChange();

    // --- toolbar ------------------------------------------------------------
    // The toolbar shown above the content (null: none). Showing or hiding
    // it keeps the content's size and grows or shrinks the frame.
    void setToolbar(const Ref<Toolbar>& toolbar);
    Ref<Toolbar> toolbar() const { return toolbar_; }

    // --- command events -------------------------------------------------
    // The window's handler of command events (CommandEvent.h). A window
    // with a handler also sends it the window events: close box, focus,
    // activation, bounds changing (the handler may change the bounds; they
    // are then applied) and changed, mouse down, wheel, raw keys and
    // contextual clicks; a mouse down or contextual click the handler
    // takes goes no further.
    void setCommandHandler(CommandHandler handler) { commandHandler_ = std::move(handler); }
    const CommandHandler& commandHandler() const { return commandHandler_; }
    // The window's name in its interface file ("" when made in code).
    const std::string& interfaceName() const { return interfaceName_; }
    void setInterfaceName(const std::string& name) { interfaceName_ = name; }

private:
    friend class detail::WindowAccess;
    friend class Toolbar;
    // The toolbar's height changed from `oldHeight`: the frame follows.
    void toolbarHeightChanged(double oldHeight);
    void widgetResized();
    void widgetMoved();
    void widgetActivated();
    void widgetMiniaturizedChanged(bool miniaturized);
    void showMiniwindow(bool miniaturized);
    // The widget's geometry, remembered as set by the program.
    void placeWidget(int x, int y, int w, int h);
    bool widgetCloseRequested();
    void orderIn(bool makeKey);
    WindowDelegate* windowDelegate() const;
    void placeContent();
    double menuBarHeight() const;
    // Sends a window event to the handlers when the window has a handler;
    // false otherwise or when nobody took it.
    bool sendWindowEvent(CommandEvent& e);

    unsigned styleMask_ = kDefaultStyle;
    detail::WindowWidget* widget_ = nullptr;
    Ref<View> contentView_;
    std::string title_;
    std::string representedFilename_;
    Size minSize_;
    Size maxSize_{1e7, 1e7};
    std::string autosaveName_;
    bool floating_ = false;
    bool excludedFromWindowsMenu_ = false;
    bool hidesOnDeactivate_ = false;
    bool edited_ = false;
    Ref<Image> icon_;
    Weak<Object> delegate_;
    Responder* firstResponder_ = nullptr;   // a view of this window or the window
    Ref<View> initialFirstResponder_;
    bool acceptsMouseMoved_ = false;
    Weak<Button> defaultButton_;
    Ref<Window> sheet_;
    Window* sheetParent_ = nullptr;   // the parent outlives its attached sheet
    std::function<void(int)> sheetDone_;
    View* mouseDownView_ = nullptr;   // cleared when the view leaves
    Weak<View> mouseDownRef_;
    int flushDisabled_ = 0;
    int menuGeneration_ = 0;
    bool closing_ = false;
    CommandHandler commandHandler_;
    std::string interfaceName_;
    bool inBoundsEvent_ = false;
    Size placedSize_;   // the widget's size as the program last set it
    int resizeEvents_ = 0;
    Size resizeIncrements_;
    Ref<Image> miniwindowImage_;
    std::string miniwindowTitle_;
    bool miniaturizing_ = false;
    bool miniShown_ = false;   // the delegate was told of miniaturizing
    Ref<FieldEditor> fieldEditor_;
    bool cachedImage_ = false;
    struct Overlay;
    Overlay* overlay_ = nullptr;   // a child of the widget, deleted with it
    Ref<Toolbar> toolbar_;
};

}   // namespace platform::ui
