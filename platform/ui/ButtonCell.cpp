/*
 * Measures and paints buttons in three ways: a bare disclosure triangle, a check box or radio
 * button drawn whole by the Qt style, and other buttons, whose bevel comes from the style while
 * title and image are laid out here. drawWithFrame chooses the way, and just the last one goes on
 * to drawInteriorWithFrame. cellSize makes the same split, so a change of layout has to be made in
 * both places. The inherited state decides the on, mixed and pressed looks, and it is also what
 * stringValue reports in place of the title.
 */
#include "platform/ui/ButtonCell.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/Painting.h"
#include "platform/ui/qt/Mnemonics.h"
#include "platform/ui/qt/QtSupport.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::ui {

namespace {

constexpr double kImageGap = 4;
constexpr double kDisclosureSize = 13;

// Asked for at each use and not stored, because QApplication deletes the old style object when
// another style is set.
QStyle* style() { return QApplication::style(); }

}   // namespace

// The base class gets an empty string because the title is kept in title_, while the string value
// of this cell is its state.
ButtonCell::ButtonCell(const std::string& title) : ActionCell(std::string()), title_(title) {
    setAlignment(TextAlignment::Center);
    setBordered(true);
}

Ref<Cell> ButtonCell::copy() const { return std::make_shared<ButtonCell>(*this); }

void ButtonCell::setTitle(const std::string& title) {
    title_ = title;
    changed();
}

std::string ButtonCell::stringValue() const { return std::to_string(state()); }

// Text that does not start with a number reads as 0, and a positive number such as "5" ends as
// OnState in setState.
void ButtonCell::setStringValue(const std::string& text) { setState(std::atoi(text.c_str())); }

void ButtonCell::setButtonType(ButtonType type) {
    type_ = type;
    // These presets overwrite earlier settings, so a caller who wants another alignment or image
    // position must set it after the type. Choosing a different type later does not bring the old
    // values back.
    if (type == ButtonType::Switch || type == ButtonType::Radio) {
        setBordered(false);
        setAlignment(TextAlignment::Left);
        imagePosition_ = ImagePosition::ImageLeft;
    }
    changed();
}

void ButtonCell::setBezelStyle(BezelStyle style) {
    bezel_ = style;
    if (style == BezelStyle::Disclosure) {
        // A disclosure button has no title and keeps its state between clicks.
        type_ = ButtonType::PushOnPushOff;
        setBordered(false);
        title_.clear();
        alternateTitle_.clear();
    }
    changed();
}

void ButtonCell::setImage(const Ref<Image>& image) {
    Cell::setImage(image);
    setType(CellType::Text);   // a button keeps its title with an image
    // NoImage is the starting position, so an image given to an untitled button would otherwise
    // stay invisible. A button with a title keeps its position, and the caller has to choose where
    // the image goes.
    if (image && imagePosition_ == ImagePosition::NoImage && title_.empty()) imagePosition_ = ImagePosition::ImageOnly;
}

// The types not listed are momentary, and Button::clicked leaves their state alone. A new type
// that keeps its state between clicks has to be added here; the choice of alternate title and
// image in drawInteriorWithFrame depends on this as well.
bool ButtonCell::changesState() const {
    return type_ == ButtonType::Switch || type_ == ButtonType::Radio || type_ == ButtonType::PushOnPushOff ||
           type_ == ButtonType::Toggle || type_ == ButtonType::OnOff;
}

