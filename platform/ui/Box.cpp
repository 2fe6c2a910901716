/*
 * Lays out and draws a titled frame around one content view, or a two-tone separator line. The
 * title's height, position and font determine titleRect() and borderRect(), and both tile() and
 * drawRect() work from these, so the content's layout and the painted frame agree. Setters that
 * affect the geometry store their value and call tile() at once, as does a frame change.
 * Coordinates run upwards: maxY() is the top edge.
 */
#include "platform/ui/Box.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

Box::Box() : Box(Rect()) {}

// The explicit tile() is needed because virtual calls made while the View base is being
// constructed cannot reach Box::frameDidChange().
Box::Box(const Rect& frame) : View(frame), titleFont_(Font::systemFont(Font::smallSystemFontSize())) {
    setAutoresizesSubviews(true);
    content_ = std::make_shared<View>();
    content_->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    addSubview(content_);
    tile();
}

// Zero means there is no title to show, either by position or because the text is empty;
// borderRect() then gives the whole bounds for every position.
double Box::titleHeight() const {
    if (titlePosition_ == TitlePosition::NoTitle || title_.empty()) return 0;
    return std::ceil(titleFont_.lineHeight());
}

Rect Box::titleRect() const {
    double h = titleHeight();
    if (h == 0) return Rect();
    Rect b = bounds();
    // Leaves 8 units free at each side; the 4 added to the text width are the 2 units of padding
    // per side that drawRect() takes off again.
    double w = std::min(b.width() - 16, std::ceil(titleFont_.widthOfString(title_)) + 4);
    switch (titlePosition_) {
    case TitlePosition::AboveTop:
    case TitlePosition::AtTop: return Rect(8, b.maxY() - h, w, h);
    case TitlePosition::BelowTop: return Rect(8, b.maxY() - 2 - h, w, h);
    case TitlePosition::AboveBottom: return Rect(8, 2, w, h);
    case TitlePosition::AtBottom:
    case TitlePosition::BelowBottom: return Rect(8, 0, w, h);
    case TitlePosition::NoTitle: break;
    }
    return Rect();
}

Rect Box::borderRect() const {
    Rect b = bounds();
    double h = titleHeight();
    switch (titlePosition_) {
    case TitlePosition::AboveTop: return Rect(b.minX(), b.minY(), b.width(), b.height() - h);
    // Lowers the top edge by half the title's height, so that the border line runs behind the
    // middle of the title.
    case TitlePosition::AtTop: return Rect(b.minX(), b.minY(), b.width(), b.height() - std::floor(h / 2));
    case TitlePosition::AtBottom:
        return Rect(b.minX(), b.minY() + std::floor(h / 2), b.width(), b.height() - std::floor(h / 2));
    case TitlePosition::BelowBottom: return Rect(b.minX(), b.minY() + h, b.width(), b.height() - h);
    default: return b;
    }
}

void Box::tile() {
    if (!content_) return;
    if (boxType_ == BoxType::Separator) {
        content_->setFrame(Rect());
        return;
    }
    Rect r = borderRect();
    double border = borderType_ == BorderType::NoBorder ? 0 : (borderType_ == BorderType::LineBorder ? 1 : 2);
    r = r.insetBy(border, border);
    double h = titleHeight();
    // Takes off what the title still covers inside the border. With a height of 15, AtTop has
    // already lost floor(7.5) = 7 in borderRect() and loses the other 8 here; BelowTop lies wholly
    // inside, so it loses 15 plus its 2-unit offset.
    if (titlePosition_ == TitlePosition::AtTop || titlePosition_ == TitlePosition::BelowTop)
        r.size.height -= titlePosition_ == TitlePosition::AtTop ? std::ceil(h / 2) : h + 2;
    if (titlePosition_ == TitlePosition::AtBottom || titlePosition_ == TitlePosition::AboveBottom) {
        double d = titlePosition_ == TitlePosition::AtBottom ? std::ceil(h / 2) : h + 2;
        r.origin.y += d;
        r.size.height -= d;
    }
    r = r.insetBy(margins_.width, margins_.height);
    // Border and margins can exceed a small box: a groove border and margins of 5 need 14 units
    // each way, so an empty box would otherwise give negative sizes.
    r.size.width = std::max(0.0, r.size.width);
    r.size.height = std::max(0.0, r.size.height);
    content_->setFrame(r);
}

