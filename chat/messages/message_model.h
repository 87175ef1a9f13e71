#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/geometry.h"
#include "platform/im/im_types.h"

namespace platform::gfx {
class Image;
}

// What one message row of the chat shows: a flat record made from one IM
// message, plus the view's playing and played states of a voice message.
// The record holds its IM message (the client's live object) and reads the
// delivery state and id through it, so a row follows a send's outcome
// without being made again.
class MessageModel {
public:
    // The kind of the first body (1 text, 2 image, 3 video, 4 location,
    // 5 voice, others as the client numbers them); 0 for no body.
    std::int64_t type = 0;
    // 1 sending, 2 sent, 3 failed; 0 without a message.
    int status() const;
    bool isSender = false;
    bool isRead = false;
    bool isChatGroup = false;
    std::string messageId() const;

    std::string headImageURL;  // filled by the cell
    std::string nickName;
    std::string username;  // the sender (inside a group: the member)
    std::string content;   // text: emoji codes turned into emoji

    platform::Size size;           // image: the picture; video: the video
    platform::Size thumbnailSize;  // image: the thumbnail; video: the video
    std::string imageRemoteURL;    // received images
    std::string thumbnailRemoteURL;
    std::shared_ptr<platform::gfx::Image> image;           // sent images, videos: the thumbnail picture
    std::shared_ptr<platform::gfx::Image> thumbnailImage;  // images and videos
    std::string localPath;   // image: the picture; video: its thumbnail; voice: the voice file
    std::string remotePath;  // voice
    std::int64_t time = 0;   // voice: whole seconds
    std::optional<platform::im::ImMessageBody> chatVoice;
    bool isPlaying = false;
    bool isPlayed = false;
    std::string address;
    double latitude = 0;
    double longitude = 0;

    std::optional<platform::im::ImMessageBody> messageBody;  // the first body
    std::shared_ptr<platform::im::ImMessage> message;

    // The laid-out size of `content` as the text bubble measured it, kept
    // with the text it was measured for: the row height and the bubble's
    // size share one measurement (main thread).
    struct TextMeasure {
        std::string text;
        platform::Size size;
    };
    mutable std::optional<TextMeasure> textMeasure;
};

// Extension keys the chat reads of received messages (and `isPlayed`, which
// it keeps in its own copy of a voice message).
inline constexpr const char* kMessageExtUserNick = "chat_attr_user_nick";
inline constexpr const char* kMessageExtIsPlayed = "isPlayed";
inline constexpr const char* kMessageExtType = "type";

class MessageModelManager {
public:
    // Always a record. Any thread; a voice message without an extension
    // gets {isPlayed: NO}, stored through the shared IM client.
    static std::shared_ptr<MessageModel> modelWithMessage(const std::shared_ptr<platform::im::ImMessage>& message);
    // The same for a copy: the record holds the client's live object for it.
    static std::shared_ptr<MessageModel> modelWithMessage(const platform::im::ImMessage& message);
};
