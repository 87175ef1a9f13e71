#pragma once
// The result notifications (object: a shared MSBaseResult) a screen observes:
// each calls the screen's handler with the result while the screen lives, and
// ends when the set is cleared or destroyed. Screens use it through
// observeResult, which their base classes take from ZVResultObserver.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/runtime/subscription.h"

class MSBaseResult;

class ZVResultSubscriptions {
public:
    // `handler` is a member function of T or a callable taking (T&, result),
    // the result as `const std::shared_ptr<MSBaseResult>&` or
    // `const MSBaseResult&`. The observer is grouped under `owner`, so
    // removing the owner's observers ends it too.
    template <class T, class Handler>
    void add(const void* owner, std::weak_ptr<T> screen, const std::string& name, Handler handler) {
        auto& center = platform::NotificationCenter::defaultCenter();
        auto id = center.addObserver(
            owner, name, [screen = std::move(screen), handler = std::move(handler)](const platform::Notification& n) {
                auto self = screen.lock();
                auto result = n.objectAs<MSBaseResult>();
                if (!self || !result) return;
                if constexpr (std::is_invocable_v<const Handler&, T&, const std::shared_ptr<MSBaseResult>&>)
                    std::invoke(handler, *self, result);
                else std::invoke(handler, *self, *result);
            });
        subs_.emplace_back(center, id);
    }
    void clear() { subs_.clear(); }
    bool empty() const { return subs_.empty(); }

private:
    std::vector<platform::Subscription> subs_;
};

// The one way a screen observes a result notification: observeResult(name,
// handler), `handler` a member function of the screen or a callable taking
// (screen, result), runs with each result while the screen lives. The
// subscription is the screen's: it ends with the screen and when the base
// screen renews its subscriptions (clearResults), so call it where they are
// made. `Screen` is the base screen class (observerOwner, weakAs).
template <class Screen>
class ZVResultObserver {
public:
    template <class T, class Arg>
    void observeResult(const std::string& name, void (T::*handler)(Arg)) {
        add<T>(name, handler);
    }
    template <class T, class Handler>
    void observeResult(const std::string& name, Handler handler) {
        add<T>(name, std::move(handler));
    }

protected:
    void clearResults() { results_.clear(); }

private:
    template <class T, class Handler>
    void add(const std::string& name, Handler handler) {
        auto& screen = static_cast<Screen&>(*this);
        results_.add(screen.observerOwner(), screen.template weakAs<T>(), name, std::move(handler));
    }
    ZVResultSubscriptions results_;
};
