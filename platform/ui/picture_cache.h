#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform::gfx {
class Image;
}

namespace platform::ui {

// Pictures by name for a screen family: the bundle's picture of the name
// when there is one, else the one `draw` makes (nullptr: no such picture).
// Each picture is made once and kept; callers on any thread share it, and a
// drawing may ask its own cache for another picture.
class PictureCache {
public:
    using Image = std::shared_ptr<platform::gfx::Image>;
    using Draw = std::function<Image(const std::string& name)>;
    enum class Source {
        BundleFirst,  // a bundled picture of the name wins over the drawing
        DrawnOnly,    // always the drawing (pictures the bundle must not replace)
    };

    explicit PictureCache(Draw draw, Source source = Source::BundleFirst) : draw_(std::move(draw)), source_(source) {}

    Image named(const std::string& name);

private:
    std::recursive_mutex mutex_;
    std::map<std::string, Image> made_;
    Draw draw_;
    Source source_;
};

}  // namespace platform::ui