void Box::setTitle(const std::string& title) {
    title_ = title;
    tile();
    setNeedsDisplay();
}

void Box::setTitlePosition(TitlePosition position) {
    titlePosition_ = position;
    tile();
    setNeedsDisplay();
}

void Box::setTitleFont(const Font& font) {
    titleFont_ = font;
    tile();
    setNeedsDisplay();
}

void Box::setBorderType(BorderType type) {
    borderType_ = type;
    tile();
    setNeedsDisplay();
}

// Only Separator changes layout and drawing here; the other types are handled alike.
void Box::setBoxType(BoxType type) {
    boxType_ = type;
    tile();
    setNeedsDisplay();
}

// Asks for no redraw of the box, since drawRect() does not use the margins.
void Box::setContentViewMargins(Size margins) {
    margins_ = margins;
    tile();
}

// Null leaves the box without content, which tile() accepts.
void Box::setContentView(const Ref<View>& view) {
    if (content_) content_->removeFromSuperview();
    content_ = view;
    if (view) {
        addSubview(view);
        tile();
    }
}

// Keeps the present insets and moves only the outer frame. If the content is at (7, 7) sized 86 x
// 86 in a 100 x 100 box, asking for (50, 50) sized 106 x 96 gives a box at (43, 43) sized 120 x
// 110.
void Box::setFrameFromContentFrame(const Rect& contentFrame) {
    Rect inner = content_ ? content_->frame() : Rect();
    Rect f = frame();
    double dx = contentFrame.width() - inner.width(), dy = contentFrame.height() - inner.height();
    setFrame(
        Rect(contentFrame.minX() - inner.minX(), contentFrame.minY() - inner.minY(), f.width() + dx, f.height() + dy));
}

void Box::frameDidChange(const Rect&) { tile(); }

void Box::drawRect(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    if (boxType_ == BoxType::Separator) {
        if (b.width() >= b.height()) {
            double y = std::floor(b.midY());
            ctx.fillRect(Rect(b.minX(), y, b.width(), 1), Color::controlShadowColor());
            ctx.fillRect(Rect(b.minX(), y - 1, b.width(), 1), Color::controlHighlightColor());
        } else {
            double x = std::floor(b.midX());
            ctx.fillRect(Rect(x, b.minY(), 1, b.height()), Color::controlShadowColor());
            ctx.fillRect(Rect(x + 1, b.minY(), 1, b.height()), Color::controlHighlightColor());
        }
        return;
    }
    Rect r = borderRect();
    Rect t = titleRect();
    if (borderType_ != BorderType::NoBorder) {
        if (borderType_ == BorderType::LineBorder) {
            ctx.strokeRect(r, Color::black());
        } else {
            ctx.strokeRect(r, Color::controlShadowColor());
            ctx.strokeRect(r.insetBy(1, 1).offsetBy(0.5, -0.5), Color::controlHighlightColor());
        }
    }
    if (!t.isEmpty()) {
        // Must come after the border and before the text: it erases the line behind the title, 2
        // units wider at each side. Only these two positions put the title across the line.
        if (borderType_ != BorderType::NoBorder &&
            (titlePosition_ == TitlePosition::AtTop || titlePosition_ == TitlePosition::AtBottom))
            ctx.fillRect(t.insetBy(-2, 0), Color::windowBackgroundColor());   // a gap in the line
        ctx.drawString(title_, t.insetBy(2, 0), titleFont_, Color::controlTextColor());
    }
}

}   // namespace platform::ui
