#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/widgets/photo_browser.h"

class MessageModel;

namespace platform::ui {
class NavigationController;
class Window;
}  // namespace platform::ui

// The one helper through which the chat opens media: pictures full screen
// in a photo browser, and the single voice message that is playing (its
// records' playing and played states; the sound itself is the device audio
// manager's). Main thread.
class MessageReadManager {
public:
    static MessageReadManager& defaultManager();
    // A fresh manager (tests start a new process so).
    static void resetDefaultManager();

    // A picture, or the address of one (file or web).
    using Image = std::variant<std::shared_ptr<platform::gfx::Image>, std::string>;
    // Presents the browser from the key window's root screen; a missing or
    // empty list opens it on the previous photos.
    void showBrowserWithImages(const std::vector<Image>& images);

    using UpdateViewCompletion = std::function<void(const std::shared_ptr<MessageModel>& previous,
                                                    const std::shared_ptr<MessageModel>& current)>;
    // A tap on a voice bubble: true when this message is to be played now.
    bool prepareMessageAudioModel(const std::shared_ptr<MessageModel>& model, const UpdateViewCompletion& completion);
    // Ends the playing state; the record that was playing.
    std::shared_ptr<MessageModel> stopMessageAudioModel();

    // As the browser's data source.
    std::size_t numberOfPhotosInPhotoBrowser() const { return photos_.size(); }
    std::optional<platform::widgets::BrowserPhoto> photoAtIndex(std::size_t index) const;

    std::shared_ptr<platform::widgets::PhotoBrowser> photoBrowser();
    // Every time it is asked for, the browser reloads the photos.
    std::shared_ptr<platform::ui::NavigationController> photoNavigationController();
    platform::ui::Window* keyWindow() const;
    const std::vector<platform::widgets::BrowserPhoto>& photos() const { return photos_; }

    std::function<void()> finishBlock;
    std::shared_ptr<MessageModel> audioMessageModel;

private:
    void loadPhotoImages();
    std::shared_ptr<platform::widgets::PhotoBrowser> photoBrowser_;
    std::shared_ptr<platform::ui::NavigationController> photoNavigationController_;
    std::vector<platform::widgets::BrowserPhoto> photos_;
};
