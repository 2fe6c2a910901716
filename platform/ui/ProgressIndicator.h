// Progress indicators: a bar (determinate, or indeterminate with a running
// stripe) or a spinning busy indicator. An indicator with an action sends
// it to its target when clicked.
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

    // The action goes to the target (not retained), or up the responder
    // chain when there is no target; the indicator is the sender.
    Selector action() const { return action_; }
    void setAction(const Selector& action) { action_ = action; }
    Ref<Object> target() const { return target_.lock(); }
    void setTarget(const Ref<Object>& target);
    // Sends the action as a click does; false when nobody got it.
    bool sendAction();

    bool isFlipped() const override { return true; }
    void mouseDown(const Event& e) override;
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
    Selector action_;
    Weak<Object> target_;
    bool hasTarget_ = false;
};

}   // namespace platform::ui
