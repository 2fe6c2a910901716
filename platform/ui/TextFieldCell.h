// The cell of text fields: text with its own colour, an optional
// background and a placeholder.
#pragma once

#include "platform/ui/Cell.h"

namespace platform::ui {

// Keeps its values as plain members, so the defaulted copy constructor that copy() uses carries
// them all over.
class TextFieldCell : public ActionCell {
public:
    TextFieldCell() : TextFieldCell(std::string()) {}
    explicit TextFieldCell(const std::string& text);
    TextFieldCell(const TextFieldCell&) = default;
    Ref<Cell> copy() const override;

    Color textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    Color backgroundColor() const { return background_; }
    void setBackgroundColor(const Color& c);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool flag);
    std::string placeholderString() const { return placeholder_; }
    void setPlaceholderString(const std::string& text) {
        placeholder_ = text;
        changed();
    }

    // Differs from textColor() while the cell is disabled: the system's disabled colour is used
    // and the stored one stays untouched.
    Color textColorForDrawing() const override;
    void drawWithFrame(GraphicsContext& context, const Rect& frame, View& controlView) override;
    void drawInteriorWithFrame(GraphicsContext& context, const Rect& frame, View& controlView) override;

private:
    Color textColor_;
    Color background_;
    // Off in a new cell; TextField::makeCell() turns it on for its fields.
    bool drawsBackground_ = false;
    // Drawn only while the cell's own text is empty.
    std::string placeholder_;
};

}   // namespace platform::ui
