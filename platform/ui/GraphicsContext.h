// The drawing context handed to drawRect() and to Image::draw(): fills,
// strokes, lines, text, images, compositing and clipping in the coordinates
// of the view (or image) being drawn. Text and images always come out
// upright, in flipped and unflipped views alike.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/UiTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class Image;

class GraphicsContext {
public:
    struct Impl;
    explicit GraphicsContext(std::unique_ptr<Impl> impl);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    bool isFlipped() const;

    // State: clip and translation; saveState/restoreState nest.
    void saveState();
    void restoreState();
    void clipToRect(const Rect& r);
    void translate(double dx, double dy);

    void fillRect(const Rect& r, const Color& c, CompositeOp op = CompositeOp::SourceOver);
    // A frame of the line width drawn just inside the rectangle.
    void strokeRect(const Rect& r, const Color& c, double lineWidth = 1);
    void drawLine(Point from, Point to, const Color& c, double lineWidth = 1);
    void fillOval(const Rect& r, const Color& c);
    void strokeOval(const Rect& r, const Color& c, double lineWidth = 1);
    void fillRoundedRect(const Rect& r, double radius, const Color& c);
    void strokeRoundedRect(const Rect& r, double radius, const Color& c, double lineWidth = 1);
    void fillPolygon(const std::vector<Point>& points, const Color& c);

    // One line of text whose line box starts at the point: its lower left in
    // an unflipped view, its upper left in a flipped one.
    void drawString(const std::string& text, Point at, const Font& font, const Color& c);
    // Text laid out from the top of the rectangle, aligned, wrapped or
    // shortened as the mode says, clipped to the rectangle.
    void drawString(const std::string& text, const Rect& r, const Font& font, const Color& c,
                    TextAlignment alignment = TextAlignment::Left, LineBreakMode mode = LineBreakMode::TruncateTail);

    // The part `from` of the image (image coordinates; empty: all of it)
    // drawn into the rectangle.
    void drawImage(const Image& image, const Rect& into, const Rect& from = Rect(),
                   CompositeOp op = CompositeOp::SourceOver, double fraction = 1.0);
    // The part `from` of the image drawn at its own size with its lower-left
    // corner at the point, as the platform's composite call does.
    void compositeImage(const Image& image, Point lowerLeft, const Rect& from = Rect(),
                        CompositeOp op = CompositeOp::SourceOver, double fraction = 1.0);

    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Saves the context's state and restores it at the end of the scope.
class GraphicsState {
public:
    explicit GraphicsState(GraphicsContext& c) : c_(c) { c_.saveState(); }
    ~GraphicsState() { c_.restoreState(); }
    GraphicsState(const GraphicsState&) = delete;
    GraphicsState& operator=(const GraphicsState&) = delete;

private:
    GraphicsContext& c_;
};

}   // namespace platform::ui
