#pragma once
#include <memory>
#include <string>

namespace platform::gfx {
class Image;
}

// The tab items' pictures by name ("nav_ride_ride_0" ... "nav_ride_me_1"):
// the bundle's PNG when it ships one, otherwise a 30-point glyph drawn here
// in the item's colour (suffix 1: selected).
std::shared_ptr<platform::gfx::Image> ZVTabBarIcon(const std::string& name);
