/*
 * Tracks the single object that has input focus and passes touches up the responder chain. Focus
 * is one global pointer shared by all responders; each change updates it first, then calls the
 * hooks, then informs the keyboard. Touches climb through nextResponder until an override handles
 * them or the chain ends.
 */
#include "platform/ui/responder.h"

#include "platform/ui/keyboard.h"
#include "platform/ui/view.h"

namespace platform::ui {

namespace {
// Not owning; the destructor clears it so it never points to a destroyed responder.
Responder* g_firstResponder = nullptr;
}

Point Touch::locationInView(const View* v) const {
    return v ? v->convertPointFromView(windowLocation, nullptr) : windowLocation;
}
Point Touch::previousLocationInView(const View* v) const {
    return v ? v->convertPointFromView(previousWindowLocation, nullptr) : previousWindowLocation;
}

Responder::~Responder() {
    // didResignFirstResponder is not called here, as the derived part is already gone.
    if (g_firstResponder == this) {
        g_firstResponder = nullptr;
        Keyboard::shared().firstResponderChanged(nullptr);
    }
}

Responder* Responder::currentFirstResponder() { return g_firstResponder; }

bool Responder::isFirstResponder() const { return g_firstResponder == this; }

bool Responder::becomeFirstResponder() {
    if (g_firstResponder == this) return true;
    // Asked before the current holder is disturbed, so a refusal leaves focus where it was.
    if (!canBecomeFirstResponder()) return false;
    if (g_firstResponder) {
        Responder* old = g_firstResponder;
        if (!old->canResignFirstResponder()) return false;
        // Cleared before the hook, so the old holder already sees isFirstResponder() as false. The
        // keyboard hears only of the new holder, with no null in between.
        g_firstResponder = nullptr;
        old->didResignFirstResponder();
    }
    g_firstResponder = this;
    didBecomeFirstResponder();
    Keyboard::shared().firstResponderChanged(this);
    return true;
}

bool Responder::resignFirstResponder() {
    if (g_firstResponder != this) return true;
    if (!canResignFirstResponder()) return false;
    g_firstResponder = nullptr;
    didResignFirstResponder();
    Keyboard::shared().firstResponderChanged(nullptr);
    return true;
}

bool Responder::forceResign() {
    if (g_firstResponder != this) return true;
    g_firstResponder = nullptr;
    didResignFirstResponder();
    Keyboard::shared().firstResponderChanged(nullptr);
    return true;
}

void Responder::touchesBegan(const Touches& t) {
    if (auto n = nextResponder()) n->touchesBegan(t);
}
void Responder::touchesMoved(const Touches& t) {
    if (auto n = nextResponder()) n->touchesMoved(t);
}
void Responder::touchesEnded(const Touches& t) {
    if (auto n = nextResponder()) n->touchesEnded(t);
}
void Responder::touchesCancelled(const Touches& t) {
    if (auto n = nextResponder()) n->touchesCancelled(t);
}

}  // namespace platform::ui