Size ButtonCell::cellSize() const {
    // Qt's font metrics and styles need an application object, so this must come before the first
    // use of either.
    detail::ensureApplication();
    if (bezel_ == BezelStyle::Disclosure) return Size{kDisclosureSize, kDisclosureSize};
    QFontMetricsF m(detail::qfont(font()));
    double tw = title_.empty() ? 0 : std::ceil(m.horizontalAdvance(detail::qs(title_)));
    double th = std::ceil(m.height());
    if (type_ == ButtonType::Switch || type_ == ButtonType::Radio) {
        bool radio = type_ == ButtonType::Radio;
        double iw = style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth);
        double ih = style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight);
        double gap = style()->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing);
        // An indicator 16 wide with a spacing of 6 and a title of 40 gives 16 + 6 + 40 + 2 = 64.
        // Without a title the width is just the indicator's 16.
        return Size{iw + (tw > 0 ? gap + tw + 2 : 0), std::max(ih, th) + 2};
    }
    // An image held while the position is NoImage is not drawn, so it counts as having no size.
    Size is = image() && imagePosition_ != ImagePosition::NoImage ? image()->size() : Size{};
    double w = tw, h = th;
    switch (imagePosition_) {
    case ImagePosition::NoImage: break;
    case ImagePosition::ImageOnly: w = is.width, h = is.height; break;
    case ImagePosition::ImageLeft:
    // The gap is added only when there is a title to separate: a title of 40 and an image of 16
    // take 40 + 4 + 16 = 60, the image alone 16.
    case ImagePosition::ImageRight: w = tw + (tw > 0 ? kImageGap : 0) + is.width, h = std::max(th, is.height); break;
    case ImagePosition::ImageAbove:
    case ImagePosition::ImageBelow: w = std::max(tw, is.width), h = th + kImageGap + is.height; break;
    case ImagePosition::ImageOverlaps: w = std::max(tw, is.width), h = std::max(th, is.height); break;
    }
    // The border adds 12 at each side and 4 above and below, with a least height of 22. Contents
    // of 60 by 16 give 84 by 24, while contents 12 high give 22 and not 20.
    if (isBordered()) return Size{w + 24, std::max(h + 8, 22.0)};
    return Size{w + 4, h + 2};
}

namespace {

// Whether the keyboard acts on the button: its window's first responder.
bool hasKeyboardFocus(View& view) {
    Window* w = view.window();
    return w && w->firstResponder() == &view;
}

}   // namespace

