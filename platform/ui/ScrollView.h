// A view that shows a document view through a clip view, with scrollers
// to the right and at the bottom and an optional border.
#pragma once

#include "platform/ui/View.h"

namespace platform::ui {

class ClipView;
class Scroller;

class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;

    // The size of the clip view of a scroll view of the frame size.
    static Size contentSizeForFrameSize(Size frameSize, bool hasHorizontalScroller, bool hasVerticalScroller,
                                        BorderType border);
    static Size frameSizeForContentSize(Size contentSize, bool hasHorizontalScroller, bool hasVerticalScroller,
                                        BorderType border);
    static double scrollerWidth();

    Ref<ClipView> contentView() const { return clip_; }
    Ref<View> documentView() const;
    void setDocumentView(const Ref<View>& view);
    Size contentSize() const;
    Rect documentVisibleRect() const;

    bool hasVerticalScroller() const { return hasVertical_; }
    void setHasVerticalScroller(bool flag);
    bool hasHorizontalScroller() const { return hasHorizontal_; }
    void setHasHorizontalScroller(bool flag);
    bool autohidesScrollers() const { return autohides_; }
    void setAutohidesScrollers(bool flag);
    BorderType borderType() const { return border_; }
    void setBorderType(BorderType border);
    // The horizontal scroller; its action (until redirected) scrolls the view.
    Ref<Scroller> horizontalScroller() const;
    // The scroller action of the view: scrolls by the scroller's hit part
    // (a line, a page, or to the knob's place).
    void scrollerAction(const Ref<Scroller>& scroller);

    // Scrolling by a line moves the line amount; scrolling by a page keeps
    // the page amount of the document in view. Per axis; the plain setters
    // set both axes and the plain getters answer the vertical one.
    double horizontalLineScroll() const { return hLineScroll_; }
    void setHorizontalLineScroll(double v);
    double verticalLineScroll() const { return vLineScroll_; }
    void setVerticalLineScroll(double v);
    double horizontalPageScroll() const { return hPageScroll_; }
    void setHorizontalPageScroll(double v);
    double verticalPageScroll() const { return vPageScroll_; }
    void setVerticalPageScroll(double v);
    double lineScroll() const { return vLineScroll_; }
    void setLineScroll(double v);
    double pageScroll() const { return vPageScroll_; }
    void setPageScroll(double v);
    void setDrawsBackground(bool flag);

    // Lays out the clip view and the scrollers.
    void tile();
    // Brings the scrollers in line with the clip view's position.
    void reflectScrolledClipView(ClipView& clip);

    bool isFlipped() const override { return true; }
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    void scrollWheel(const Event& e) override;

protected:
    void frameDidChange(const Rect& old) override;

private:
    struct Scrollers;
    void barAction(bool horizontal, int action);
    bool verticalShown() const;
    bool horizontalShown() const;

    Ref<ClipView> clip_;
    std::unique_ptr<Scrollers> scrollers_;
    bool hasVertical_ = false;
    bool hasHorizontal_ = false;
    bool autohides_ = false;
    BorderType border_ = BorderType::NoBorder;
    double hLineScroll_ = 10, vLineScroll_ = 10;
    double hPageScroll_ = 10, vPageScroll_ = 10;
    bool reflecting_ = false;
};

}   // namespace platform::ui
