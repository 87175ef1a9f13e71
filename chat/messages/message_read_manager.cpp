/*
 * Keeps the state behind the chat's two kinds of media: the photos of a full-screen browser, and
 * the one voice record marked as playing. Showing pictures replaces the photo list, hands it to a
 * browser that is created once and reused, starts loading the pictures and presents the browser if
 * it isn't up already. For voices, a tap moves the playing mark from the previous record to the
 * new one, or clears it, and the first play is written to the message's extension. No sound is
 * started or stopped here; callers act on the returned values.
 */
#include "chat/messages/message_read_manager.h"

#include <mutex>

#include "chat/messages/message_model.h"
#include "platform/graphics/image.h"
#include "platform/im/im_client.h"
#include "platform/net/image_downloader.h"
#include "platform/runtime/json.h"
#include "platform/ui/navigation.h"
#include "platform/ui/window.h"

namespace {

// Function-local statics are built on first use, so the lock and the instance don't depend on the
// order in which other files' globals are initialised.
std::mutex& readManagerMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<MessageReadManager>& readManagerInstance() {
    static std::unique_ptr<MessageReadManager> manager;
    return manager;
}

constexpr const char* kReadManagerFileScheme = "file://";

}  // namespace

MessageReadManager& MessageReadManager::defaultManager() {
    // The lock covers creating and finding the manager, not the use of the returned reference.
    std::lock_guard lock(readManagerMutex());
    auto& m = readManagerInstance();
    if (!m) m = std::make_unique<MessageReadManager>();
    return *m;
}

void MessageReadManager::resetDefaultManager() {
    std::lock_guard lock(readManagerMutex());
    // Destroys the manager, so a reference taken from defaultManager() earlier must not be used
    // afterwards.
    readManagerInstance().reset();
}

std::shared_ptr<platform::widgets::PhotoBrowser> MessageReadManager::photoBrowser() {
    if (!photoBrowser_) {
        photoBrowser_ = std::make_shared<platform::widgets::PhotoBrowser>();
        photoBrowser_->displayActionButton = true;
        // Set only when the browser is created; later openings keep the position the browser has
        // reached.
        photoBrowser_->setCurrentPhotoIndex(0);
    }
    return photoBrowser_;
}

std::shared_ptr<platform::ui::NavigationController> MessageReadManager::photoNavigationController() {
    if (!photoNavigationController_) {
        photoNavigationController_ = std::make_shared<platform::ui::NavigationController>(photoBrowser());
        photoNavigationController_->modalTransitionStyle = platform::ui::TransitionStyle::CrossDissolve;
    }
    // Goes through the accessor, which ensures that `photoBrowser_` exists before
    // loadPhotoImages() uses it unchecked. The photos are handed over before any picture for them
    // is set.
    photoBrowser()->setPhotos(photos_);
    loadPhotoImages();
    return photoNavigationController_;
}

// The window is looked up each time: a kept pointer would outlive a window
// that was replaced.
platform::ui::Window* MessageReadManager::keyWindow() const { return platform::ui::Window::keyWindow(); }

std::optional<platform::widgets::BrowserPhoto> MessageReadManager::photoAtIndex(std::size_t index) const {
    // With two photos, indexes 0 and 1 give a photo and 2 gives nothing.
    if (index >= photos_.size()) return std::nullopt;
    return photos_[index];
}

void MessageReadManager::showBrowserWithImages(const std::vector<Image>& images) {
    // An empty list keeps the previous photos. A list whose entries are all null pictures or empty
    // addresses is different: it replaces them with no photos.
    if (!images.empty()) {
        std::vector<platform::widgets::BrowserPhoto> photos;
        for (const auto& entry : images) {
            platform::widgets::BrowserPhoto photo;
            if (const auto* picture = std::get_if<std::shared_ptr<platform::gfx::Image>>(&entry)) {
                if (!*picture) continue;
                photo.image = *picture;
            } else {
                photo.url = std::get<std::string>(entry);
                if (photo.url.empty()) continue;
            }
            photos.push_back(std::move(photo));
        }
        photos_ = std::move(photos);
    }
    auto* window = keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    // Asked for before the root is checked, so the browser gets the new photos even when there is
    // no window to present from. If it is already on screen, it is updated in place and not
    // presented twice.
    auto navigation = photoNavigationController();
    if (root && !navigation->presentingViewController()) root->presentViewController(navigation, true);
}

