/*
 * Passes events and actions along the chain of responders. The default handlers hand an event to
 * the next responder through forward, so it climbs until an override keeps it or the chain ends.
 * Actions climb in a loop instead, which asks before performing.
 */
#include "platform/ui/Responder.h"

namespace platform::ui {

// The call through the member pointer is virtual, so an override in the next responder runs. The
// last responder in the chain gets noResponderFor.
void Responder::forward(const Event& e, void (Responder::*m)(const Event&)) {
    if (Responder* n = nextResponder())
        (n->*m)(e);
    else
        noResponderFor(e);
}

void Responder::mouseDown(const Event& e) { forward(e, &Responder::mouseDown); }
void Responder::mouseDragged(const Event& e) { forward(e, &Responder::mouseDragged); }
void Responder::mouseUp(const Event& e) { forward(e, &Responder::mouseUp); }
void Responder::rightMouseDown(const Event& e) { forward(e, &Responder::rightMouseDown); }
void Responder::rightMouseUp(const Event& e) { forward(e, &Responder::rightMouseUp); }
void Responder::mouseMoved(const Event& e) { forward(e, &Responder::mouseMoved); }
void Responder::mouseEntered(const Event& e) { forward(e, &Responder::mouseEntered); }
void Responder::mouseExited(const Event& e) { forward(e, &Responder::mouseExited); }
void Responder::scrollWheel(const Event& e) { forward(e, &Responder::scrollWheel); }
void Responder::keyDown(const Event& e) { forward(e, &Responder::keyDown); }
void Responder::keyUp(const Event& e) { forward(e, &Responder::keyUp); }
void Responder::flagsChanged(const Event& e) { forward(e, &Responder::flagsChanged); }

// The search starts at this responder itself and stops at the first match; the chain is not read
// again after the action has run.
bool Responder::tryToPerform(const Selector& action, const Ref<Object>& sender) {
    for (Responder* r = this; r; r = r->nextResponder()) {
        if (action.respondsTo(r)) {
            action.perform(r, sender);
            return true;
        }
    }
    return false;
}

}   // namespace platform::ui
