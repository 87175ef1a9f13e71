#pragma once
// A hook: one call a lower layer makes into a layer above it (the push
// router for the base screens, the heartbeat for the launch, the share
// helper for a record screen). The lower layer owns the hook and calls it;
// the app's wiring (app/wiring, ZVWireApp) fills it, once, at launch:
//
//   // shell/lang/zv_lang_mgr.cpp
//   ZVHook<void()> gRootRebuild{"ZVLangMgr.rootRebuild"};
//   void ZVLangMgr::rebuildRoot() { gRootRebuild(); }
//
// Every hook registers itself by name when its owner's code is part of the
// program. After the wiring has run, the launch calls ZVHooks::check(),
// which stops the program naming every hook still empty — as an empty hub
// slot stops it — so a feature that would silently do nothing shows at
// launch. Calling an empty hook does nothing and answers the result type's
// default (tests that do not wire the app).
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class ZVHookSlot {
public:
    explicit ZVHookSlot(const char* name);
    virtual ~ZVHookSlot();
    ZVHookSlot(const ZVHookSlot&) = delete;
    ZVHookSlot& operator=(const ZVHookSlot&) = delete;

    const char* name() const { return name_; }
    virtual bool isSet() const = 0;
    virtual void clear() = 0;

private:
    const char* name_;
};

template <class Signature>
class ZVHook;

template <class R, class... Args>
class ZVHook<R(Args...)> final : public ZVHookSlot {
public:
    using Function = std::function<R(Args...)>;

    explicit ZVHook(const char* name) : ZVHookSlot(name) {}

    void set(Function fn) { fn_ = std::move(fn); }
    ZVHook& operator=(Function fn) {
        fn_ = std::move(fn);
        return *this;
    }
    bool isSet() const override { return static_cast<bool>(fn_); }
    explicit operator bool() const { return isSet(); }
    void clear() override { fn_ = nullptr; }
    const Function& function() const { return fn_; }

    template <class... Call>
    R operator()(Call&&... args) const {
        if (!fn_) {
            if constexpr (std::is_void_v<R>) return;
            else return R{};
        }
        return fn_(std::forward<Call>(args)...);
    }

private:
    Function fn_;
};

// The hook of a std::function type: ZVHookFor<Screen::ShareSink>.
template <class F>
struct ZVHookOfFunction;
template <class Signature>
struct ZVHookOfFunction<std::function<Signature>> {
    using type = ZVHook<Signature>;
};
template <class F>
using ZVHookFor = typename ZVHookOfFunction<F>::type;

// A hook kept in storage of its own (a member of a services record, an
// atomic pointer read off the main thread): registered and checked by name
// like the others through the two functions given.
class ZVHookProbe final : public ZVHookSlot {
public:
    ZVHookProbe(const char* name, std::function<bool()> isSet, std::function<void()> clear)
        : ZVHookSlot(name), isSet_(std::move(isSet)), clear_(std::move(clear)) {}
    bool isSet() const override { return isSet_(); }
    void clear() override { clear_(); }

private:
    std::function<bool()> isSet_;
    std::function<void()> clear_;
};

namespace ZVHooks {

// Every hook of the program, by name, sorted.
std::vector<std::string> names();
// The hooks still empty, sorted.
std::vector<std::string> missing();
bool isSet(const std::string& name);
// Empties one hook (tests: a wiring that forgot it). False for an unknown name.
bool clearForTesting(const std::string& name);
// The launch's check: stops the program, printing and logging "hooks not
// set by the wiring: a, b", when any hook is empty.
void check();

}  // namespace ZVHooks
