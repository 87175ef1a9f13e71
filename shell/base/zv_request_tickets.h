#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>

class MSBaseResult;

// Request numbers a screen can tell from every other screen's: the one source
// of request numbers that are not fixed ones. Screens of one flow stay
// subscribed to the same result notifications while covered, so a small
// per-screen number ("2: the sign-in") would let a covered screen take the
// answer of the screen on top (two sign-in screens on one stack, a QQ bind
// elsewhere answered with number 1). Each request gets a number unique in the
// process whose low byte is the screen's own label, and a screen takes only
// answers to the numbers it issued. Every number is at least 256, above the
// small fixed numbers requests otherwise carry.
class ZVRequestTickets {
public:
    // A number unique in the process, for a caller that keeps the numbers it
    // awaits itself (label 0, not tracked here).
    static std::int64_t unique();
    // A fresh number for a request labelled `label` (0..255).
    std::int64_t issue(int label);
    // True when the result answers a request of ours with that label; the
    // number is used up.
    bool take(const MSBaseResult& result, int label);
    bool take(const std::shared_ptr<MSBaseResult>& result, int label) { return result && take(*result, label); }
    // True while a request with that label is awaited.
    bool awaiting(int label) const;
    static int labelOf(std::int64_t mid) { return static_cast<int>(mid & 0xff); }

private:
    std::map<int, std::set<std::int64_t>> pending_;
};
