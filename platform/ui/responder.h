#pragma once
#include <memory>
#include <vector>

#include "platform/ui/key_value.h"

namespace platform::ui {

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen. The location is kept in window coordinates.
struct Touch {
    Point windowLocation;
    Point previousWindowLocation;
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
    double timestamp = 0;
    std::weak_ptr<View> view;  // the hit-tested view the touch belongs to
    // Location in a view's coordinates (window coordinates when null).
    Point locationInView(const View* v) const;
    Point previousLocationInView(const View* v) const;
};
using Touches = std::vector<Touch>;

// Base of views and screens: the responder chain and the first responder.
class Responder : public KeyValueObject, public std::enable_shared_from_this<Responder> {
public:
    ~Responder() override;

    // The next object up the chain: a view's screen (when it is a screen's
    // root view) or its superview; a screen's view's superview.
    virtual Responder* nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // True for text inputs: the keyboard shows while they are first responder.
    virtual bool showsKeyboard() const { return false; }
    // The current first responder is asked to resign first; false when
    // either side refuses.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    // Resigns even when canResignFirstResponder() says no (forced end of editing).
    bool forceResign();
    bool isFirstResponder() const;
    static Responder* currentFirstResponder();

    // Default: passed up the chain.
    virtual void touchesBegan(const Touches& touches);
    virtual void touchesMoved(const Touches& touches);
    virtual void touchesEnded(const Touches& touches);
    virtual void touchesCancelled(const Touches& touches);

    // A weak pointer to this object as one of its interfaces
    // (delegate = weakAs<TableViewDelegate>()).
    template <class T>
    std::weak_ptr<T> weakAs() {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }
    template <class T>
    std::shared_ptr<T> sharedAs() {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }

protected:
    // Called once this object became or stopped being the first responder.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
};

}  // namespace platform::ui
