#pragma once
// What the share screens and the photo editors look alike in: the dark back
// and the green of their buttons (their bar is ZVTitleBar::Look::overPicture).
#include "platform/graphics/geometry.h"

inline platform::Color ZVShareBack() { return platform::Color::rgb255(21, 28, 47); }
inline platform::Color ZVShareGreen() { return platform::Color::rgb255(28, 192, 25); }
