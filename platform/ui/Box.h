// Boxes: a titled frame around a content view, or a separator line.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace platform::ui {

enum class BoxType { Primary, Secondary, Separator, OldStyle, Custom };
enum class TitlePosition { NoTitle, AboveTop, AtTop, BelowTop, AboveBottom, AtBottom, BelowBottom };

class Box : public View {
public:
    Box();
    explicit Box(const Rect& frame);

    std::string title() const { return title_; }
    void setTitle(const std::string& title);
    TitlePosition titlePosition() const { return titlePosition_; }
    void setTitlePosition(TitlePosition position);
    Font titleFont() const { return titleFont_; }
    void setTitleFont(const Font& font);
    BorderType borderType() const { return borderType_; }
    void setBorderType(BorderType type);
    BoxType boxType() const { return boxType_; }
    void setBoxType(BoxType type);
    Size contentViewMargins() const { return margins_; }
    void setContentViewMargins(Size margins);

    // The view inside the frame; subviews of the box belong in it.
    Ref<View> contentView() const { return content_; }
    void setContentView(const Ref<View>& view);
    // Where the title and the border are drawn (own coordinates).
    Rect titleRect() const;
    Rect borderRect() const;
    // Resizes the box so that its content view gets the frame (superview
    // coordinates).
    void setFrameFromContentFrame(const Rect& contentFrame);

    void drawRect(GraphicsContext& context, const Rect& dirty) override;

protected:
    void frameDidChange(const Rect& old) override;

private:
    void tile();
    double titleHeight() const;

    std::string title_;
    TitlePosition titlePosition_ = TitlePosition::AtTop;
    Font titleFont_;
    BorderType borderType_ = BorderType::GrooveBorder;
    BoxType boxType_ = BoxType::Primary;
    Size margins_{5, 5};
    Ref<View> content_;
};

}   // namespace platform::ui
