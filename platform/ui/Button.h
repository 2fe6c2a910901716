// Buttons: push buttons, check boxes, radio buttons and image buttons.
#pragma once

#include "platform/ui/ButtonCell.h"
#include "platform/ui/Control.h"

namespace platform::ui {

// Adds no fields to Control: what the getters report lives in the cell, so changing the cell
// obtained from buttonCell() changes the button too.
class Button : public Control {
public:
    Button();
    explicit Button(const Rect& frame);

    // Null when the cell is missing or is not a ButtonCell. The getters then return an empty,
    // null, false or zero value, or NoImage, and the setters store nothing.
    Ref<ButtonCell> buttonCell() const;
    std::string title() const;
    void setTitle(const std::string& title);
    std::string alternateTitle() const;
    void setAlternateTitle(const std::string& title);
    Ref<Image> image() const;
    void setImage(const Ref<Image>& image);
    Ref<Image> alternateImage() const;
    void setAlternateImage(const Ref<Image>& image);
    ImagePosition imagePosition() const;
    void setImagePosition(ImagePosition position);
    void setButtonType(ButtonType type);
    void setBezelStyle(BezelStyle style);
    bool isBordered() const;
    void setBordered(bool flag);
    bool isTransparent() const;
    void setTransparent(bool flag);
    int state() const;
    void setState(int state);
    void setAllowsMixedState(bool flag);
    std::string keyEquivalent() const;
    void setKeyEquivalent(const std::string& key);
    void setKeyEquivalentModifierMask(unsigned mask);

    // Return, Escape or the Command-key the button answers to.
    bool performKeyEquivalent(const Event& e) override;

protected:
    // An override has to return a ButtonCell or a subclass of it, or buttonCell() finds nothing to
    // forward to.
    Ref<Cell> makeCell() const override;
    void clicked() override;
};

}   // namespace platform::ui
