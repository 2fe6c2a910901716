// A view that shows a document view through a clip view, with scrollers
// to the right and at the bottom and an optional border.
#pragma once

#include "platform/ui/View.h"

namespace platform::ui {

class ClipView;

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
    double lineScroll() const { return lineScroll_; }
    void setLineScroll(double v) { lineScroll_ = v; }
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
    void scrollerMoved();
    bool verticalShown() const;
    bool horizontalShown() const;

    Ref<ClipView> clip_;
    std::unique_ptr<Scrollers> scrollers_;
    bool hasVertical_ = false;
    bool hasHorizontal_ = false;
    bool autohides_ = false;
    BorderType border_ = BorderType::NoBorder;
    double lineScroll_ = 10;
    bool reflecting_ = false;
};

} // namespace platform::ui
