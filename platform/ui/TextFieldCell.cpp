#include "platform/ui/TextFieldCell.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/qt/Painting.h"
#include "platform/ui/qt/QtSupport.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionFrame>

namespace platform::ui {

TextFieldCell::TextFieldCell(const std::string& text)
    : ActionCell(text), textColor_(Color::controlTextColor()), background_(Color::textBackgroundColor()) {}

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
    if (isBezeled()) {
        QStyleOptionFrame opt;
        opt.rect = ctx.impl().map(frame).toRect();
        opt.palette = QApplication::palette();
        opt.state = QStyle::State_Sunken | (isEnabled() ? QStyle::State_Enabled : QStyle::State_None);
        opt.lineWidth = 1;
        opt.midLineWidth = 0;
        QApplication::style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, ctx.impl().painter, nullptr);
    } else if (isBordered()) {
        if (drawsBackground_) ctx.fillRect(frame, background_);
        ctx.strokeRect(frame, Color::black());
    } else if (drawsBackground_) {
        ctx.fillRect(frame, background_);
    }
    drawInteriorWithFrame(ctx, frame, view);
}

void TextFieldCell::drawInteriorWithFrame(GraphicsContext& ctx, const Rect& frame, View& view) {
    if (stringValue().empty() && !placeholder_.empty()) {
        ctx.drawString(placeholder_, titleRectForBounds(frame), font(), Color::disabledControlTextColor(), alignment(),
                       lineBreakMode());
        return;
    }
    (void)view;
    // Text fields set their text from the top, unlike list cells.
    ctx.drawString(stringValue(), titleRectForBounds(frame), font(), textColorForDrawing(), alignment(),
                   lineBreakMode());
}

}   // namespace platform::ui