void ButtonCell::drawWithFrame(GraphicsContext& ctx, const Rect& frame, View& view) {
    if (transparent_) return;
    QPainter* p = ctx.impl().painter;
    // The style draws in the painter's coordinates and gets this mapped rectangle.
    // drawInteriorWithFrame must still be given the unmapped frame, since it does the mapping
    // itself.
    QRect r = ctx.impl().map(frame).toRect();
    if (bezel_ == BezelStyle::Disclosure) {
        // The triangle, centred: right while closed, down while open.
        QStyleOption opt;
        // The triangle shrinks to fit a small frame: 20 by 10 gives a side of 10, and a larger
        // frame never gives more than 13.
        int side = int(std::min<double>({kDisclosureSize, double(r.width()), double(r.height())}));
        opt.rect = QRect(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
        opt.palette = QApplication::palette();
        opt.state = QStyle::State_None;
        if (isEnabled()) opt.state |= QStyle::State_Enabled;
        if (isHighlighted()) opt.state |= QStyle::State_Sunken;
        style()->drawPrimitive(state() == OnState ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight,
                               &opt, p, nullptr);
        return;
    }
    // Toggle is left out on purpose of the sunken look: while on it shows its alternate title or
    // image, if it has one.
    bool pressedLook =
        isHighlighted() || (state() == OnState && (type_ == ButtonType::PushOnPushOff || type_ == ButtonType::OnOff));
    if (type_ == ButtonType::Switch || type_ == ButtonType::Radio) {
        // The style draws indicator and label together, so the title travels in the option and
        // drawInteriorWithFrame is not called. Images and the alternate title therefore play no
        // part for these two types.
        QStyleOptionButton opt;
        opt.rect = r;
        opt.palette = QApplication::palette();
        opt.text = detail::withMnemonicMark(detail::qs(title_), mnemonicIndex());
        opt.fontMetrics = QFontMetrics(detail::qfont(font()));
        opt.state = QStyle::State_None;
        if (isEnabled()) opt.state |= QStyle::State_Enabled;
        // Exactly one of the three flags is set; State_NoChange is Qt's flag for a partly checked
        // box.
        if (state() == OnState)
            opt.state |= QStyle::State_On;
        else if (state() == MixedState)
            opt.state |= QStyle::State_NoChange;
        else
            opt.state |= QStyle::State_Off;
        if (isHighlighted()) opt.state |= QStyle::State_Sunken;
        // The painter belongs to the graphics context, so the font set for the label must not leak
        // into later drawing.
        p->save();
        p->setFont(detail::qfont(font()));
        // Some Qt styles show no focus mark unless State_KeyboardFocusChange accompanies
        // State_HasFocus.
        if (hasKeyboardFocus(view)) opt.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
        style()->drawControl(type_ == ButtonType::Radio ? QStyle::CE_RadioButton : QStyle::CE_CheckBox, &opt, p,
                             nullptr);
        p->restore();
        return;
    }
    if (isBordered()) {
        QStyleOptionButton opt;
        opt.rect = r;
        opt.palette = QApplication::palette();
        opt.state = QStyle::State_None;
        if (isEnabled()) opt.state |= QStyle::State_Enabled;
        opt.state |= pressedLook ? QStyle::State_Sunken : QStyle::State_Raised;
        if (state() == OnState && changesState()) opt.state |= QStyle::State_On;
        if (isDefaultButton()) opt.features |= QStyleOptionButton::DefaultButton;
        // Just the bevel is requested, because a complete push button from the style would bring
        // its own label, and title and image are drawn by drawInteriorWithFrame.
        style()->drawControl(QStyle::CE_PushButtonBevel, &opt, p, nullptr);
        if (hasKeyboardFocus(view)) {
            QStyleOptionFocusRect focus;
            focus.rect = r.adjusted(3, 3, -3, -3);
            focus.palette = opt.palette;
            focus.state = QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, nullptr);
        }
    } else if (pressedLook && !alternateImage_) {
        // Without a bevel there is nothing to sink, so a translucent shade shows the press, unless
        // an alternate image can do so.
        ctx.fillRect(frame, Color::controlShadowColor().withAlpha(0.35));
    }
    // A button without a bezel (a picture) shows the focus as push buttons
    // do: the frame first, its picture over it.
    if (!isBordered() && hasKeyboardFocus(view)) {
        QStyleOptionFocusRect focus;
        focus.rect = r.adjusted(1, 1, -1, -1);
        focus.palette = QApplication::palette();
        focus.state = QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, nullptr);
    }
    drawInteriorWithFrame(ctx, frame, view);
}

