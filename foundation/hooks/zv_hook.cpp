/*
 * Keeps a process-wide list of hook slots and answers questions about them by name. Slots add
 * themselves on construction and remove themselves on destruction, under one mutex. The ZVHooks
 * functions walk that list, and check() aborts the program when any slot is empty.
 */
#include "foundation/hooks/zv_hook.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "foundation/log/ms_log.h"

namespace {

struct HookRegistry {
    std::mutex lock;
    std::vector<ZVHookSlot*> slots;
};

// Made on first use: hooks register during static initialisation.
HookRegistry& hookRegistry() {
    // Never deleted, so hooks destroyed during static teardown still find the registry to leave
    // it.
    static HookRegistry* registry = new HookRegistry;
    return *registry;
}

// Runs f with the lock held. The mutex is not recursive, so f must not create or destroy a hook or
// call back into ZVHooks.
template <class F>
void eachHook(F&& f) {
    auto& r = hookRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto* slot : r.slots) f(*slot);
}

}  // namespace

// Only the pointer is kept, so the name must outlive the slot; a string literal does.
ZVHookSlot::ZVHookSlot(const char* name) : name_(name) {
    auto& r = hookRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.slots.push_back(this);
}

ZVHookSlot::~ZVHookSlot() {
    auto& r = hookRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.slots.erase(std::remove(r.slots.begin(), r.slots.end(), this), r.slots.end());
}

namespace ZVHooks {

std::vector<std::string> names() {
    std::vector<std::string> out;
    eachHook([&](ZVHookSlot& s) { out.emplace_back(s.name()); });
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> missing() {
    std::vector<std::string> out;
    eachHook([&](ZVHookSlot& s) {
        if (!s.isSet()) out.emplace_back(s.name());
    });
    std::sort(out.begin(), out.end());
    return out;
}

bool isSet(const std::string& name) {
    bool set = false;
    eachHook([&](ZVHookSlot& s) {
        if (name == s.name() && s.isSet()) set = true;
    });
    return set;
}

bool clearForTesting(const std::string& name) {
    bool found = false;
    eachHook([&](ZVHookSlot& s) {
        if (name != s.name()) return;
        s.clear();
        found = true;
    });
    return found;
}

void check() {
    const auto empty = missing();
    if (empty.empty()) return;
    std::string list;
    for (const auto& name : empty) list += (list.empty() ? "" : ", ") + name;
    const std::string what = "hooks not set by the wiring: " + list;
    MSLOG_ERROR("%@", what);
    // abort() runs no destructors or exit handlers, so both the log and stderr are flushed first.
    MSLog::flush();
    std::fprintf(stderr, "zelvo: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace ZVHooks
