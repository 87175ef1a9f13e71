#pragma once
// Internal to the drawing layer: builds Pango layouts for attributed text.
#include <pango/pangocairo.h>

#include <memory>

#include "platform/graphics/text.h"

namespace platform::gfx::detail {

struct GObjectUnref {
    void operator()(void* p) const {
        if (p) g_object_unref(p);
    }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;

// Metrics unhinted, so measured sizes do not depend on the target scale.
void configureContext(PangoContext* ctx);
// A per-thread context for measuring.
PangoContext* measuringContext();

PangoFontDescription* newFontDescription(const Font& font);

// maxHeight finite: lines past it are dropped (with an ellipsis when the
// text's line-break mode truncates).
LayoutPtr makeLayout(PangoContext* ctx, const AttributedText& text, double maxWidth, double maxHeight);

// The lines a text shows: at most maxLines (0 = all), and only those whose
// bottom fits maxHeight (the first line always).
struct Visible {
    int lines = 0;
    double width = 0;   // widest shown line, points
    double height = 0;  // bottom of the last shown line, points
};
Visible visibleLines(PangoLayout* layout, int maxLines, double maxHeight);

}  // namespace platform::gfx::detail
