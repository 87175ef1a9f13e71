/*
 * Wraps each kind of content in one message body and passes it to sendMessage, the one place where
 * the message is built, flagged and given to the shared IM client. Text is rewritten and a picture
 * saved to disk on the way; the other kinds go straight through. No state is kept here between
 * calls. A missing or unwritable picture yields null before the client is involved, so callers
 * must check for it.
 */
#include "chat/messages/chat_send_helper.h"

#include "chat/input/convert_to_common_emoticons_helper.h"
#include "foundation/log/ms_log.h"
#include "platform/graphics/image.h"
#include "platform/im/im_client.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json.h"
#include "platform/runtime/sandbox.h"

namespace im = platform::im;

ChatSendHelper::Message ChatSendHelper::sendTextMessageWithString(const std::string& text,
                                                                  const std::string& toUsername, bool isChatGroup,
                                                                  bool requireEncryption, const Ext& ext) {
    const std::string wire = ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(text);
    return sendMessage(toUsername, im::ImMessageBody::makeText(wire), isChatGroup, requireEncryption, ext);
}

ChatSendHelper::Message ChatSendHelper::sendImageMessageWithImage(const std::shared_ptr<platform::gfx::Image>& image,
                                                                  const std::string& toUsername, bool isChatGroup,
                                                                  bool requireEncryption, const Ext& ext) {
    if (!image) return nullptr;
    const ChatImageOptions options;
    const std::string dir = platform::Sandbox::shared().appDataPath() + "chatbuffer/";
    // A fresh UUID keeps pictures sent in a row from overwriting each other's file. The folder
    // name is appended without a separator, so appDataPath() has to end in one.
    const std::string path = dir + platform::crypto::uuidString() + ".jpg";
    // The picture is written only if the folder exists or could be made.
    if (!platform::files::makeDirectories(dir) || !image->writeJpeg(path, options.compressionQuality)) {
        MSLog::logI("chat picture not written to %@", path);
        // A write that failed midway may have left part of a file.
        platform::files::remove(path);
        return nullptr;
    }
    // The body names the file by path, so on success the file stays in place after this returns.
    auto body = im::ImMessageBody::makeImage(path, "image.jpg", image->size().width, image->size().height);
    body.compressionQuality = options.compressionQuality;
    // The client makes no thumbnails: the sent picture is its own.
    body.thumbnailLocalPath = path;
    return sendMessage(toUsername, std::move(body), isChatGroup, requireEncryption, ext);
}

ChatSendHelper::Message ChatSendHelper::sendVoice(const im::ImMessageBody& voice, const std::string& toUsername,
                                                  bool isChatGroup, bool requireEncryption, const Ext& ext) {
    return sendMessage(toUsername, voice, isChatGroup, requireEncryption, ext);
}

ChatSendHelper::Message ChatSendHelper::sendVideo(const im::ImMessageBody& video, const std::string& toUsername,
                                                  bool isChatGroup, bool requireEncryption, const Ext& ext) {
    return sendMessage(toUsername, video, isChatGroup, requireEncryption, ext);
}

ChatSendHelper::Message ChatSendHelper::sendLocationLatitude(double latitude, double longitude,
                                                             const std::string& address, const std::string& toUsername,
                                                             bool isChatGroup, bool requireEncryption, const Ext& ext) {
    return sendMessage(toUsername, im::ImMessageBody::makeLocation(latitude, longitude, address), isChatGroup,
                       requireEncryption, ext);
}

ChatSendHelper::Message ChatSendHelper::sendMessage(const std::string& username, im::ImMessageBody body,
                                                    bool isChatGroup, bool requireEncryption, const Ext& ext) {
    auto client = im::ImClient::shared();
    // push_back can move the body in, whereas a braced initializer list would copy it.
    std::vector<im::ImMessageBody> bodies;
    bodies.push_back(std::move(body));
    im::ImMessage message = client->makeMessage(username, std::move(bodies), isChatGroup);
    // Flags and extension must be set before the message is moved into the client; later changes
    // to this local would not reach it.
    message.requireEncryption = requireEncryption;
    message.isGroup = isChatGroup;
    // An absent extension, or one that is not a JSON object such as an array, goes out as {}.
    message.ext = ext && ext->is_object() ? *ext : Json::object();
    // The local message has been moved from by now, so the caller gets the client's own object,
    // looked up from what the send returned.
    return client->liveMessage(client->asyncSendMessage(std::move(message)));
}
