// A calendar clock drawn from pieces of the image "clockbits": the face, the
// time in 12-hour form with AM or PM, the weekday, the day, the month and
// the year. Without a date only the face shows.
#pragma once

#include "platform/core/CalendarDate.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <optional>

namespace tessaray {

class ZNClockView : public platform::ui::View {
public:
    ZNClockView();
    explicit ZNClockView(const platform::ui::Rect& frame);

    bool isOpaque() const override { return true; }
    // The date shown (none: the empty face); redraws.
    void setValue(const std::optional<platform::CalendarDate>& date);
    const std::optional<platform::CalendarDate>& value() const { return dateObject_; }
    void drawRect(platform::ui::GraphicsContext& context, const platform::ui::Rect& dirty) override;

protected:
    // Draws the piece (image coordinates, origin lower left) with its lower
    // left corner at the point of the view.
    virtual void drawPiece(platform::ui::GraphicsContext& context, const platform::ui::Rect& piece,
                           platform::ui::Point at);

private:
    platform::Ref<platform::ui::Image> clockbits_;
    std::optional<platform::CalendarDate> dateObject_;
    bool triedImage_ = false;
};

}   // namespace tessaray
