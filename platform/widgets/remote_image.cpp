/*
 * Puts pictures on image views and buttons through one shared path. The public setters differ in
 * the apply function they hand to startImageLoad, which drops the view's earlier load, tries the
 * decoded pictures and then asks a downloader. The state they share maps a view's address to its
 * pending load, and a serial number tells an answer whether its load is still the view's current
 * one. Nothing here locks, so calls and downloader answers must come on the same thread.
 */
#include "platform/widgets/remote_image.h"

#include <list>
#include <map>
#include <set>

#include "platform/graphics/image.h"
#include "platform/net/image_downloader.h"
#include "platform/ui/table_view.h"

namespace platform::widgets {

namespace {

// Holds the view and the downloader weakly, so a pending entry keeps neither alive.
struct PendingImageLoad {
    std::weak_ptr<ui::View> view;
    std::string url;
    // Stays 0 until download() has returned; cancelling then drops the entry without calling the
    // downloader.
    net::ImageDownloader::Token token = 0;
    std::weak_ptr<net::ImageDownloader> downloader;
    std::uint64_t serial = 0;
};

struct ImageLoaderState {
    std::shared_ptr<net::ImageDownloader> downloader;
    // The key is only compared, not followed. The entry of a destroyed view stays until its answer
    // comes, or until a new view at the same address starts or cancels a load.
    std::map<const ui::View*, PendingImageLoad> loads;
    // Consulted only when a load sets retryFailed to false; a later success takes the address out
    // again.
    std::set<std::string> failed;
    // Decoded pictures by address, most recent first.
    std::list<std::pair<std::string, ui::ImagePtr>> decoded;
    std::uint64_t serial = 0;
};

// Counts pictures, not bytes: adding a 97th drops the one unused for longest.
constexpr size_t kDecodedImageCapacity = 96;

// Never destroyed: screens and cells held by statics (a device object, a
// shared screen) cancel their loads from their own destructors at exit,
// which may run after a function-local static here would be gone.
ImageLoaderState& loaderState() {
    static auto* s = new ImageLoaderState;
    return *s;
}

// A hit moves to the front, which makes the back of the list the least recently used. The splice
// relinks the node without copying the picture.
ui::ImagePtr decodedImage(const std::string& url) {
    auto& list = loaderState().decoded;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->first == url) {
            list.splice(list.begin(), list, it);
            return list.front().second;
        }
    }
    return nullptr;
}

void keepDecoded(const std::string& url, ui::ImagePtr img) {
    auto& list = loaderState().decoded;
    list.remove_if([&](const auto& e) { return e.first == url; });
    list.emplace_front(url, std::move(img));
    while (list.size() > kDecodedImageCapacity) list.pop_back();
}

std::shared_ptr<net::ImageDownloader> currentDownloader() {
    auto& s = loaderState();
    return s.downloader ? s.downloader : net::ImageDownloader::shared();
}

// Starts a load for a view; `apply` puts a picture (or the placeholder) on it.
void startImageLoad(ui::View& view, const std::string& url, ui::ImagePtr placeholder,
                    std::function<void(ui::View&, ui::ImagePtr)> apply, ImageCompletion completion,
                    ImageLoadOptions options) {
    // Comes before the early returns, so an older load can't overwrite a cached picture or a
    // placeholder set below.
    cancelImageLoad(view);
    auto& s = loaderState();
    auto failWith = [&](net::NetErrorCode code, const std::string& why) {
        apply(view, placeholder);
        ImageLoadResult r;
        r.error = net::NetError::make(code, why, url);
        if (completion) completion(r);
    };
    if (url.empty()) return failWith(net::NetErrorCode::BadURL, "no address");
    // A hit completes before this call returns and ignores options.downloader, as decoded pictures
    // are shared between downloaders.
    if (auto img = decodedImage(url)) {
        apply(view, img);
        ImageLoadResult r;
        r.image = img;
        r.status = 200;
        r.fromCache = true;
        if (completion) completion(r);
        return;
    }
    auto downloader = options.downloader ? options.downloader : currentDownloader();
    if (!downloader) return failWith(net::NetErrorCode::Unknown, "no image downloader");
    if (!options.retryFailed && s.failed.count(url)) return failWith(net::NetErrorCode::Unknown, "failed before");
    // Must precede download(): a cached answer applied inside that call would otherwise be covered
    // by the placeholder.
    apply(view, placeholder);
    const std::uint64_t serial = ++s.serial;
    // The view must already be owned by a shared_ptr; otherwise shared_from_this() throws.
    std::weak_ptr<ui::View> weakView = std::static_pointer_cast<ui::View>(view.shared_from_this());
    const ui::View* key = &view;
    auto handled = std::make_shared<bool>(false);
    auto done = [weakView, key, url, serial, apply, completion, handled](const net::ImageDownloader::Outcome& o) {
        *handled = true;
        auto& st = loaderState();
        auto it = st.loads.find(key);
        // If a view asks for A (serial 1) and then B (serial 2), a late A finds serial 2 here, so
        // it is not current and B's entry stays.
        const bool current = it != st.loads.end() && it->second.serial == serial;
        // Erased before the completion runs, so a new load started from there keeps its own entry.
        if (it != st.loads.end() && current) st.loads.erase(it);
        ui::ImagePtr img = o.bytes ? gfx::Image::decode(*o.bytes) : nullptr;
        ImageLoadResult r;
        r.image = img;
        r.status = o.status;
        r.fromCache = o.fromCache;
        r.error = o.error;
        if (!img && o.error.ok()) r.error = net::NetError::make(net::NetErrorCode::Unknown, "not a picture", url);
        if (img) {
            // Kept even when the view has moved on, so the next request for the address is
            // answered at once.
            keepDecoded(url, img);
            st.failed.erase(url);
        } else {
            st.failed.insert(url);
        }
        auto v = weakView.lock();
        if (!v || !current) return;  // cancelled or replaced: leave the view alone
        if (img) apply(*v, img);
        if (completion) completion(r);
    };
    // Registered first: a cached answer comes back inside download().
    s.loads[key] = PendingImageLoad{weakView, url, 0, downloader, serial};
    auto token = downloader->download(url, done);
    // Looked up again because the answer may already have erased the entry, or its completion may
    // have started another load, whose token must not be overwritten.
    auto it = s.loads.find(key);
    if (!*handled && it != s.loads.end() && it->second.serial == serial) it->second.token = token;
}

}  // namespace