void MessageReadManager::loadPhotoImages() {
    // Downloads may end after the manager is gone; the weak pointer lets the browser be freed, and
    // a late result is then dropped.
    std::weak_ptr<platform::widgets::PhotoBrowser> weak = photoBrowser_;
    for (const auto& photo : photos_) {
        if (photo.image || photo.url.empty()) continue;
        const std::string url = photo.url;
        if (url.rfind(kReadManagerFileScheme, 0) == 0 || url.front() == '/') {
            const std::string path =
                url.front() == '/' ? url : url.substr(std::char_traits<char>::length(kReadManagerFileScheme));
            if (auto picture = platform::gfx::Image::fromFile(path)) photoBrowser_->setImageForURL(url, picture);
            continue;
        }
        auto downloader = platform::net::ImageDownloader::shared();
        if (!downloader) continue;
        downloader->download(url, [weak, url](const platform::net::ImageDownloader::Outcome& outcome) {
            auto browser = weak.lock();
            if (!browser || !outcome.bytes) return;
            if (auto picture = platform::gfx::Image::decode(*outcome.bytes)) browser->setImageForURL(url, picture);
        });
    }
}

// Works as a toggle over `audioMessageModel`. Tapping a, then b, then b again reports (none, a),
// (a, b) and (b, none), and returns true, true, false. A null or non-voice record returns false
// without calling `completion` or touching the voice that plays.
bool MessageReadManager::prepareMessageAudioModel(const std::shared_ptr<MessageModel>& model,
                                                  const UpdateViewCompletion& completion) {
    if (!model || model->type != static_cast<std::int64_t>(platform::im::ImBodyKind::Voice)) return false;
    auto previous = audioMessageModel;
    audioMessageModel = model;
    std::shared_ptr<MessageModel> current;
    bool play = false;
    if (model->isPlaying) {
        // The voice that plays was tapped again: it stops.
        model->isPlaying = false;
        audioMessageModel.reset();
    } else {
        model->isPlaying = true;
        // The same record can still be held here with its playing flag already cleared; without
        // the second check, its new mark would be removed at once.
        if (previous && previous != model) previous->isPlaying = false;
        // Runs on the first play only, so replaying a voice doesn't write to the database again.
        if (!model->isPlayed) {
            model->isPlayed = true;
            auto& message = model->message;
            if (message && message->ext.is_object()) {
                auto it = message->ext.find(kMessageExtIsPlayed);
                const bool stored = it != message->ext.end() && it->is_boolean() && it->get<bool>();
                if (!stored) {
                    // Adding the key to a copy of the whole extension keeps the sender's other
                    // keys, such as the nickname.
                    Json ext = message->ext;
                    ext[kMessageExtIsPlayed] = true;
                    message->ext = ext;
                    platform::im::ImClient::shared()->updateMessageExtToDB(*message);
                }
            }
        }
        play = true;
        current = model;
    }
    // Called after the flags have changed, so the view can redraw both rows from the records.
    // Either argument may be null.
    if (completion) completion(previous, current);
    return play;
}

std::shared_ptr<MessageModel> MessageReadManager::stopMessageAudioModel() {
    auto model = audioMessageModel;
    if (!model || model->type != static_cast<std::int64_t>(platform::im::ImBodyKind::Voice)) return nullptr;
    // Read before the flag is cleared: the caller gets a record only if it was really playing. A
    // held record that wasn't playing is let go all the same, and null is returned.
    auto playing = model->isPlaying ? model : nullptr;
    model->isPlaying = false;
    audioMessageModel.reset();
    return playing;
}
