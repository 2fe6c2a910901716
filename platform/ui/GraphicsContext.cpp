/*
 * Draws shapes, text and images with the painter held in impl_, passing coordinates through
 * impl_->map first. translate() moves the offset kept in impl_ and leaves the painter's own
 * transform alone, so saveState and restoreState must carry both together. Methods that set a pen,
 * brush, font or opacity do so between the painter's save and restore, so nothing leaks into the
 * next drawing call. A clip set by clipToRect stays until the state is restored.
 */
#include "platform/ui/GraphicsContext.h"

#include "platform/ui/Image.h"
#include "platform/ui/qt/Painting.h"
#include "platform/ui/qt/QtSupport.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextOption>

namespace platform::ui {

namespace detail {

QPainter::CompositionMode qtComposition(CompositeOp op) {
    switch (op) {
    case CompositeOp::Clear: return QPainter::CompositionMode_Clear;
    case CompositeOp::Copy: return QPainter::CompositionMode_Source;
    case CompositeOp::SourceOver: return QPainter::CompositionMode_SourceOver;
    case CompositeOp::SourceIn: return QPainter::CompositionMode_SourceIn;
    case CompositeOp::SourceOut: return QPainter::CompositionMode_SourceOut;
    case CompositeOp::SourceAtop: return QPainter::CompositionMode_SourceAtop;
    case CompositeOp::DestinationOver: return QPainter::CompositionMode_DestinationOver;
    case CompositeOp::DestinationIn: return QPainter::CompositionMode_DestinationIn;
    case CompositeOp::DestinationOut: return QPainter::CompositionMode_DestinationOut;
    case CompositeOp::DestinationAtop: return QPainter::CompositionMode_DestinationAtop;
    case CompositeOp::Xor: return QPainter::CompositionMode_Xor;
    case CompositeOp::PlusLighter: return QPainter::CompositionMode_Plus;
    }
    // Reached only by a value that is none of the enumerators; it draws as plain SourceOver.
    return QPainter::CompositionMode_SourceOver;
}

}   // namespace detail

GraphicsContext::GraphicsContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GraphicsContext::~GraphicsContext() = default;

bool GraphicsContext::isFlipped() const { return impl_->flipped; }

void GraphicsContext::saveState() {
    impl_->painter->save();
    // The painter knows nothing of this offset, so it is kept on a stack of its own, one entry for
    // each save of the painter.
    impl_->saved.push_back({impl_->ox, impl_->oy});
}

void GraphicsContext::restoreState() {
    // A restore without a matching save is ignored, which keeps the painter's stack and this one
    // in step.
    if (impl_->saved.empty()) return;
    impl_->painter->restore();
    impl_->ox = impl_->saved.back()[0];
    impl_->oy = impl_->saved.back()[1];
    impl_->saved.pop_back();
}

// The new clip is cut with the current one, so it can only narrow; restoreState brings the wider
// one back.
void GraphicsContext::clipToRect(const Rect& r) { impl_->painter->setClipRect(impl_->map(r), Qt::IntersectClip); }

void GraphicsContext::translate(double dx, double dy) {
    impl_->ox += dx;
    // sy scales the vertical step into the direction the offset is kept in; the horizontal one
    // needs no such factor.
    impl_->oy += impl_->sy * dy;
}

void GraphicsContext::fillRect(const Rect& r, const Color& c, CompositeOp op) {
    QPainter* p = impl_->painter;
    // Only the composition mode changes here, so it alone is put back, without a full save of the
    // painter.
    auto old = p->compositionMode();
    p->setCompositionMode(detail::qtComposition(op));
    p->fillRect(impl_->map(r), detail::qcolor(c));
    p->setCompositionMode(old);
}

// Paints the frame as four filled bars lying wholly inside the rectangle.
void GraphicsContext::strokeRect(const Rect& r, const Color& c, double w) {
    if (r.isEmpty()) return;
    QRectF q = impl_->map(r);
    QPainter* p = impl_->painter;
    QColor col = detail::qcolor(c);
    // Held to half the shorter side so that opposite bars never overlap: a 10 by 6 rectangle with
    // w 5 uses 3, and the side bars shrink to no height.
    w = std::min({w, q.width() / 2, q.height() / 2});
    p->fillRect(QRectF(q.left(), q.top(), q.width(), w), col);
    p->fillRect(QRectF(q.left(), q.bottom() - w, q.width(), w), col);
    // The side bars leave out the corners already covered by the top and bottom bars; a
    // translucent colour would show darker there if painted twice.
    p->fillRect(QRectF(q.left(), q.top() + w, w, q.height() - 2 * w), col);
    p->fillRect(QRectF(q.right() - w, q.top() + w, w, q.height() - 2 * w), col);
}

void GraphicsContext::drawLine(Point a, Point b, const Color& c, double w) {
    QPainter* p = impl_->painter;
    p->save();
    QPen pen(detail::qcolor(c));
    pen.setWidthF(w);
    // A flat cap ends the line exactly at a and b; Qt's default square cap would run half the
    // width past each.
    pen.setCapStyle(Qt::FlatCap);
    p->setPen(pen);
    p->drawLine(impl_->map(a), impl_->map(b));
    p->restore();
}

void GraphicsContext::fillOval(const Rect& r, const Color& c) {
    QPainter* p = impl_->painter;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(detail::qcolor(c));
    p->drawEllipse(impl_->map(r));
    p->restore();
}

void GraphicsContext::strokeOval(const Rect& r, const Color& c, double w) {
    QPainter* p = impl_->painter;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPen pen(detail::qcolor(c));
    pen.setWidthF(w);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    // Qt centres the pen on the outline, so the outline moves in by half the width to keep the
    // stroke inside r. With a width of 10 and w 2 it runs from 1 to 9, and the ink covers 0 to 10.
    p->drawEllipse(impl_->map(r).adjusted(w / 2, w / 2, -w / 2, -w / 2));
    p->restore();
}

void GraphicsContext::fillRoundedRect(const Rect& r, double radius, const Color& c) {
    QPainter* p = impl_->painter;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(detail::qcolor(c));
    p->drawRoundedRect(impl_->map(r), radius, radius);
    p->restore();
}

void GraphicsContext::strokeRoundedRect(const Rect& r, double radius, const Color& c, double w) {
    QPainter* p = impl_->painter;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPen pen(detail::qcolor(c));
    pen.setWidthF(w);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    // Inset as in strokeOval. The radius applies to the middle of the stroke, so the outer edge
    // curves a little wider.
    p->drawRoundedRect(impl_->map(r).adjusted(w / 2, w / 2, -w / 2, -w / 2), radius, radius);
    p->restore();
}

// Qt joins the last point to the first, and its default odd-even rule leaves areas that the
// outline covers twice unfilled.
void GraphicsContext::fillPolygon(const std::vector<Point>& points, const Color& c) {
    QPolygonF poly;
    for (const Point& pt : points) poly << impl_->map(pt);
    QPainter* p = impl_->painter;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(detail::qcolor(c));
    p->drawPolygon(poly);
    p->restore();
}

void GraphicsContext::drawString(const std::string& text, Point at, const Font& font, const Color& c) {
    QFont qf = detail::qfont(font);
    QFontMetricsF m(qf);
    QPointF q = impl_->map(at);
    // The point is the text's upper left corner in a flipped view and its lower left in an
    // unflipped one. Qt wants the base line, so the top is found first and the ascent added: with
    // y 100, height 16 and ascent 12, the base line is at 112 flipped and at 96 unflipped.
    double top = impl_->flipped ? q.y() : q.y() - m.height();
    QPainter* p = impl_->painter;
    p->save();
    p->setFont(qf);
    p->setPen(detail::qcolor(c));
    p->drawText(QPointF(q.x(), top + m.ascent()), detail::qs(text));
    p->restore();
}

// Sets the text from the top of the rectangle, in wrapped lines or shortened with an ellipsis as
// the mode asks. An empty rectangle draws nothing.
void GraphicsContext::drawString(const std::string& text, const Rect& r, const Font& font, const Color& c,
                                 TextAlignment alignment, LineBreakMode mode) {
    if (r.isEmpty()) return;
    QFont qf = detail::qfont(font);
    QFontMetricsF m(qf);
    QRectF q = impl_->map(r);
    Qt::Alignment h = Qt::AlignLeft;
    if (alignment == TextAlignment::Right)
        h = Qt::AlignRight;
    else if (alignment == TextAlignment::Center)
        h = Qt::AlignHCenter;
    else if (alignment == TextAlignment::Justified)
        h = Qt::AlignJustify;
    QString s = detail::qs(text);
    int flags = int(h | Qt::AlignTop);
    switch (mode) {
    case LineBreakMode::WordWrap: flags |= Qt::TextWordWrap; break;
    case LineBreakMode::CharWrap: flags |= Qt::TextWrapAnywhere; break;
    case LineBreakMode::Clip: break;
    // Shortening happens before drawing, to the rectangle's width, so the alignment then places
    // the shortened text. Qt names the side that is cut: ElideLeft drops the head.
    case LineBreakMode::TruncateHead: s = m.elidedText(s, Qt::ElideLeft, q.width()); break;
    case LineBreakMode::TruncateTail: s = m.elidedText(s, Qt::ElideRight, q.width()); break;
    case LineBreakMode::TruncateMiddle: s = m.elidedText(s, Qt::ElideMiddle, q.width()); break;
    }
    QPainter* p = impl_->painter;
    p->save();
    // Text that is too tall or, in the Clip mode, too wide would otherwise run over its
    // neighbours.
    p->setClipRect(q, Qt::IntersectClip);
    p->setFont(qf);
    p->setPen(detail::qcolor(c));
    p->drawText(q, flags, s);
    p->restore();
}

// Scales the part `from` of the image to fill `into`; an empty `from` means the whole image.
void GraphicsContext::drawImage(const Image& image, const Rect& into, const Rect& from, CompositeOp op,
                                double fraction) {
    const QImage& img = detail::qimage(image);
    if (img.isNull() || into.isEmpty()) return;
    Size sz = image.size();
    // Pixels per unit of the image's size, as a picture may hold more pixels than its size says; 1
    // guards against dividing by zero.
    double kx = sz.width > 0 ? img.width() / sz.width : 1.0;
    double ky = sz.height > 0 ? img.height() / sz.height : 1.0;
    QRectF src(0, 0, img.width(), img.height());
    if (!from.isEmpty())
        src = QRectF(from.origin.x * kx, img.height() - (from.origin.y + from.size.height) * ky, from.size.width * kx,
                     from.size.height * ky);
    QPainter* p = impl_->painter;
    p->save();
    p->setCompositionMode(detail::qtComposition(op));
    // Multiplied, so a fraction of 0.5 under an opacity of 0.5 draws at 0.25.
    p->setOpacity(p->opacity() * fraction);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->drawImage(impl_->map(into), img, src);
    p->restore();
}

// Draws at the image's own size, or that of `from`, with the lower left corner at the point.
void GraphicsContext::compositeImage(const Image& image, Point lowerLeft, const Rect& from, CompositeOp op,
                                     double fraction) {
    Size s = from.isEmpty() ? image.size() : from.size;
    // A flipped view's origin is the upper left corner, so the height is taken off: a point at y
    // 50 and a height of 20 give a rectangle starting at 30.
    Rect into = impl_->flipped ? Rect(lowerLeft.x, lowerLeft.y - s.height, s.width, s.height) : Rect(lowerLeft, s);
    drawImage(image, into, from, op, fraction);
}

}   // namespace platform::ui
