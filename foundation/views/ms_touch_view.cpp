/*
 * Turns a touch sequence into a tint change and, at its end, into block calls. The start of a
 * touch remembers the resting colour and clears the cancel flag; a move outside or a cancellation
 * sets the flag, and the end handler restores the colour before it decides whether to run
 * anything. The flag carries the verdict from one handler to the next, so touchesBegan() has to
 * open each sequence.
 */
#include "foundation/views/ms_touch_view.h"

#include <algorithm>
#include <cstdio>

#include "foundation/kit/ms_file_kit.h"
#include "foundation/log/ms_log.h"

namespace {
std::string describe(const platform::ui::Touch& t, const platform::ui::View* v) {
    const platform::Point p = t.locationInView(v);
    char buf[96];
    std::snprintf(buf, sizeof buf, "<touch at (%.1f, %.1f) phase %d taps %d>", p.x, p.y, static_cast<int>(t.phase),
                  t.tapCount);
    return buf;
}

// All four edges are excluded: for a rect from x 50 to 150, a touch at x 50 fails and one at x 149
// passes.
bool strictlyInside(const platform::Rect& r, platform::Point p) {
    return p.x > r.minX() && p.x < r.maxX() && p.y > r.minY() && p.y < r.maxY();
}
}  // namespace

std::string MSTouchView::addTouchInsideBlock(Block block) {
    if (!block) return "";
    std::string key = MSStringKit::genUUID();
    blocks_.emplace_back(key, std::move(block));
    return key;
}

void MSTouchView::removeTouchInsideBlockByKey(const std::string& key) {
    blocks_.erase(std::remove_if(blocks_.begin(), blocks_.end(), [&](const auto& e) { return e.first == key; }),
                  blocks_.end());
}

void MSTouchView::removeAllTouchInsedeBlocks() {
    blocks_.clear();
    touchInsideBlock = nullptr;
}

void MSTouchView::showNormal() {
    if (normalColor) setBackgroundColor(*normalColor);
}

void MSTouchView::touchesBegan(const platform::ui::Touches&) {
    // Must come before the tint, or the touching colour would be stored as the normal one. It is
    // taken only while unset, so a background set later gives way to this colour at the next
    // showNormal().
    if (!normalColor) normalColor = backgroundColor();
    if (touchingColor) setBackgroundColor(*touchingColor);
    isTouchCanceled = false;
    MSLOG_DEBUG("touch began");
}

void MSTouchView::touchesMoved(const platform::ui::Touches& touches) {
    MSLOG_DEBUG("touch moved");
    for (const auto& t : touches) {
        MSLOG_DEBUG("%@", describe(t, this));
        if (!pointInside(t.locationInView(this))) {
            showNormal();
            isTouchCanceled = true;
            break;
        }
    }
}

void MSTouchView::touchesCancelled(const platform::ui::Touches&) {
    showNormal();
    isTouchCanceled = true;
    MSLOG_DEBUG("touch canceled");
}

void MSTouchView::touchesEnded(const platform::ui::Touches& touches) {
    showNormal();
    MSLOG_DEBUG("touch ended");
    if (touches.empty()) return;
    const platform::Point p = touches.front().locationInView(this);
    if (!pointInside(p) || isTouchCanceled) return;
    // The blocks may remove themselves; run from a copy, the view kept alive.
    auto keep = sharedView();
    if (touchValidRect.width() == 0 || touchValidRect.height() == 0) {
        if (auto single = touchInsideBlock) single(*this);
        // Copied after the single block has run, so what that block adds or removes already
        // counts; changes made by the keyed blocks show only at the next touch.
        auto blocks = blocks_;
        for (auto& [key, block] : blocks) block(*this);
    } else if (strictlyInside(touchValidRect, p)) {
        if (auto single = touchInsideBlock) single(*this);
    }
}
