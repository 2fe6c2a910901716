// The view inside a scroll view that shows part of the document view;
// scrolling moves its bounds origin. Flipped when its document view is.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace platform::ui {

class ClipView : public View {
public:
    ClipView();
    explicit ClipView(const Rect& frame);

    Ref<View> documentView() const;
    void setDocumentView(const Ref<View>& view);
    // The document view's frame (own coordinates); the bounds when there is none.
    Rect documentRect() const;
    Rect documentVisibleRect() const;
    void scrollToPoint(Point p);
    // The nearest origin that keeps the document covering the clip view.
    Point constrainScrollPoint(Point p) const;

    bool isFlipped() const override;
    bool isOpaque() const override { return drawsBackground_; }
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    void setDrawsBackground(bool flag) { drawsBackground_ = flag; }
    bool drawsBackground() const { return drawsBackground_; }
    void setBackgroundColor(const Color& c) { background_ = c; }
    Color backgroundColor() const { return background_; }

    // The document view changed its frame.
    void documentFrameDidChange();

protected:
    void frameDidChange(const Rect& old) override;

private:
    bool drawsBackground_ = true;
    Color background_;
};

}   // namespace platform::ui
