#pragma once
// The feedback service's client: the current user's conversation with the
// app's support, oldest reply first. Each user of the device has a thread of
// their own; the thread lives on the service (the app's server, "api.host" +
// "/feedback"); the client keeps what it has fetched and what it sends, marks
// a reply that could not be sent `is_failed` (kept on the device, the user's
// own, until it goes), and keeps pictures, thumbnails and voice notes it has
// had. Replies of the service are checked once, when they arrive: one that
// does not have the kinds below is left out.
// Main thread; answers come on the main run loop.
#include <cstdint>
#include <deque>
#include <functional>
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
    // Who the device's user is now (an id, "" for nobody); asked at each
    // use, so the conversation follows a sign-in or sign-out.
    static void setOwnerSource(std::function<std::string()> source);
    static bool hasOwnerSource();

    void setDelegate(std::weak_ptr<UMFeedbackDataDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::vector<Json>& topicAndReplies();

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

    // The current user's thread on the service (made on first use, kept in
    // the user defaults).
    std::string threadId();
    // Thumbnails fit this box, keeping the picture's proportions.
    static constexpr double kThumbWidth = 120, kThumbHeight = 50;
    // A reply of the service as the screens read it: the keys of the thread
    // with their kinds (texts, numbers in a plausible range), nothing else;
    // none when a key has another kind or there is no `reply_id`.
    static std::optional<Json> fittingReply(const Json& reply);

private:
    UMFeedback();
    // Takes the current user's conversation when the user has changed.
    void followOwner();
    std::string serviceUrl(const std::string& path) const;
    // The recorder's and the fetched voice notes' folder, and the current
    // user's folder of replies still to be sent.
    std::string folder() const;
    std::string pendingFolder() const;
    void loadPending();
    void savePending();
    // Replies go one at a time, in the order written: the service keeps a
    // thread in the order its posts arrive, and posts in flight together may
    // arrive in any order.
    void send(const std::string& localId);
    void sendNext();
    void transmit(const std::string& localId);
    void sent(const std::string& localId, const platform::net::Result& result);
    // A reply that went after its user had left: only that user's kept list
    // changes.
    void sentForOther(const std::string& ownerKey, const std::string& localId);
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
    std::deque<std::string> toSend_;
    bool sending_ = false;
    std::map<std::string, std::shared_ptr<platform::gfx::Image>> thumbs_, images_;
    std::set<std::string> fetching_;
    std::shared_ptr<UMRecorder> recorder_;
    Json userInfo_;
    int nextLocal_ = 0;
    // Whose conversation this is (a name fit for a folder), and a count that
    // changes with it, so that late answers for the previous user are told
    // apart.
    std::optional<std::string> ownerKey_;
    std::uint64_t generation_ = 0;
};
