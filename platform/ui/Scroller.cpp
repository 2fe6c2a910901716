/*
 * Keeps the knob's value and proportion within 0 to 1 and turns a user scroll into an action
 * message. trackScroll stores the part and value before sendAction looks up the target, so a
 * receiver that reads the scroller sees the new state.
 */
#include "platform/ui/Scroller.h"

#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>

namespace platform::ui {

Scroller::Scroller(ScrollView* owner, bool horizontal) : owner_(owner), horizontal_(horizontal) {}

void Scroller::setDoubleValue(double value, double knobProportion) {
    value_ = std::clamp(value, 0.0, 1.0);
    proportion_ = std::clamp(knobProportion, 0.0, 1.0);
}

Ref<Object> Scroller::target() const {
    if (ownTarget_) return owner_ ? owner_->self() : nullptr;
    return target_.lock();
}

void Scroller::setTarget(const Ref<Object>& target) {
    ownTarget_ = false;
    target_ = target;
    // Lets sendAction tell a target that has since gone, where it gives up, from a null one set on
    // purpose, where it still asks the application.
    hasTarget_ = target != nullptr;
}

bool Scroller::sendAction() {
    if (!action_) return false;
    Ref<Object> t = target();
    if (!t && (ownTarget_ || hasTarget_)) return false;   // the target went away
    Ref<Object> keep = self();
    return Application::shared().sendAction(action_, t, keep);
}

void Scroller::trackScroll(ScrollerPart part, double value) {
    Ref<Object> keep = self();
    hitPart_ = part;
    if (part == ScrollerPart::Knob) value_ = std::clamp(value, 0.0, 1.0);
    sendAction();
}

}   // namespace platform::ui