void ButtonCell::drawInteriorWithFrame(GraphicsContext& ctx, const Rect& frame, View&) {
    QPainter* p = ctx.impl().painter;
    QRectF r = ctx.impl().map(frame);
    // Keeps the contents off the bevel. cellSize allows 12 and 4 per side, more than the 6 and 2
    // taken here, so a button of its natural size has room to spare.
    if (isBordered()) r.adjust(6, 2, -6, -2);
    bool alt = (isHighlighted() || state() == OnState) &&
               (type_ == ButtonType::MomentaryChange || type_ == ButtonType::Toggle || changesState());
    std::string title = alt && !alternateTitle_.empty() ? alternateTitle_ : title_;
    Ref<Image> img = alt && alternateImage_ ? alternateImage_ : image();
    // Momentary types that alt does not cover still swap the image while pressed; their title
    // stays the same.
    if (isHighlighted() && alternateImage_ && !changesState()) img = alternateImage_;
    // From here on img is not null whenever pos is something other than NoImage, which the size
    // and drawing code below relies on. An ImageOnly button that has no image falls back to
    // showing its title.
    ImagePosition pos = img ? imagePosition_ : ImagePosition::NoImage;
    if (title.empty() && pos != ImagePosition::NoImage) pos = ImagePosition::ImageOnly;

    QFont qf = detail::qfont(font());
    QFontMetricsF m(qf);
    double tw = title.empty() || pos == ImagePosition::ImageOnly ? 0 : m.horizontalAdvance(detail::qs(title));
    double th = m.height();
    QSizeF is = pos != ImagePosition::NoImage ? QSizeF(img->size().width, img->size().height) : QSizeF();
    double gap = tw > 0 && !is.isEmpty() ? kImageGap : 0;

    QRectF textRect, imageRect;
    QPointF c = r.center();
    switch (pos) {
    case ImagePosition::NoImage: textRect = r; break;
    case ImagePosition::ImageOnly:
        imageRect = QRectF(c.x() - is.width() / 2, c.y() - is.height() / 2, is.width(), is.height());
        break;
    case ImagePosition::ImageLeft:
    case ImagePosition::ImageRight: {
        double total = tw + gap + is.width();
        // Image and title are centred as one block unless aligned left. With a title of 40, a gap
        // of 4, an image of 16 and the centre at 50, the block starts at 50 - 30 = 20; an image at
        // the left spans 20 to 36 and the text begins at 40.
        double x = alignment() == TextAlignment::Left ? r.left() : c.x() - total / 2;
        if (pos == ImagePosition::ImageLeft) {
            imageRect = QRectF(x, c.y() - is.height() / 2, is.width(), is.height());
            textRect = QRectF(x + is.width() + gap, r.top(), tw + 1, r.height());
        } else {
            textRect = QRectF(x, r.top(), tw + 1, r.height());
            imageRect = QRectF(x + tw + gap, c.y() - is.height() / 2, is.width(), is.height());
        }
        break;
    }
    case ImagePosition::ImageAbove:
    case ImagePosition::ImageBelow: {
        // The same idea upright: text line, gap and image form one block around the vertical
        // centre, while the text rectangle keeps the full width so that alignment still works.
        double total = th + gap + is.height();
        double y = c.y() - total / 2;
        if (pos == ImagePosition::ImageAbove) {
            imageRect = QRectF(c.x() - is.width() / 2, y, is.width(), is.height());
            textRect = QRectF(r.left(), y + is.height() + gap, r.width(), th);
        } else {
            textRect = QRectF(r.left(), y, r.width(), th);
            imageRect = QRectF(c.x() - is.width() / 2, y + th + gap, is.width(), is.height());
        }
        break;
    }
    case ImagePosition::ImageOverlaps:
        imageRect = QRectF(c.x() - is.width() / 2, c.y() - is.height() / 2, is.width(), is.height());
        textRect = r;
        break;
    }
    p->save();
    if (!imageRect.isEmpty()) {
        p->setOpacity(isEnabled() ? 1.0 : 0.5);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->drawImage(imageRect, detail::qimage(*img));
        // Back to full opacity before the text, which shows a disabled button by its colour and
        // would otherwise be faded twice.
        p->setOpacity(1.0);
    }
    if (!textRect.isEmpty() && !title.empty() && pos != ImagePosition::ImageOnly) {
        p->setFont(qf);
        p->setPen(detail::qcolor(isEnabled() ? Color::controlTextColor() : Color::disabledControlTextColor()));
        int h = Qt::AlignHCenter;
        // In these positions the text rectangle spans the full width, so the alignment has to be
        // applied here. Beside an image the rectangle is already placed, and the text simply
        // starts at its left edge.
        if (pos == ImagePosition::NoImage || pos == ImagePosition::ImageAbove || pos == ImagePosition::ImageBelow ||
            pos == ImagePosition::ImageOverlaps) {
            if (alignment() == TextAlignment::Left)
                h = Qt::AlignLeft;
            else if (alignment() == TextAlignment::Right)
                h = Qt::AlignRight;
        } else {
            h = Qt::AlignLeft;
        }
        const QString full = detail::qs(title);
        // The limit is the wider of the two rectangles, so a title beside an image is not
        // shortened merely because its own rectangle is cut to its measured width.
        QString s = m.elidedText(full, Qt::ElideRight, std::max(textRect.width(), r.width()));
        // The letter Alt presses the button with is underlined while the
        // title is shown whole.
        const int mark = s == full && title == title_ ? mnemonicIndex() : -1;
        p->drawText(textRect, h | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                    detail::withMnemonicMark(s, mark));
    }
    p->restore();
}

}   // namespace platform::ui
