/*
 * Shows progress as a bar drawn by the Qt style or as twelve turning spokes. The setters store
 * state that drawRect reads at the next redraw. While animating, a timer advances a shared phase,
 * which places the spokes or the busy stripe. A click takes a separate path: with an action set it
 * is sent to the target, otherwise the event takes the default route of the base view.
 */
#include "platform/ui/ProgressIndicator.h"

#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/qt/Painting.h"
#include "platform/ui/qt/QtSupport.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace platform::ui {

// Defined here so that the header needs no Qt types. The destructor has to be defined after it,
// because unique_ptr can only delete a complete type.
struct ProgressIndicator::Animation {
    QTimer timer;
};

ProgressIndicator::ProgressIndicator() : ProgressIndicator(Rect()) {}

ProgressIndicator::ProgressIndicator(const Rect& frame, ProgressIndicatorStyle style)
    : View(frame), animation_(std::make_unique<Animation>()), style_(style) {
    animation_->timer.setInterval(50);
    // The handler uses this; animation_ owns the timer, so the ticks end when the indicator is
    // destroyed.
    QObject::connect(&animation_->timer, &QTimer::timeout, [this] {
        phase_ = (phase_ + 1) % 1000;
        setNeedsDisplay();
    });
    if (style == ProgressIndicatorStyle::Spinning) displayedWhenStopped_ = false;
}

ProgressIndicator::~ProgressIndicator() = default;

void ProgressIndicator::setStyle(ProgressIndicatorStyle style) {
    style_ = style;
    setNeedsDisplay();
}

void ProgressIndicator::setMinValue(double v) {
    min_ = v;
    setNeedsDisplay();
}

void ProgressIndicator::setMaxValue(double v) {
    max_ = v;
    setNeedsDisplay();
}

void ProgressIndicator::setDoubleValue(double v) {
    // std::clamp needs ordered bounds, so a maximum below the minimum is replaced by the minimum:
    // with bounds 10 and 5, a value of 7 becomes 10.
    value_ = std::clamp(v, min_, std::max(min_, max_));
    if (!indeterminate_) setNeedsDisplay();
}

void ProgressIndicator::setIndeterminate(bool flag) {
    indeterminate_ = flag;
    setNeedsDisplay();
}

void ProgressIndicator::startAnimation(const Ref<Object>&) {
    if (animating_) return;
    animating_ = true;
    animation_->timer.start();
    setNeedsDisplay();
}

void ProgressIndicator::stopAnimation(const Ref<Object>&) {
    if (!animating_) return;
    animating_ = false;
    animation_->timer.stop();
    setNeedsDisplay();
}

void ProgressIndicator::setDisplayedWhenStopped(bool flag) {
    displayedWhenStopped_ = flag;
    setNeedsDisplay();
}

void ProgressIndicator::setTarget(const Ref<Object>& target) {
    target_ = target;
    // An expired weak reference and one never set both lock to null; this flag lets sendAction
    // tell them apart.
    hasTarget_ = target != nullptr;
}

bool ProgressIndicator::sendAction() {
    if (!action_) return false;
    Ref<Object> t = target_.lock();
    if (hasTarget_ && !t) return false;   // the target went away
    return Application::shared().sendAction(action_, t, selfAs<ProgressIndicator>());
}

void ProgressIndicator::mouseDown(const Event& e) {
    if (!action_) return View::mouseDown(e);
    sendAction();
}

void ProgressIndicator::drawRect(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    if (style_ == ProgressIndicatorStyle::Spinning) {
        if (!animating_ && !displayedWhenStopped_) return;
        // Twelve spokes, the brightest one turning.
        double cx = b.midX(), cy = b.midY(), r = std::min(b.width(), b.height()) / 2;
        for (int i = 0; i < 12; ++i) {
            double a = (i * 30.0) * M_PI / 180.0;
            int lead = animating_ ? phase_ % 12 : 0;
            // Adding 12 keeps the remainder from going negative. With phase 3, spoke 3 gets shade
            // 0.25 and the shades rise around the circle to 0.85 at spoke 2.
            double shade = 0.25 + 0.6 * double((i - lead + 12) % 12) / 11.0;
            Point from{cx + std::cos(a) * r * 0.45, cy + std::sin(a) * r * 0.45};
            Point to{cx + std::cos(a) * r * 0.9, cy + std::sin(a) * r * 0.9};
            ctx.drawLine(from, to, Color::white(shade), std::max(1.5, r / 6));
        }
        return;
    }
    QStyleOptionProgressBar opt;
    opt.rect = ctx.impl().map(b).toRect();
    opt.palette = QApplication::palette();
    opt.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    opt.textVisible = false;
    if (indeterminate_) {
        // The style draws a busy bar when minimum and maximum are both 0; the
        // phase moves its stripe when animating.
        opt.minimum = 0;
        opt.maximum = animating_ ? 0 : 1;
        opt.progress = animating_ ? phase_ : 0;
    } else {
        opt.minimum = 0;
        opt.maximum = 10000;
        double span = max_ - min_;
        // The bar counts in ten-thousandths of the span: 25 between 0 and 100 gives 2500. An empty
        // or reversed span gives 0 and avoids the division.
        opt.progress = span > 0 ? int(std::lround((value_ - min_) / span * 10000)) : 0;
    }
    QApplication::style()->drawControl(QStyle::CE_ProgressBar, &opt, ctx.impl().painter, nullptr);
}

}   // namespace platform::ui
