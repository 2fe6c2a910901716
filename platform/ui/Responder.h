// The base of everything that receives events: views, windows and the
// application. Events a responder does not handle go on to its next
// responder (a view's superview, a content view's window).
#pragma once

#include "platform/core/Object.h"
#include "platform/core/Selector.h"
#include "platform/ui/Event.h"

namespace platform::ui {

class Responder : public Object {
public:
    // The next responder in the chain: the explicitly set one, else the
    // structural one (see View and Window).
    virtual Responder* nextResponder() const { return next_; }
    // Not owned: the chain's links live longer than the events passing them.
    void setNextResponder(Responder* r) { next_ = r; }

    virtual void mouseDown(const Event& e);
    virtual void mouseDragged(const Event& e);
    virtual void mouseUp(const Event& e);
    virtual void rightMouseDown(const Event& e);
    virtual void rightMouseUp(const Event& e);
    virtual void mouseMoved(const Event& e);
    virtual void mouseEntered(const Event& e);
    virtual void mouseExited(const Event& e);
    virtual void scrollWheel(const Event& e);
    virtual void keyDown(const Event& e);
    virtual void keyUp(const Event& e);
    virtual void flagsChanged(const Event& e);

    // Key equivalents (Command-keys, Return and Escape for buttons) are
    // offered to every view of the key window before the first responder
    // sees the key. Answer true when handled.
    virtual bool performKeyEquivalent(const Event&) { return false; }

    virtual bool acceptsFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }

    // Performs the action on this responder or the first one after it that
    // responds; false when none does.
    bool tryToPerform(const Selector& action, const Ref<Object>& sender);

protected:
    // Where an unhandled event ends: nothing (the platform beeps).
    virtual void noResponderFor(const Event&) {}

private:
    void forward(const Event& e, void (Responder::*m)(const Event&));
    Responder* next_ = nullptr;
};

}   // namespace platform::ui
