#pragma once
// The system compose sheet for Facebook and Twitter. A sheet is offered only
// when the service's app is on the device ("fb://", "twitter://"); presented
// sheets wait for the user: send() posts (written to the share kit's outbox)
// and answers Done, cancel() answers Cancelled.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::gfx {
class Image;
}

namespace platform::share {

inline constexpr const char* kServiceFacebook = "facebook";
inline constexpr const char* kServiceTwitter = "twitter";

class ComposeSheet : public std::enable_shared_from_this<ComposeSheet> {
public:
    enum class Result { Cancelled, Done };

    static bool isAvailableForServiceType(const std::string& service);
    // None when the service is not available.
    static std::shared_ptr<ComposeSheet> composeViewControllerForServiceType(const std::string& service);

    const std::string& service() const { return service_; }
    bool setInitialText(const std::string& text);
    bool addImage(std::shared_ptr<gfx::Image> image);
    bool addURL(const std::string& url);
    const std::string& initialText() const { return text_; }
    const std::string& url() const { return url_; }
    std::function<void(Result)> completionHandler;

    void present();
    bool isPresented() const { return presented_; }
    void send();
    void cancel();

    // Sheets on screen, the latest last.
    static std::vector<std::shared_ptr<ComposeSheet>> presented();
    static std::shared_ptr<ComposeSheet> top();
    static void reset();

private:
    void finish(Result r);
    std::string service_, text_, url_;
    std::shared_ptr<gfx::Image> image_;
    bool presented_ = false;
};

}  // namespace platform::share
