// Views: rectangles of a window that draw themselves and take events.
//
// A view's frame is in its superview's coordinates; its bounds (same size,
// an origin that scrolling moves) are its own. An unflipped view has its
// origin at the lower left and y growing upwards; a flipped view (isFlipped
// answers true) has it at the upper left with y growing downwards. Window
// coordinates are those of the window's content area, origin lower left.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"
#include "platform/ui/UiTypes.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::ui {

namespace detail {
class ViewWidget;
class ViewAccess;
}   // namespace detail

class DraggingInfo;
class GraphicsContext;
class Image;
class Pasteboard;
class Menu;
class ScrollView;
class Window;

// How a view follows changes of its superview's size: the flexible parts of
// each axis share the change equally. MinY is the bottom margin in an
// unflipped superview and the top margin in a flipped one.
enum AutoresizingMask : unsigned {
    ViewNotSizable = 0,
    ViewMinXMargin = 1,
    ViewWidthSizable = 2,
    ViewMaxXMargin = 4,
    ViewMinYMargin = 8,
    ViewHeightSizable = 16,
    ViewMaxYMargin = 32,
};

class View : public Responder {
public:
    View();
    explicit View(const Rect& frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // --- geometry -----------------------------------------------------
    Rect frame() const { return frame_; }
    Rect bounds() const { return Rect(boundsOrigin_, frame_.size); }
    virtual void setFrame(const Rect& frame);
    void setFrameOrigin(Point origin);
    void setFrameSize(Size size);
    // Moves the origin of the view's own coordinates (scrolling).
    void setBoundsOrigin(Point origin);
    virtual bool isFlipped() const { return false; }

    // --- hierarchy ----------------------------------------------------
    View* superview() const { return superview_; }
    const std::vector<Ref<View>>& subviews() const { return subviews_; }
    void addSubview(const Ref<View>& view);
    void removeFromSuperview();
    void replaceSubview(View* old, const Ref<View>& with);
    Window* window() const { return window_; }
    bool isDescendantOf(const View* view) const;
    // This view or the first descendant (depth first) with the tag.
    View* viewWithTag(int tag);
    virtual int tag() const { return tag_; }
    virtual void setTag(int tag) { tag_ = tag; }
    ScrollView* enclosingScrollView() const;
    // The superview, or for a window's content view the window.
    Responder* nextResponder() const override;

    // --- coordinates --------------------------------------------------
    // From/to another view of the same window; nullptr means window coordinates.
    Point convertPointFromView(Point p, const View* from) const;
    Point convertPointToView(Point p, const View* to) const;
    Rect convertRectFromView(const Rect& r, const View* from) const;
    Rect convertRectToView(const Rect& r, const View* to) const;
    // The deepest visible view under the point (in the superview's
    // coordinates; window coordinates for a view without superview).
    virtual View* hitTest(Point pointInSuperview);
    // Whether the point (own coordinates) is in the rectangle.
    bool mouseInRect(Point p, const Rect& r) const { return r.contains(p); }
    // The part of the bounds not hidden by enclosing clip views.
    Rect visibleRect() const;
    // Scrolls enclosing scroll views so that the rectangle shows.
    bool scrollRectToVisible(const Rect& r);

    // --- display ------------------------------------------------------
    void setNeedsDisplay(bool flag = true);
    void setNeedsDisplayInRect(const Rect& r);
    // Draws now.
    void display();
    // Draws the dirty part (own coordinates) of the view.
    virtual void drawRect(GraphicsContext& context, const Rect& dirty);
    virtual bool isOpaque() const { return false; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool isHiddenOrHasHiddenAncestor() const;
    // The view as shown, with its subviews.
    Ref<Image> snapshot();

    // --- resizing -----------------------------------------------------
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool flag) { autoresizesSubviews_ = flag; }
    virtual void resizeSubviewsWithOldSize(Size oldSize);
    virtual void resizeWithOldSuperviewSize(Size oldSize);

    // --- tool tips and cursors ------------------------------------------
    // A tip shown while the mouse rests in the rectangle (own coordinates);
    // answers a tag for removeToolTip().
    int addToolTipRect(const Rect& r, std::string text);
    // The text is asked for when the tip is about to show.
    int addToolTipRect(const Rect& r, std::function<std::string()> provider);
    void removeToolTip(int tag);
    void removeAllToolTips();
    // A tip for the whole view.
    void setToolTip(std::string text);
    std::string toolTip() const { return toolTip_; }
    void addCursorRect(const Rect& r, Cursor cursor);
    void discardCursorRects();
    // Called when the cursor rectangles are to be set up again (after a
    // resize); the base discards them. Overrides add theirs.
    virtual void resetCursorRects();

    // --- menus --------------------------------------------------------
    void setMenu(const Ref<Menu>& menu);
    Ref<Menu> menu() const { return menu_; }
    // The context menu for a right click or Control-click; the base answers menu().
    virtual Ref<Menu> menuForEvent(const Event& event);

    // --- interface files and life cycle -------------------------------
    // Called once everything of the interface file is connected.
    virtual void awakeFromNib() {}
    virtual void viewDidMoveToWindow() {}
    virtual void viewDidMoveToSuperview() {}
    // For finding controls by an identifier pair (a signature and an index).
    void setControlID(const std::string& signature, int index) { signature_ = signature, controlIndex_ = index; }
    const std::string& controlSignature() const { return signature_; }
    int controlIndex() const { return controlIndex_; }
    View* viewWithControlID(const std::string& signature, int index);

    // Opens the context menu for the event (right click or Control-click).
    void rightMouseDown(const Event& e) override;

    // --- drag and drop (Drag.h) ---------------------------------------
    // A view registered for types is a destination of drags carrying one
    // of them; the deepest such view under the pointer gets the calls.
    void registerForDraggedTypes(const std::vector<std::string>& types);
    void unregisterDraggedTypes();
    const std::vector<std::string>& registeredDraggedTypes() const { return draggedTypes_; }
    // Destination: the operation the drop would be (0: none). The base
    // answers 0 on entering and the entered answer on updates.
    virtual int draggingEntered(DraggingInfo& info);
    virtual int draggingUpdated(DraggingInfo& info);
    virtual void draggingExited(DraggingInfo& info);
    // On the release over a non-zero answer: prepare (false ends it),
    // perform (false: not dropped), conclude.
    virtual bool prepareForDragOperation(DraggingInfo& info);
    virtual bool performDragOperation(DraggingInfo& info);
    virtual void concludeDragOperation(DraggingInfo& info);
    // Source: the operations offered for drops inside the program (local)
    // or in other programs. The base: every one, else copy.
    virtual int draggingSourceOperationMaskForLocal(bool local);
    // Source: the drag began at / ended at a point (screen coordinates)
    // with the operation (0 when nothing was dropped).
    virtual void draggedImage_beganAt(const Ref<Image>& image, Point screenPoint);
    virtual void draggedImage_endedAt_operation(const Ref<Image>& image, Point screenPoint, int operation);
    // Runs a drag of the pasteboard's contents (modal): the image placed
    // at `at` (this view's coordinates) moved by `offset`, started by the
    // press `event`, `source` (this view when null) told of its beginning
    // and end before this returns. Answers the operation it ended with.
    int dragImage(const Ref<Image>& image, Point at, Size offset, const Event& event, Pasteboard& pasteboard,
                  View* source = nullptr, bool slideBack = false);

protected:
    detail::ViewWidget* widget() const { return widget_; }
    // Called after the frame changed.
    virtual void frameDidChange(const Rect& /*old*/) {}

private:
    friend class Window;
    friend class detail::ViewAccess;

    struct ToolTip {
        int tag;
        Rect rect;
        std::function<std::string()> text;
    };
    struct CursorRect {
        Rect rect;
        Cursor cursor;
    };

    void setWindow(Window* w);
    void placeWidget();
    void placeSubviewWidgets();
    // Qt's top-left coordinates of the view and back.
    Point pointToQt(Point p) const;
    Point pointFromQt(Point q) const;
    Point qtOriginInSuperview() const;
    Point pointFromSuperview(Point p) const;

    Rect frame_;
    Point boundsOrigin_;
    View* superview_ = nullptr;   // the superview owns this view
    Window* window_ = nullptr;    // the window owns the hierarchy
    std::vector<Ref<View>> subviews_;
    detail::ViewWidget* widget_ = nullptr;
    bool hidden_ = false;
    int tag_ = 0;
    unsigned autoresizingMask_ = ViewNotSizable;
    bool autoresizesSubviews_ = true;
    std::vector<ToolTip> toolTips_;
    std::vector<CursorRect> cursorRects_;
    int nextToolTipTag_ = 1;
    std::string toolTip_;
    Ref<Menu> menu_;
    std::string signature_;
    int controlIndex_ = 0;
    std::vector<std::string> draggedTypes_;
};

}   // namespace platform::ui
