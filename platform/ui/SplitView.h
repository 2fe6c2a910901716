// A split view: two subviews stacked one above the other with a divider
// between them that the user drags. The first subview added is the upper
// one. The view is flipped: y grows downwards from its top edge, and the
// divider's position is the y of its top edge (the upper subview's height).
//
// A delegate (not retained) may bound the divider, let a subview collapse
// to nothing, lay the subviews out itself when the split view changes size,
// and hears when the subviews were resized.
#pragma once

#include "platform/ui/View.h"

namespace platform::ui {

class SplitView;

class SplitViewDelegate {
public:
    virtual ~SplitViewDelegate() = default;
    // The smallest and largest divider positions for a drag; the proposed
    // values are the split view's own ends.
    virtual double splitViewConstrainMinCoordinate(SplitView&, double proposedMin, int /*dividerIndex*/) {
        return proposedMin;
    }
    virtual double splitViewConstrainMaxCoordinate(SplitView&, double proposedMax, int /*dividerIndex*/) {
        return proposedMax;
    }
    // Whether a drag past the bound may collapse the subview to nothing.
    virtual bool splitViewCanCollapseSubview(SplitView&, View& /*subview*/) { return false; }
    // The split view changed size; the base lays the subviews out as
    // adjustSubviews() does.
    virtual void splitViewResizeSubviewsWithOldSize(SplitView& splitView, Size oldSize);
    // After the subviews were laid out again or the divider moved.
    virtual void splitViewDidResizeSubviews(SplitView&) {}
};

class SplitView : public View {
public:
    SplitView();
    explicit SplitView(const Rect& frame);

    // The delegate must implement SplitViewDelegate; it is not retained.
    void setDelegate(const Ref<Object>& delegate);
    Ref<Object> delegate() const { return delegate_.lock(); }

    virtual double dividerThickness() const { return 9; }
    // Draws the divider; subclasses may draw before or instead.
    virtual void drawDividerInRect(GraphicsContext& context, const Rect& rect);
    // The divider's rectangle (own coordinates); empty without two subviews.
    Rect dividerRect() const;

    // Fills the split view with the two subviews, keeping the proportion of
    // their heights, and tells the delegate.
    void adjustSubviews();
    // Moves the divider (within the view) and tells the delegate.
    void setDividerPosition(double y);
    double dividerPosition() const;
    bool isSubviewCollapsed(const View& subview) const;

    // A press on the divider tracks the drag until the button is released
    // (returning then); elsewhere the press goes on as usual.
    void mouseDown(const Event& e) override;
    void resizeSubviewsWithOldSize(Size oldSize) override;
    void resetCursorRects() override;
    bool isFlipped() const override { return true; }
    void drawRect(GraphicsContext& context, const Rect& dirty) override;

private:
    SplitViewDelegate* splitDelegate() const;
    void placeSubviews(double upperHeight);
    void didResizeSubviews();

    Weak<Object> delegate_;
    bool resizing_ = false;
    Rect cursorDivider_;   // where the resize cursor is shown
};

}   // namespace platform::ui
