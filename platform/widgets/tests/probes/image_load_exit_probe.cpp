// A view held by a static made before the image loader's state, with a load
// in progress; its holder cancels the load from its destructor at exit, as a
// screen kept by a static device object does.
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/net/image_downloader.h"
#include "platform/net/url_cache.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/image_view.h"
#include "platform/widgets/remote_image.h"

namespace {
struct HeldView {
    std::shared_ptr<platform::ui::ImageView> view;
    ~HeldView() {
        if (view) platform::widgets::cancelImageLoad(*view);
    }
};
HeldView g_held;
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 3;  // the folder for the picture cache
    platform::RunLoop::main().adoptCurrentThread();
    platform::widgets::setImageLoaderDownloader(std::make_shared<platform::net::ImageDownloader>(
        std::make_shared<platform::net::UrlCache>(1 << 20, 1 << 20, std::string(argv[1])), 0));
    g_held.view = std::make_shared<platform::ui::ImageView>();
    // Port 9 (discard) on loopback: the load stays pending or fails, either way
    // it went through the loader's state.
    platform::widgets::setImageWithUrl(*g_held.view, "http://127.0.0.1:9/picture.png");
    platform::widgets::setImageWithUrl(*g_held.view, "http://127.0.0.1:9/other.png");
    if (platform::widgets::imageLoadsInFlight() != 1) return 2;  // nothing would be cancelled at exit
    std::exit(0);
}
