// Progress indicators: a bar (determinate, or indeterminate with a running
// stripe) or a spinning busy indicator.
#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace platform::ui {

enum class ProgressIndicatorStyle { Bar, Spinning };

class ProgressIndicator : public View {
public:
    ProgressIndicator();
    explicit ProgressIndicator(const Rect& frame, ProgressIndicatorStyle style = ProgressIndicatorStyle::Bar);
    ~ProgressIndicator() override;

    ProgressIndicatorStyle style() const { return style_; }
    void setStyle(ProgressIndicatorStyle style);
    double minValue() const { return min_; }
    void setMinValue(double v);
    double maxValue() const { return max_; }
    void setMaxValue(double v);
    double doubleValue() const { return value_; }
    void setDoubleValue(double v);
    void incrementBy(double delta) { setDoubleValue(value_ + delta); }
    bool isIndeterminate() const { return indeterminate_; }
    void setIndeterminate(bool flag);
    void startAnimation(const Ref<Object>& sender = nullptr);
    void stopAnimation(const Ref<Object>& sender = nullptr);
    bool isAnimating() const { return animating_; }
    // A spinning indicator is hidden while stopped unless this is set.
    bool isDisplayedWhenStopped() const { return displayedWhenStopped_; }
    void setDisplayedWhenStopped(bool flag);

    bool isFlipped() const override { return true; }
    void drawRect(GraphicsContext& context, const Rect& dirty) override;

private:
    struct Animation;
    std::unique_ptr<Animation> animation_;
    ProgressIndicatorStyle style_ = ProgressIndicatorStyle::Bar;
    double min_ = 0, max_ = 100, value_ = 0;
    bool indeterminate_ = false;
    bool animating_ = false;
    bool displayedWhenStopped_ = true;
    int phase_ = 0;
};

} // namespace platform::ui
