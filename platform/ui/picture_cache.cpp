#include "platform/ui/picture_cache.h"

#include "platform/ui/makers.h"

namespace platform::ui {

PictureCache::Image PictureCache::named(const std::string& name) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (auto it = made_.find(name); it != made_.end()) return it->second;
    Image image = source_ == Source::BundleFirst ? imageNamed(name) : nullptr;
    if (!image && draw_) image = draw_(name);
    // A name nothing draws is asked again next time (a later bundle may hold it).
    if (image) made_.emplace(name, image);
    return image;
}

}  // namespace platform::ui
