/*
 * Paints a text field's cell in two steps: drawWithFrame() lays down the panel, border or
 * background, then drawInteriorWithFrame() sets the text on it. The interior is either the
 * placeholder, a label with an underlined letter, or the plain text. Setters report through
 * changed() after storing their value.
 */
#include "platform/ui/TextFieldCell.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/qt/Mnemonics.h"
#include "platform/ui/qt/Painting.h"
#include "platform/ui/qt/QtSupport.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace platform::ui {

TextFieldCell::TextFieldCell(const std::string& text)
    : ActionCell(text), textColor_(Color::controlTextColor()), background_(Color::textBackgroundColor()) {}

// Copies through the copy constructor as exactly this type; a derived cell needs its own override
// to keep its additions.
Ref<Cell> TextFieldCell::copy() const { return std::make_shared<TextFieldCell>(*this); }

void TextFieldCell::setTextColor(const Color& c) {
    textColor_ = c;
    changed();
}

void TextFieldCell::setBackgroundColor(const Color& c) {
    background_ = c;
    changed();
}

void TextFieldCell::setDrawsBackground(bool flag) {
    drawsBackground_ = flag;
    changed();
}

Color TextFieldCell::textColorForDrawing() const {
    if (!isEnabled()) return Color::disabledControlTextColor();
    return textColor_;
}

void TextFieldCell::drawWithFrame(GraphicsContext& ctx, const Rect& frame, View& view) {
    // A bezel wins over a border. The style then paints the panel from the application's palette,
    // and neither background_ nor drawsBackground_ is looked at.
    if (isBezeled()) {
        QStyleOptionFrame opt;
        // The style paints straight on the painter, so the frame is mapped to its coordinates
        // first.
        opt.rect = ctx.impl().map(frame).toRect();
        opt.palette = QApplication::palette();
        opt.state = QStyle::State_Sunken | (isEnabled() ? QStyle::State_Enabled : QStyle::State_None);
        opt.lineWidth = 1;
        opt.midLineWidth = 0;
        QApplication::style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, ctx.impl().painter, nullptr);
    } else if (isBordered()) {
        // Filled before the outline, which the background would otherwise partly cover.
        if (drawsBackground_) ctx.fillRect(frame, background_);
        ctx.strokeRect(frame, Color::black());
    } else if (drawsBackground_) {
        ctx.fillRect(frame, background_);
    }
    drawInteriorWithFrame(ctx, frame, view);
}

void TextFieldCell::drawInteriorWithFrame(GraphicsContext& ctx, const Rect& frame, View& view) {
    // Tested first, so an empty cell with a placeholder never reaches the underlined letter below.
    if (stringValue().empty() && !placeholder_.empty()) {
        ctx.drawString(placeholder_, titleRectForBounds(frame), font(), Color::disabledControlTextColor(), alignment(),
                       lineBreakMode());
        return;
    }
    (void)view;
    // A negative index means no letter to underline.
    if (mnemonicIndex() >= 0 && !isEditable()) {
        // A label with the letter Alt reaches its field with, underlined.
        QRectF q = ctx.impl().map(titleRectForBounds(frame));
        Qt::Alignment h = Qt::AlignLeft;
        if (alignment() == TextAlignment::Right)
            h = Qt::AlignRight;
        else if (alignment() == TextAlignment::Center)
            h = Qt::AlignHCenter;
        QPainter* p = ctx.impl().painter;
        // The painter belongs to the context, so clip, font and pen are put back afterwards.
        // IntersectClip only narrows the clip already set.
        p->save();
        p->setClipRect(q, Qt::IntersectClip);
        p->setFont(detail::qfont(font()));
        p->setPen(detail::qcolor(textColorForDrawing()));
        p->drawText(q, int(h | Qt::AlignTop | Qt::TextShowMnemonic),
                    detail::withMnemonicMark(detail::qs(stringValue()), mnemonicIndex()));
        p->restore();
        return;
    }
    // Text fields set their text from the top, unlike list cells.
    ctx.drawString(stringValue(), titleRectForBounds(frame), font(), textColorForDrawing(), alignment(),
                   lineBreakMode());
}

}   // namespace platform::ui
