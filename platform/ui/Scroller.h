// A scroll view's scroller: where its knob stands, which part the user hit
// last, and the action it sends to its target each time the user scrolls
// with it (once per line or page step, once per knob move). The scroll view
// that owns it is its first target and scrolls on its action; a target set
// in its place can pass the scroller on to the former action and target.
#pragma once

#include "platform/core/Object.h"
#include "platform/core/Selector.h"

namespace platform::ui {

class ScrollView;

enum class ScrollerPart {
    NoPart,
    DecrementPage,
    Knob,
    IncrementPage,
    DecrementLine,
    IncrementLine,
};

class Scroller : public Object {
public:
    // Made by its scroll view, which lets it go when it goes first.
    Scroller(ScrollView* owner, bool horizontal);

    bool isHorizontal() const { return horizontal_; }
    // The knob's place from 0 (start) to 1 (end) and its share of the slot.
    double doubleValue() const { return value_; }
    double knobProportion() const { return proportion_; }
    void setDoubleValue(double value, double knobProportion);
    // The part of the last user scroll.
    ScrollerPart hitPart() const { return hitPart_; }

    // The action goes to the target (not retained); the scroll view until
    // another target is set.
    Selector action() const { return action_; }
    void setAction(const Selector& action) { action_ = action; }
    Ref<Object> target() const;
    void setTarget(const Ref<Object>& target);
    // Sends the action with the scroller as sender; false when nobody got it.
    bool sendAction();

    // What the user's scroll does: notes the part (and for the knob its new
    // value, 0 to 1) and sends the action once.
    void trackScroll(ScrollerPart part, double value = 0);

private:
    friend class ScrollView;
    ScrollView* owner_;   // cleared by the owner as it goes
    bool horizontal_;
    double value_ = 0;
    double proportion_ = 1;
    ScrollerPart hitPart_ = ScrollerPart::NoPart;
    Selector action_;
    Weak<Object> target_;
    bool ownTarget_ = true;
    bool hasTarget_ = false;
};

}   // namespace platform::ui
