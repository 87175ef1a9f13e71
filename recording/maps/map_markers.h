#pragma once
#include <memory>
#include <string>

namespace platform::gfx {
class Image;
}

// Marker pictures of the providers: the bundle's picture of that name when
// it ships one, else a drawn stand-in (start green, end red, position blue,
// milestone a white pin). Made once per name.
std::shared_ptr<platform::gfx::Image> zvMarkerImage(const std::string& name);
// The localised picture names of the start and end markers.
std::string zvStartMarkerName();
std::string zvEndMarkerName();
// The Google milestone icon: the milestone pin with its number.
std::shared_ptr<platform::gfx::Image> zvMilestoneIcon(long number);
