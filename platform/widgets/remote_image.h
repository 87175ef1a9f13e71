#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/net/http_types.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"

namespace platform::net {
class ImageDownloader;
}

// Pictures from addresses for image views and buttons: the placeholder at
// once, the picture when it arrives (through the image downloader's memory
// and disk caches, decoded pictures kept in a small cache of their own). A
// view has at most one load: a new one, or cancelImageLoad (a reused cell's
// prepareForReuse), drops the previous one, so a late picture never lands
// on a view that shows something else by then.
namespace platform::widgets {

struct ImageLoadResult {
    ui::ImagePtr image;   // null when it failed
    net::NetError error;  // the transfer's error; "not a picture" for bytes that decode to none
    int status = 0;       // the HTTP status when there was an answer
    bool fromCache = false;
};
// Runs on the main thread, once per load that was not cancelled or replaced.
using ImageCompletion = std::function<void(const ImageLoadResult&)>;

// Options of one load.
struct ImageLoadOptions {
    bool retryFailed = true;  // a failed address is tried again by a later load
    // Another cache than the shared one (the chat keeps its own).
    std::shared_ptr<net::ImageDownloader> downloader;
};

void setImageWithUrl(ui::ImageView& view, const std::string& url, ui::ImagePtr placeholder = nullptr,
                     ImageCompletion completion = {}, ImageLoadOptions options = {});
void setButtonImageWithUrl(ui::Button& button, const std::string& url, unsigned state = ui::ControlStateNormal,
                           ui::ImagePtr placeholder = nullptr, ImageCompletion completion = {});
void setButtonBackgroundImageWithUrl(ui::Button& button, const std::string& url,
                                     unsigned state = ui::ControlStateNormal, ui::ImagePtr placeholder = nullptr,
                                     ImageCompletion completion = {});
void cancelImageLoad(const ui::View& view);
// Forgets a picture everywhere: the decoded cache and the downloader's memory and disk.
void removeCachedImage(const std::string& url, std::shared_ptr<net::ImageDownloader> downloader = nullptr);
// The address a view's current load is for ("" when none).
std::string imageLoadUrl(const ui::View& view);

// The downloader loads go through: ImageDownloader::shared(), or this one.
void setImageLoaderDownloader(std::shared_ptr<net::ImageDownloader> downloader);
// Forgets decoded pictures, loads in progress and remembered failures.
void resetImageLoader();
size_t imageLoadsInFlight();

}  // namespace platform::widgets
