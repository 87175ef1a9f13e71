#pragma once
// Vector paths are the drawing layer's; views and layers use them as they are.
#include "platform/graphics/context.h"
#include "platform/graphics/path.h"

namespace platform::ui {
using BezierPath = gfx::Path;
using LineCap = gfx::LineCap;
using LineJoin = gfx::LineJoin;
}  // namespace platform::ui
