#pragma once
// Real photographs for tests of what the app does to pictures (looks,
// watermarks, collages): public-domain and CC0 samples kept in
// platform/testing/photos/ (sources in its README.md).
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/image.h"
#include "platform/testing/build_paths.h"

namespace platform::testing {

// astronaut.png (512 x 512), chelsea.png (451 x 300), coffee.png (600 x 400), rocket.jpg (427 x 640).
inline std::vector<std::string> samplePhotoNames() {
    return {"astronaut.png", "chelsea.png", "coffee.png", "rocket.jpg"};
}

inline std::shared_ptr<gfx::Image> samplePhoto(const std::string& name) {
    return gfx::Image::fromFile(std::string(projectSourceDir()) + "/platform/testing/photos/" + name);
}

}  // namespace platform::testing
