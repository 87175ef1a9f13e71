#pragma once
// The feedback service's client: the device's one conversation with the
// app's support, oldest reply first. The thread lives on the service (the
// app's server, "api.host" + "/feedback"); the client keeps what it has
// fetched and what it sends, marks a reply that could not be sent
// `is_failed`, and keeps pictures, thumbnails and voice notes it has had.
// Main thread; answers come on the main run loop.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/net/http_types.h"
#include "platform/runtime/json.h"

namespace platform::gfx {
class Image;
}
class UMRecorder;

class UMFeedbackDataDelegate {
public:
    virtual ~UMFeedbackDataDelegate() = default;
    // nullptr: no error.
    virtual void getFinishedWithError(const platform::net::NetError*) {}
    virtual void postFinishedWithError(const platform::net::NetError*) {}
    virtual void stopRecordAndPlayback() {}
    // A picture or thumbnail asked for before it was there has come.
    virtual void imageArrived(const std::string& /*picId*/) {}
};

// The requests of a chat screen.
class ChatViewDelegate {
public:
    virtual ~ChatViewDelegate() = default;
    virtual void reloadData() = 0;
    virtual void sendButtonPressed(const Json& reply) = 0;
    virtual void updateUserInfo(const Json& info) = 0;
};

class UMFeedback : public ChatViewDelegate, public std::enable_shared_from_this<UMFeedback> {
public:
    static std::shared_ptr<UMFeedback> sharedInstance();
    // A fresh client for the next user of the process (tests).
    static void resetShared();

    void setDelegate(std::weak_ptr<UMFeedbackDataDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::vector<Json>& topicAndReplies() const { return replies_; }

    // {"content": text} sends a text; {} sends the recorder's last note; a
    // reply of the thread marked `is_failed` is sent again.
    void sendButtonPressed(const Json& reply) override;
    void reloadData() override { get(); }
    void updateUserInfo(const Json& info) override { userInfo_ = info; }
    // Sends a picture (a thumbnail goes with it).
    void post(const std::shared_ptr<platform::gfx::Image>& mediaImage);
    void get();

    std::shared_ptr<platform::gfx::Image> imageByID(const std::string& picId);
    std::shared_ptr<platform::gfx::Image> thumbImageByID(const std::string& picId);
    bool audioEnabled() const;
    std::shared_ptr<UMRecorder> getRecorder();

    // The device's thread on the service (made on first use, kept in the
    // user defaults).
    std::string threadId() const;
    // Thumbnails fit this box, keeping the picture's proportions.
    static constexpr double kThumbWidth = 120, kThumbHeight = 50;

private:
    UMFeedback();
    std::string serviceUrl(const std::string& path) const;
    std::string folder() const;
    void send(const std::string& localId);
    void sent(const std::string& localId, const platform::net::Result& result);
    Json* find(const std::string& replyId);
    void fetchImage(const std::string& picId, bool thumb);
    void audioFor(const std::string& replyId, std::function<void(const std::string&)> done);
    std::string localId();

    std::weak_ptr<UMFeedbackDataDelegate> delegate_;
    std::vector<Json> replies_;
    // What a reply still to be sent carries, by its local reply id.
    struct Outgoing {
        std::optional<std::string> audio, image, thumb;
    };
    std::map<std::string, Outgoing> outgoing_;
    std::map<std::string, std::shared_ptr<platform::gfx::Image>> thumbs_, images_;
    std::set<std::string> fetching_;
    std::shared_ptr<UMRecorder> recorder_;
    Json userInfo_;
    int nextLocal_ = 0;
};
