#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/im/im_types.h"

namespace platform::gfx {
class Image;
}

// The compression that goes with a picture sent in the chat.
struct ChatImageOptions {
    double compressionQuality = 0.6;
};

// Turns what the user composed into one IM message with one body and hands
// it to the shared IM client. Each returns the client's live object for the
// message: the chat shows it at once and it changes to sent or failed as the
// client learns the outcome. Main thread.
class ChatSendHelper {
public:
    using Ext = std::optional<Json>;
    using Message = std::shared_ptr<platform::im::ImMessage>;

    // Panel emoji travel as their text codes.
    static Message sendTextMessageWithString(const std::string& text, const std::string& toUsername, bool isChatGroup,
                                             bool requireEncryption, const Ext& ext);
    // The picture goes as "image.jpg" at quality 0.6, written into the chat
    // buffer folder (none when it cannot be written there, nothing of it
    // left behind).
    static Message sendImageMessageWithImage(const std::shared_ptr<platform::gfx::Image>& image,
                                             const std::string& toUsername, bool isChatGroup, bool requireEncryption,
                                             const Ext& ext);
    static Message sendVoice(const platform::im::ImMessageBody& voice, const std::string& toUsername, bool isChatGroup,
                             bool requireEncryption, const Ext& ext);
    static Message sendVideo(const platform::im::ImMessageBody& video, const std::string& toUsername, bool isChatGroup,
                             bool requireEncryption, const Ext& ext);
    static Message sendLocationLatitude(double latitude, double longitude, const std::string& address,
                                        const std::string& toUsername, bool isChatGroup, bool requireEncryption,
                                        const Ext& ext);
    static Message sendMessage(const std::string& username, platform::im::ImMessageBody body, bool isChatGroup,
                               bool requireEncryption, const Ext& ext);
};