void setImageWithUrl(ui::ImageView& view, const std::string& url, ui::ImagePtr placeholder, ImageCompletion completion,
                     ImageLoadOptions options) {
    startImageLoad(
        view, url, std::move(placeholder),
        [](ui::View& v, ui::ImagePtr img) {
            auto& iv = static_cast<ui::ImageView&>(v);
            iv.image = std::move(img);
            iv.setNeedsDisplay();
            // The view holding it places it by the picture's size; a
            // cell's image view sits in its content view but the cell
            // lays it out. Nothing further up: a relayout there would
            // undo what screens moved themselves (a keyboard slide).
            ui::View* cell = iv.superview();
            while (cell && !dynamic_cast<ui::TableViewCell*>(cell)) cell = cell->superview();
            // With a cell above, the views up to and including the cell are marked; without one,
            // the loop stops after the direct superview.
            for (ui::View* p = iv.superview(); p; p = p->superview()) {
                p->setNeedsLayout();
                if (!cell || p == cell) break;
            }
        },
        std::move(completion), options);
}

void setButtonImageWithUrl(ui::Button& button, const std::string& url, unsigned state, ui::ImagePtr placeholder,
                           ImageCompletion completion) {
    startImageLoad(button, url, std::move(placeholder),
                   [state](ui::View& v, ui::ImagePtr img) {
                       auto& b = static_cast<ui::Button&>(v);
                       b.setImage(std::move(img), state);
                       b.setNeedsLayout();
                   },
                   std::move(completion), {});
}

void setButtonBackgroundImageWithUrl(ui::Button& button, const std::string& url, unsigned state,
                                     ui::ImagePtr placeholder, ImageCompletion completion) {
    startImageLoad(button, url, std::move(placeholder),
                   [state](ui::View& v, ui::ImagePtr img) {
                       auto& b = static_cast<ui::Button&>(v);
                       b.setBackgroundImage(std::move(img), state);
                       b.setNeedsDisplay();
                   },
                   std::move(completion), {});
}

void cancelImageLoad(const ui::View& view) {
    auto& s = loaderState();
    auto it = s.loads.find(&view);
    if (it == s.loads.end()) return;
    // Copied because erasing invalidates the iterator. With the entry gone first, an answer that
    // still arrives counts as not current and its completion is not run.
    PendingImageLoad load = it->second;
    s.loads.erase(it);
    if (auto d = load.downloader.lock(); d && load.token) d->cancel(load.token);
}

// A load already under way is not cancelled, and its answer can put the picture back.
void removeCachedImage(const std::string& url, std::shared_ptr<net::ImageDownloader> downloader) {
    auto& s = loaderState();
    s.decoded.remove_if([&](const auto& e) { return e.first == url; });
    s.failed.erase(url);
    if (!downloader) downloader = currentDownloader();
    if (downloader) downloader->remove(url);
}

std::string imageLoadUrl(const ui::View& view) {
    auto& s = loaderState();
    auto it = s.loads.find(&view);
    return it == s.loads.end() ? "" : it->second.url;
}

// Affects later loads only; null goes back to the shared downloader.
void setImageLoaderDownloader(std::shared_ptr<net::ImageDownloader> downloader) {
    loaderState().downloader = std::move(downloader);
}

// The serial keeps counting, so an answer from before the reset can't match a load started after
// it.
void resetImageLoader() {
    auto& s = loaderState();
    for (auto& [key, load] : s.loads)
        if (auto d = load.downloader.lock(); d && load.token) d->cancel(load.token);
    s.loads.clear();
    s.failed.clear();
    s.decoded.clear();
    s.downloader.reset();
}

size_t imageLoadsInFlight() { return loaderState().loads.size(); }

}  // namespace platform::widgets
