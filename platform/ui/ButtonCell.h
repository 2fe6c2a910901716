// The cell of buttons: push buttons, check boxes (switches), radio buttons
// and image buttons, with a title, images and a key equivalent.
#pragma once

#include "platform/ui/Cell.h"

namespace platform::ui {

enum class ButtonType { MomentaryLight, PushOnPushOff, Toggle, Switch, Radio, MomentaryChange, OnOff, MomentaryPushIn };
// A disclosure button shows a triangle pointing right while closed (state
// off) and down while open (state on); clicking it opens or closes it.
enum class BezelStyle { Rounded, RegularSquare, ShadowlessSquare, SmallSquare, TexturedSquare, Disclosure };
enum class ImagePosition { NoImage, ImageOnly, ImageLeft, ImageRight, ImageBelow, ImageAbove, ImageOverlaps };

class ButtonCell : public ActionCell {
public:
    ButtonCell() : ButtonCell(std::string()) {}
    explicit ButtonCell(const std::string& title);
    ButtonCell(const ButtonCell&) = default;
    Ref<Cell> copy() const override;

    std::string title() const override { return title_; }
    void setTitle(const std::string& title) override;
    std::string alternateTitle() const { return alternateTitle_; }
    void setAlternateTitle(const std::string& t) {
        alternateTitle_ = t;
        changed();
    }
    // The state as text ("0", "1", "-1"); setting it sets the state.
    std::string stringValue() const override;
    void setStringValue(const std::string& text) override;

    ButtonType buttonType() const { return type_; }
    void setButtonType(ButtonType type);
    BezelStyle bezelStyle() const { return bezel_; }
    void setBezelStyle(BezelStyle style);
    Ref<Image> alternateImage() const { return alternateImage_; }
    void setAlternateImage(const Ref<Image>& image) {
        alternateImage_ = image;
        changed();
    }
    void setImage(const Ref<Image>& image) override;
    ImagePosition imagePosition() const { return imagePosition_; }
    void setImagePosition(ImagePosition p) {
        imagePosition_ = p;
        changed();
    }
    // A transparent button draws nothing but still takes clicks.
    bool isTransparent() const { return transparent_; }
    void setTransparent(bool flag) {
        transparent_ = flag;
        changed();
    }
    std::string keyEquivalent() const override { return keyEquivalent_; }
    void setKeyEquivalent(const std::string& key) {
        keyEquivalent_ = key;
        changed();
    }
    unsigned keyEquivalentModifierMask() const { return keyModifiers_; }
    void setKeyEquivalentModifierMask(unsigned mask) { keyModifiers_ = mask; }
    bool isDefaultButton() const { return keyEquivalent_ == "\r"; }
    // Whether clicking changes the state (check boxes, radios, toggles).
    bool changesState() const;

    Size cellSize() const override;
    void drawWithFrame(GraphicsContext& context, const Rect& frame, View& controlView) override;
    void drawInteriorWithFrame(GraphicsContext& context, const Rect& frame, View& controlView) override;

private:
    std::string title_;
    std::string alternateTitle_;
    ButtonType type_ = ButtonType::MomentaryPushIn;
    BezelStyle bezel_ = BezelStyle::Rounded;
    Ref<Image> alternateImage_;
    ImagePosition imagePosition_ = ImagePosition::NoImage;
    bool transparent_ = false;
    std::string keyEquivalent_;
    unsigned keyModifiers_ = 0;
};

}   // namespace platform::ui
