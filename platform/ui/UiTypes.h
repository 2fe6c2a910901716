// Small shared enumerations of the graphical layer.
#pragma once

namespace platform::ui {

// Text alignment; the numbers are the ones interface files and callers pass
// (0 left, 1 right, 2 centred).
enum class TextAlignment { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

// How text that does not fit is broken or shortened.
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// How drawn pixels combine with what is there (Porter-Duff).
enum class CompositeOp {
    Clear,
    Copy,
    SourceOver,
    SourceIn,
    SourceOut,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    DestinationAtop,
    Xor,
    PlusLighter,
};

// The state of a two- or three-state cell.
enum CellState { MixedState = -1, OffState = 0, OnState = 1 };

// Borders of scroll views and boxes.
enum class BorderType { NoBorder = 0, LineBorder = 1, BezelBorder = 2, GrooveBorder = 3 };

// Mouse cursors for cursor rectangles.
enum class Cursor { Arrow, IBeam, PointingHand, OpenHand, ClosedHand, Crosshair, ResizeLeftRight, ResizeUpDown, Wait };

}   // namespace platform::ui
